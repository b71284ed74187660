#include "raster/raster_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/error.h"
#include "common/fault.h"
#include "raster/node_reach.h"
#include "raster/raster_path.h"
#include "text/face.h"
#include "text/glyph_outline.h"

namespace tarnwick::raster {

namespace {

// A run's face from the shared face cache, and its scale at the run's size.
struct RunFace {
  std::shared_ptr<const text::Face> face;
  float scale = 0;  // points per font unit at the run's size
};

// The error's message is the fault a drawing raises for the run.
Result<RunFace> open_run_face(const ShapedRun& run) {
  if (!run.font_bytes) return Error::value("invalid font data: a text run without font bytes");
  std::shared_ptr<const text::Face> face = text::cached_face({run.font_bytes, run.face_index});
  if (!face) return Error::value("invalid font data");
  const float scale = run.size / static_cast<float>(face->units_per_em());
  return RunFace{std::move(face), scale};
}

// A glyph's origin in scene points: the node's baseline origin in 32-bit floats with the glyph's
// offsets added as they are.
struct GlyphOrigin {
  float x = 0, y = 0;
};

GlyphOrigin glyph_origin(const TextNode& node, const ShapedGlyph& glyph) {
  return {static_cast<float>(node.x) + glyph.x, static_cast<float>(node.y) + glyph.y};
}

// The device box within which the glyph's fill can change a pixel.
BoundsF glyph_reach(const text::OutlineBounds& outline, GlyphOrigin origin, float scale,
                    const cairo_matrix_t& m) {
  if (outline.empty()) return kReachesNothing;
  // The pen places font-unit point (u, v), y up, at (origin x + u·scale, origin y − v·scale),
  // rounding the product and the sum: the operands bound the rounding, not the result.
  const double s = scale;
  const double u0 = outline.x_min() * s, u1 = outline.x_max() * s;
  const double v0 = -outline.y_max() * s, v1 = -outline.y_min() * s;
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
  std::unordered_map<std::uint16_t, text::OutlineBounds> outlines;
  for (const ShapedGlyph& glyph : run.glyphs) {
    // A transform that cannot be drawn with draws no glyph.
    if (!m) {
      placed.glyphs.push_back(kReachesNothing);
      continue;
    }
    auto [entry, inserted] = outlines.try_emplace(glyph.glyph_id);
    if (inserted) text::draw_outline(face.face->font(), glyph.glyph_id, entry->second);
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
  text::draw_glyph_outline(face.face->font(), glyph.glyph_id, builder, origin.x, origin.y,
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
