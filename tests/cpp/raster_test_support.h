#pragma once
// Small builders for raster tests: scene nodes made directly as C++ values, font bytes from the
// source tree, and rendering with a chosen band plan.

#include <hb.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/scene.h"
#include "raster/render_pixmap.h"

namespace tarnwick::raster::testing {

inline Path rect_path(double x, double y, double w, double h) {
  return {PathElement::move_to({x, y}), PathElement::line_to({x + w, y}),
          PathElement::line_to({x + w, y + h}), PathElement::line_to({x, y + h}), PathElement::close()};
}

inline Path circle_path(double cx, double cy, double r) {
  Path path;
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

// An image of w × h straight-alpha pixels from color(x, y), drawn into (x0, y0)-(x1, y1).
template <class Color>
SceneNode image_node(std::uint32_t w, std::uint32_t h, Color&& color, double x0, double y0,
                     double x1, double y1) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba8 c = color(x, y);
      bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
    }
  }
  ImageNode node;
  node.image.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  node.image.width = w;
  node.image.height = h;
  node.x0 = x0;
  node.y0 = y0;
  node.x1 = x1;
  node.y1 = y1;
  return node;
}

inline SharedBytes font_file(const std::string& name) {
  std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/fonts/" + name, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// One run of `text` (ASCII) in the font, glyphs placed by their advances.
inline ShapedRun shaped_run(const SharedBytes& font_bytes, const std::string& text, float size) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font_bytes->data()),
                                   static_cast<unsigned>(font_bytes->size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  const float scale = size / static_cast<float>(hb_face_get_upem(face));
  ShapedRun run;
  run.text = text;
  run.font_bytes = font_bytes;
  run.size = size;
  float x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(font, static_cast<unsigned char>(text[i]), &glyph);
    run.glyphs.push_back({x, 0, 0, static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(glyph)});
    const float advance = static_cast<float>(hb_font_get_glyph_h_advance(font, glyph)) * scale;
    run.glyphs.back().advance = advance;
    x += advance;
  }
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return run;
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
  raster.bytes = std::make_unique<std::uint8_t[]>(raster.size());
  BandPlan plan{1, height};
  if (rows_per_band != 0 && rows_per_band < height) {
    plan = {(height + rows_per_band - 1) / rows_per_band, rows_per_band};
  }
  render_bands(raster, root, scale, transparent, plan);
  return raster;
}

inline RgbaRaster render_one_band(const std::vector<SceneNode>& root, std::uint32_t width,
                                  std::uint32_t height, double scale = 1.0, bool transparent = false) {
  return render_with_bands(root, width, height, scale, 0, transparent);
}

struct Px {
  int r, g, b, a;
  bool operator==(const Px&) const = default;
};

inline Px pixel(const RgbaRaster& raster, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = raster.bytes.get() + (std::size_t{y} * raster.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

inline std::vector<std::uint8_t> bytes_of(const RgbaRaster& raster) {
  return {raster.bytes.get(), raster.bytes.get() + raster.size()};
}

// The largest per-channel difference between two equally sized rasters.
inline int max_difference(const RgbaRaster& a, const RgbaRaster& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a.bytes[i] - b.bytes[i]));
  return worst;
}

inline std::ostream& operator<<(std::ostream& out, const Px& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

}  // namespace tarnwick::raster::testing
