#pragma once
// Drawing targets and the rasteriser operations the renderer uses: anti-aliased fill and stroke
// of paths through an optional coverage mask, coverage masks filled from paths, and rasters
// drawn onto rasters with nearest-neighbour sampling.
//
// Every transform handed to these operations maps scene points to device pixels of the whole
// raster being rendered. A canvas knows which device pixel its own pixel (0, 0) is, and cairo's
// device offset moves the drawing there by whole pixels.
//
// cairo's coverage of a row depends on where its surface starts: a polygon cut at a surface's top
// edge is scan-converted differently in the rows below the cut (by a level or two; a
// near-degenerate sliver can get a whole black pixel). So that a raster never depends on how it is
// split into bands, every canvas hands its rows to cairo in strips on one grid of the whole
// raster, the rows [k × strip rows, (k + 1) × strip rows): a band is one strip, and a render
// drawn as one band is drawn strip by strip with exactly the cuts the bands would have.
//
// Transforms are rounded to 32-bit floats before use. One that is not finite or not invertible
// draws nothing (a cairo context given such a matrix would drop everything drawn after it).

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/embedded_raster_size.h"
#include "core/geometry.h"
#include "core/scene.h"
#include "raster/raster_path.h"
#include "raster/window_clip.h"

namespace tarnwick::raster {

// The largest canvas side the renderer uses. cairo's image surfaces allow 32,767 pixels, but
// geometry reaching past the edge of a surface that wide is lost (pixman's 16.16 fixed point).
inline constexpr int kMaxCanvasSide = 16'384;

// Geometry within this distance of the raster, in device pixels, reaches cairo unchanged; beyond
// it, paths are cut to a window, and a stroke cut at the window's edge ends far outside the
// raster.
inline constexpr double kGeometryWindowMargin = 1 << 14;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Where a drawing surface lies in the raster being rendered: its size, the device pixel of its
// pixel (0, 0), the window that geometry is cut to before it reaches cairo, and the height of the
// raster's strips.
struct SurfacePlace {
  int width = 0;
  int height = 0;
  std::int64_t origin_x = 0;
  std::int64_t origin_y = 0;
  DeviceWindow window{};
  int strip_rows = 1;
  PixelSize raster{};  // the size of the whole raster

  // The pixels the surface covers, in whole-raster device coordinates.
  DeviceWindow area() const;
};

// The rows of a surface that cairo draws as one: a cairo surface over them and their place.
struct Strip {
  SurfacePtr surface;
  int first_row = 0;  // in the surface's own rows
  int rows = 0;
  DeviceWindow area{};  // whole-raster device coordinates
};

// Pixels placed in the raster, with a cairo surface per strip: what canvases and masks share.
class PlacedSurface {
 public:
  int width() const { return place_.width; }
  int height() const { return place_.height; }
  std::int64_t origin_x() const { return place_.origin_x; }
  std::int64_t origin_y() const { return place_.origin_y; }
  const SurfacePlace& place() const { return place_; }
  // Geometry that stays inside this window reaches cairo as it is; the rest is cut to it.
  const DeviceWindow& geometry_window() const { return place_.window; }
  const std::vector<Strip>& strips() const { return strips_; }

  // Direct pixel access, between cairo operations: call begin_direct() first (it flushes cairo)
  // and end_direct() after writing (it tells cairo the pixels changed).
  void begin_direct() const;
  void end_direct() const;

 protected:
  explicit PlacedSurface(const SurfacePlace& place) : place_(place) {}
  // Puts the cairo surfaces over the derived class's pixels, once they exist.
  void attach(unsigned char* data, cairo_format_t format, std::size_t stride_bytes);

