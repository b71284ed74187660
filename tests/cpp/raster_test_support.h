/*
 * Scene nodes are built by filling the node structs field by field and returning them as SceneNode
 * values, so a test can nest calls such as group({filled(rect_path(0, 0, 4, 4), color)}).
 * render_with_bands allocates a width × height raster and hands it to render_bands with a band
 * plan. render_one_band is the single-band case, so banded and unbanded output can be compared
 * with bytes_of or max_difference. pixel reads one pixel back as a Px, which operator<< prints
 * when a check fails.
 */
#pragma once
// Small builders for raster tests: scene nodes made directly as C++ values, font bytes from the
// source tree, and rendering with a chosen band plan.

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/scene.h"
#include "raster/render_pixmap.h"
#include "text/shaping.h"

namespace tarnwick::raster::testing {

// The corners run (x, y), (x+w, y), (x+w, y+h), (x, y+h) before the close; rect_path(1, 2, 3, 4)
// visits (1,2), (4,2), (4,6), (1,6).
inline Path rect_path(double x, double y, double w, double h) {
  return {PathElement::move_to({x, y}), PathElement::line_to({x + w, y}),
          PathElement::line_to({x + w, y + h}), PathElement::line_to({x, y + h}),
          PathElement::close()};
}

inline Path circle_path(double cx, double cy, double r) {
  Path path;
  // 0.05 is the tolerance that sets the arc count; the scene tests show four arcs at radius 254
  // and five at 300 with it.
  append_circle(path, cx, cy, r, 0.05);
  return path;
}

inline SceneNode filled(Path path, Rgba8 color, FillRule rule = FillRule::NonZero) {
  PathNode node;
  node.path = std::move(path);
  node.fill = color;
  node.fill_rule = rule;
  return node;
}

inline StrokeSpec stroke_spec(Rgba8 color, double width, LineCap cap = LineCap::Butt,
                              LineJoin join = LineJoin::Miter,
                              std::optional<std::vector<float>> dash = std::nullopt) {
  StrokeSpec spec;
  spec.color = color;
  spec.width = width;
  spec.cap = cap;
  spec.join = join;
  spec.dash = std::move(dash);
  return spec;
}

inline SceneNode stroked(Path path, StrokeSpec spec) {
  PathNode node;
  node.path = std::move(path);
  node.stroke = std::move(spec);
  return node;
}

inline SceneNode group(std::vector<SceneNode> children, Affine transform = {},
                       std::optional<ClipPath> clip = std::nullopt, float opacity = 1.0f) {
  GroupNode node;
  node.children = std::move(children);
  node.transform = transform;
  node.clip = std::move(clip);
  node.opacity = opacity;
  return node;
}

// An image node of w × h pixels (none when `pixels` is null) drawn into (x0, y0)-(x1, y1).
inline ImageNode placed_image(SharedBytes pixels, std::uint32_t w, std::uint32_t h, double x0,
                              double y0, double x1, double y1) {
  ImageNode node;
  node.image.pixels = std::move(pixels);
  node.image.width = w;
  node.image.height = h;
  node.x0 = x0;
  node.y0 = y0;
  node.x1 = x1;
  node.y1 = y1;
  return node;
}

// An image of w × h straight-alpha pixels from color(x, y), drawn into (x0, y0)-(x1, y1).
template <class Color>
SceneNode image_node(std::uint32_t w, std::uint32_t h, Color&& color, double x0, double y0,
                     double x1, double y1) {
  std::vector<std::uint8_t> bytes;
  // Four bytes per pixel in r, g, b, a order, rows from the top. std::size_t{w} widens before the
  // multiply, so w * h * 4 is not computed in 32 bits.
  bytes.reserve(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba8 c = color(x, y);
      bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
    }
  }
  return placed_image(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), w, h, x0,
                      y0, x1, y1);
}

inline SharedBytes font_file(const std::string& name) {
  // If the file cannot be opened, the stream yields no characters, the two iterators meet at once
  // and the result is an empty vector rather than an exception.
  std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/fonts/" + name, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// `text` shaped with the font file's first face.
inline ShapedRun shaped_run(const SharedBytes& font_bytes, const std::string& text, float size) {
  // Face index 0 picks the first face when the font file holds several.
  return text::shape_run(FaceRef{font_bytes, 0}, text, size);
}

inline SceneNode text_node(std::vector<ShapedRun> runs, double x, double y, Rgba8 color) {
  TextNode node;
  node.runs = std::move(runs);
  node.x = x;
  node.y = y;
  node.color = color;
  return node;
}

// Renders with an explicit band plan (bands of `rows_per_band` rows; 0 means one band).
inline RgbaRaster render_with_bands(const std::vector<SceneNode>& root, std::uint32_t width,
                                    std::uint32_t height, double scale, std::uint32_t rows_per_band,
                                    bool transparent = false) {
  RgbaRaster raster;
  raster.width = width;
  raster.height = height;
  raster.bytes = allocate_huge_bytes(raster.size());
  // The plan reads {band count, rows per band}; this default is one band covering every row.
  BandPlan plan{1, height};
  if (rows_per_band != 0 && rows_per_band < height) {
    // The count rounds up, so the last band may be short: height 10 with 4 rows per band gives (10
    // + 3) / 4 = 3 bands, the last covering rows 8 and 9.
    plan = {(height + rows_per_band - 1) / rows_per_band, rows_per_band};
  }
  render_bands(raster, root, scale, transparent, plan);
  return raster;
}

inline RgbaRaster render_one_band(const std::vector<SceneNode>& root, std::uint32_t width,
                                  std::uint32_t height, double scale = 1.0,
                                  bool transparent = false) {
  return render_with_bands(root, width, height, scale, 0, transparent);
}

// The channels are int rather than uint8_t, so operator<< prints numbers instead of characters;
// the defaulted == lets EXPECT_EQ compare whole pixels.
struct Px {
  int r, g, b, a;
  bool operator==(const Px&) const = default;
};

inline Px pixel(const RgbaRaster& raster, std::uint32_t x, std::uint32_t y) {
  // Byte offset is (y · width + x) · 4: in a raster 10 wide, pixel (3, 2) starts at byte 92.
  const std::uint8_t* p = raster.bytes.get() + (std::size_t{y} * raster.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

inline std::vector<std::uint8_t> bytes_of(const RgbaRaster& raster) {
  return {raster.bytes.get(), raster.bytes.get() + raster.size()};
}

// The largest per-channel difference between two equally sized rasters.
inline int max_difference(const RgbaRaster& a, const RgbaRaster& b) {
  int worst = 0;
  // The loop runs over a.size() only, so b must hold at least as many bytes. Each uint8_t is
  // promoted to int before the subtraction, so the difference can go negative before std::abs.
  for (std::size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(a.bytes[i] - b.bytes[i]));
  return worst;
}

inline std::ostream& operator<<(std::ostream& out, const Px& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

}  // namespace tarnwick::raster::testing
