#pragma once
// The entry into the raster back end: a scene's root list rendered to one premultiplied RGBA
// raster at a scale in device pixels per point. Large, expensive scenes are split into row bands
// of at most 32 rows drawn in parallel on the worker pool, after the images and marker sprites
// every band needs have been prepared once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/huge_pages.h"
#include "core/embedded_raster_size.h"
#include "core/scene.h"
#include "raster/raster_caches.h"

namespace tarnwick::raster {

// Premultiplied RGBA bytes (R, G, B, A), rows top to bottom.
struct RgbaRaster {
  HugeBytes bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::size_t size() const { return std::size_t{width} * height * 4; }
  std::span<std::uint8_t> pixels() { return {bytes.get(), size()}; }
  std::span<const std::uint8_t> pixels() const { return {bytes.get(), size()}; }
};

// The module's limit on one raster, in bytes.
inline constexpr double kRasterByteLimit = 4e9;
inline constexpr std::uint32_t kMaxBandRows = 32;

// The device size of a scene: max(round(scale × size), 1) per axis (NaN gives 1), saturating
// to 32 bits; a scale that is not positive and finite counts as 1.
PixelSize raster_device_size(double width_pt, double height_pt, double scale);

// The two size errors: past the byte limit, or too wide for the rasteriser.
std::optional<Error> check_raster_size(PixelSize size);

// How a render is split: one band, or bands of `rows_per_band` rows (the last may be shorter).
struct BandPlan {
  std::uint32_t bands = 1;
  std::uint32_t rows_per_band = 0;
};

// Told about a render while it is drawn, so that work on finished bands (encoding them) can
// overlap the drawing of the others.
class BandListener {
 public:
  virtual ~BandListener() = default;
  // Once the raster is allocated, before any band is drawn. A listener that is the raster's
  // only reader may give back the memory of rows it is done with (see band_encoder.h).
  virtual void bands_planned(RgbaRaster& raster, BandPlan plan) = 0;
  // On the thread that drew band `index` (rows index × rows per band onwards), as soon as its
  // pixels are final.
  virtual void band_finished(std::size_t index, std::span<std::uint8_t> band) = 0;
};

// ValueError when the raster would pass the byte limit or be too wide to draw; MemoryError when
// the system refuses its buffer. All are decided before anything is drawn.
Result<RgbaRaster> render_pixmap(const std::vector<SceneNode>& root, double width_pt,
                                 double height_pt, bool transparent, double scale,
                                 BandListener* listener = nullptr);

// A rough work estimate (wrapping 64-bit sums), used only to decide on banding.
std::uint64_t estimate_render_cost(const std::vector<SceneNode>& nodes, const Affine& transform);

// Fills the caches by a walk of the whole tree under the transform, for a raster of that size.
void prepare_shared_caches(const std::vector<SceneNode>& nodes, const Affine& transform,
                           PixelSize raster, SharedRasterCaches& caches);

// The height of the row strips of a raster: the rows of its bands when it is banded. Every render
// hands its rows to the rasteriser in these strips, banded or not (see canvas.h).
std::uint32_t strip_rows_for(std::uint32_t height);

BandPlan plan_bands(std::uint32_t width, std::uint32_t height, std::uint64_t cost);

// Draws a render with a given band plan (the plan render_pixmap would choose, or another one for
// comparison); the raster must be allocated. Caches are built when there is more than one band.
void render_bands(RgbaRaster& raster, const std::vector<SceneNode>& root, double scale,
                  bool transparent, BandPlan plan, BandListener* listener = nullptr);

}  // namespace tarnwick::raster