  SurfacePlace place_;
  std::vector<Strip> strips_;
};

// Premultiplied ARGB32 pixels in cairo's native word order, at most kMaxCanvasSide per side.
class Canvas : public PlacedSurface {
 public:
  // A view of pixels owned by the caller, a part of a raster of the given size whose strips are
  // `strip_rows` high; stride in words.
  static Canvas view(std::uint32_t* pixels, int width, int height, std::size_t stride,
                     std::int64_t origin_x, std::int64_t origin_y, PixelSize raster,
                     int strip_rows);
  // Owned, zeroed (transparent) pixels, rows packed: a raster of its own.
  static Canvas zeroed(int width, int height);
  // Owned, zeroed pixels with the size and place of another canvas (an opacity layer).
  static Canvas layer_for(const Canvas& canvas);

  std::uint32_t* row(int y) const { return pixels_ + static_cast<std::size_t>(y) * stride_; }

  // The pixels of an owned canvas, rows packed.
  std::vector<std::uint32_t> take_pixels() &&;

 private:
  Canvas(const SurfacePlace& place, std::uint32_t* pixels, std::size_t stride,
         std::vector<std::uint32_t> storage);

  std::vector<std::uint32_t> storage_;
  std::uint32_t* pixels_;
  std::size_t stride_;
};

// One coverage byte per pixel of a canvas (0 outside, 255 inside), at the canvas's place.
class CoverageMask : public PlacedSurface {
 public:
  // Zeroed: nothing inside yet.
  explicit CoverageMask(const Canvas& canvas);

  std::uint8_t* row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* row(int y) const {
    return bytes_.data() + static_cast<std::size_t>(y) * stride_;
  }

  // Each byte becomes round(byte × outer / 255): nested clips multiply.
  void multiply_by(const CoverageMask& outer);

 private:
  std::size_t stride_;
  std::vector<std::uint8_t> bytes_;
};

// Whether drawing within `margin` device pixels of the device box can touch the area. A NaN edge
// never reaches; an infinite one always does on its side.
inline bool reaches(const BoundsF& box, double margin, const DeviceWindow& area) {
  return box.right + margin > area.left && box.left - margin < area.right &&
         box.bottom + margin > area.top && box.top - margin < area.bottom;
}

// The transform rounded to 32-bit floats as a cairo matrix; none when it is not finite or not
// invertible.
std::optional<cairo_matrix_t> device_matrix(const Affine& transform);

// The device bounding box of a user-space box under a matrix: its four corners mapped.
DeviceWindow mapped_box(double left, double top, double right, double bottom,
                        const cairo_matrix_t& matrix);
// The same in 32-bit floats.
BoundsF device_box(const BoundsF& box, const cairo_matrix_t& matrix);


// With a mask, fill and stroke draw exactly as without one and then scale what they changed by
// the mask: each pixel ends at before + (after − before) × mask / 255, the drawing's coverage
// multiplied by the mask. Where the mask is 255 the pixels are those drawn without a mask.
void fill_path(Canvas& canvas, const RasterPath& path, const Paint& paint, FillRule rule,
               const Affine& transform, const CoverageMask* mask);
// `boxes` (made for this transform) lets the strips skip the parts of a long path far from them.
void stroke_path(Canvas& canvas, const RasterPath& path, const Paint& paint,
                 const RasterStroke& stroke, const Affine& transform, const CoverageMask* mask,
                 const SegmentBoxes* boxes = nullptr);
// Fills the path's anti-aliased coverage into the mask. False when nothing of the path can reach
// the mask (the mask is then unchanged).
bool fill_coverage(CoverageMask& mask, const RasterPath& path, FillRule rule,
                   const Affine& transform);

// A premultiplied raster in native words, rows packed.
struct PixelImage {
  const std::uint32_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Draws the raster under the transform (its pixel (i, j) covering the unit square at (i, j)),
// source-over, nearest-neighbour sampling: a device pixel takes the source pixel under its
// centre and is left alone when its centre falls outside the source.
void draw_raster(Canvas& canvas, const PixelImage& image, const Affine& transform,
                 const CoverageMask* mask);

// Composites a layer of the canvas's size and origin onto it at an opacity in (0, 1].
void composite_layer(Canvas& canvas, const Canvas& layer, float opacity);

}  // namespace tarnwick::raster
