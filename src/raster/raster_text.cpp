#include "raster/raster_text.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "common/error.h"
#include "common/fault.h"
#include "raster/node_reach.h"
#include "raster/raster_path.h"
#include "text/glyph_outline.h"
#include "text/hb_handles.h"

namespace tarnwick::raster {

namespace {

// A run's face as HarfBuzz reads it from the run's font bytes, outlines in font units.
struct RunFace {
  text::HbBlob blob;
  text::HbFace face;
  text::HbFont font;
  float scale = 0;  // points per font unit at the run's size
};

// The error's message is the fault a drawing raises for the run.
Result<RunFace> open_run_face(const ShapedRun& run) {
  if (!run.font_bytes) return Error::value("invalid font data: a text run without font bytes");
  const std::vector<std::uint8_t>& bytes = *run.font_bytes;
  RunFace face;
  face.blob.reset(hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                 nullptr, nullptr));
  face.face.reset(hb_face_create(face.blob.get(), run.face_index));
  // HarfBuzz accepts any bytes and gives an empty face for those that are not a font.
  if (hb_face_get_glyph_count(face.face.get()) == 0) return Error::value("invalid font data");
  face.font.reset(hb_font_create(face.face.get()));
  face.scale = run.size / static_cast<float>(hb_face_get_upem(face.face.get()));
  return face;
}

// A glyph's origin in scene points: the node's baseline origin in 32-bit floats with the glyph's
// offsets added as they are.
struct GlyphOrigin {
  float x = 0, y = 0;
};

GlyphOrigin glyph_origin(const TextNode& node, const ShapedGlyph& glyph) {
  return {static_cast<float>(node.x) + glyph.x, static_cast<float>(node.y) + glyph.y};
}

// Takes the outline a glyph sends to the path builder, drawn at origin (0, 0) and scale 1, and
// keeps the box of all its points, control points included: font units, y down. Every point of
// the glyph's path lies in this box scaled and moved to the glyph's origin.
class OutlineBox {
 public:
  void move_to(float x, float y) { add(x, y); }
  void line_to(float x, float y) { add(x, y); }
  void quad_to(float cx, float cy, float x, float y) {
    add(cx, cy);
    add(x, y);
  }
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    add(c1x, c1y);
    add(c2x, c2y);
    add(x, y);
  }
  void close() {}

  bool empty() const { return points_ == 0; }
  bool finite() const { return finite_; }
  float left() const { return left_; }
  float top() const { return top_; }
  float right() const { return right_; }
  float bottom() const { return bottom_; }

 private:
  void add(float x, float y) {
    ++points_;
    finite_ = finite_ && std::isfinite(x) && std::isfinite(y);
    left_ = std::min(left_, x);
    right_ = std::max(right_, x);
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
  }

  std::size_t points_ = 0;
  bool finite_ = true;
  float left_ = INFINITY, top_ = INFINITY, right_ = -INFINITY, bottom_ = -INFINITY;
};

// The device box within which the glyph's fill can change a pixel.
BoundsF glyph_reach(const OutlineBox& outline, GlyphOrigin origin, float scale,
                    const cairo_matrix_t& m) {
  if (outline.empty()) return kReachesNothing;
  // The pen places font-unit point (u, v), y down, at (origin x + u·scale, origin y + v·scale),
  // rounding the product and the sum: the operands bound the rounding, not the result.
  const double s = scale;
  const double u0 = outline.left() * s, u1 = outline.right() * s;
  const double v0 = outline.top() * s, v1 = outline.bottom() * s;
  PointBox box;
  box.left = origin.x + std::min(u0, u1);
  box.right = origin.x + std::max(u0, u1);
  box.top = origin.y + std::min(v0, v1);
  box.bottom = origin.y + std::max(v0, v1);
  box.magnitude = std::fabs(origin.x) + std::fabs(origin.y) +
                  std::max({std::fabs(u0), std::fabs(u1), std::fabs(v0), std::fabs(v1)});
  box.finite = outline.finite() && std::isfinite(box.left) && std::isfinite(box.right) &&
               std::isfinite(box.top) && std::isfinite(box.bottom);
  return reach_of(box, 0, m);
}

// Each distinct glyph's outline is read once per run.
PlacedRun place_run(const ShapedRun& run, const RunFace& face, const TextNode& node,
                    const std::optional<cairo_matrix_t>& m) {
  constexpr std::size_t kBlock = PlacedRun::kGlyphsPerBlock;
  PlacedRun placed;
  placed.glyphs.reserve(run.glyphs.size());
  std::unordered_map<std::uint16_t, OutlineBox> outlines;
  for (const ShapedGlyph& glyph : run.glyphs) {
    // A transform that cannot be drawn with draws no glyph.
    if (!m) {
      placed.glyphs.push_back(kReachesNothing);
      continue;
    }
    auto [entry, inserted] = outlines.try_emplace(glyph.glyph_id);
    if (inserted) text::draw_glyph_outline(face.font.get(), glyph.glyph_id, entry->second, 0, 0, 1);
    placed.glyphs.push_back(glyph_reach(entry->second, glyph_origin(node, glyph), face.scale, *m));
  }
  placed.blocks.assign((placed.glyphs.size() + kBlock - 1) / kBlock, kReachesNothing);
  placed.reach = kReachesNothing;
  for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
    placed.blocks[i / kBlock] = unite(placed.blocks[i / kBlock], placed.glyphs[i]);
    placed.reach = unite(placed.reach, placed.glyphs[i]);
  }
  return placed;
}

void draw_glyph(Canvas& canvas, const RunFace& face, const ShapedGlyph& glyph, GlyphOrigin origin,
                const Paint& paint, const Affine& transform, const CoverageMask* mask) {
  // The outline in font units, y up, becomes scene points, y down, at the glyph's origin.
  RasterPathBuilder builder;
  text::draw_glyph_outline(face.font.get(), glyph.glyph_id, builder, origin.x, origin.y,
                           face.scale);
  // A glyph without outline (a space) has no points and is refused here.
  if (auto path = builder.finish()) {
    fill_path(canvas, *path, paint, FillRule::NonZero, transform, mask);
  }
}

void draw_run(Canvas& canvas, const ShapedRun& run, const PlacedRun* placed, const TextNode& node,
              const Paint& paint, const Affine& transform, const CoverageMask* mask) {
  const DeviceWindow area = canvas.place().area();
  if (placed && !reach_meets(placed->reach, area)) return;
  const Result<RunFace> face = open_run_face(run);
  if (!face) raise_fault(face.error().message);
  constexpr std::size_t kBlock = PlacedRun::kGlyphsPerBlock;
  const std::size_t count = run.glyphs.size();
  for (std::size_t first = 0; first < count; first += kBlock) {
    if (placed && !reach_meets(placed->blocks[first / kBlock], area)) continue;
    for (std::size_t i = first; i < std::min(count, first + kBlock); ++i) {
      if (placed && !reach_meets(placed->glyphs[i], area)) continue;
      const ShapedGlyph& glyph = run.glyphs[i];
      draw_glyph(canvas, *face, glyph, glyph_origin(node, glyph), paint, transform, mask);
    }
  }
}

}  // namespace

std::optional<PlacedText> place_text(const TextNode& node, const Affine& transform) {
  const std::optional<cairo_matrix_t> m = device_matrix(transform);
  PlacedText placed{transform, kReachesNothing, {}};
  placed.runs.reserve(node.runs.size());
  for (const ShapedRun& run : node.runs) {
    const Result<RunFace> face = open_run_face(run);
    if (!face) return std::nullopt;
    placed.runs.push_back(place_run(run, *face, node, m));
    placed.reach = unite(placed.reach, placed.runs.back().reach);
  }
  return placed;
}

void draw_text_raster(Canvas& canvas, const TextNode& node, const Affine& transform,
                      const CoverageMask* mask, const PlacedText* placed) {
  if (placed && !(placed->transform == transform && placed->runs.size() == node.runs.size())) {
    placed = nullptr;
  }
  if (placed && !reach_meets(placed->reach, canvas.place().area())) return;
  const Paint paint = paint_from(node.color);
  for (std::size_t r = 0; r < node.runs.size(); ++r) {
    draw_run(canvas, node.runs[r], placed ? &placed->runs[r] : nullptr, node, paint, transform,
             mask);
  }
}

}  // namespace tarnwick::raster
