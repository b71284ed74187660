/*
 * Draws marker nodes either one by one through fill_path and stroke_path or, from kSpriteThreshold
 * positions on, by stamping prebuilt sprites. build_marker_sprites rasterises the template under
 * the transform's linear part at 64 sub-pixel phases, each phase on its own zeroed canvas.
 * stamp_markers maps each position to the device, picks the sprite for its eighth-pixel phase and
 * blits it at a rounded integer corner. With per-marker colours the fill sprite is drawn white and
 * tinted per marker, and the stroke goes into separate sprites so it keeps its own paint.
 */
#include "raster/raster_markers.h"

#include <algorithm>
#include <cmath>

#include "common/worker_pool.h"
#include "core/drawable.h"
#include "raster/pixel_ops.h"

namespace tarnwick::raster {

namespace {

// A white fill makes the sprite carry only coverage in its alpha; the tint supplies the colour
// when the sprite is stamped.
constexpr Paint kOpaqueWhite{1, 1, 1, 1};
// The 8 × 8 eighth-pixel phases of a sprite set.
constexpr std::size_t kSpritePhases = 64;
// In the sprite path, a position past the end of the colour list is tinted with this colour.
constexpr Rgba8 kOpaqueBlack{0, 0, 0, 255};

// Whole numbers beyond this are far outside any raster; they are skipped before conversion.
constexpr double kMaxDevicePosition = 4.0e18;

std::optional<StrokePaint> stroke_paint_of(const MarkersNode& node) {
  if (!node.stroke) return std::nullopt;
  return StrokePaint{paint_from(node.stroke->color), raster_stroke_from_spec(*node.stroke)};
}

std::optional<Paint> fill_paint_of(const MarkersNode& node) {
  if (!node.fill) return std::nullopt;
  return paint_from(*node.fill);
}

// The eighth-pixel phase of a device coordinate: round(fraction × 8) mod 8, NaN giving 0.
int phase_of(float v) {
  // For example, 3.3 gives round(2.4) = 2, and −0.3 gives a fraction of 0.7, so round(5.6) = 6.
  const float scaled = std::round((v - std::floor(v)) * 8.0f);
  // 3.95 gives round(7.6) = 8, which wraps to phase 0; the rounding at the stamp position then
  // moves the marker to the next whole pixel.
  if (!(scaled >= 0 && scaled < 8)) return 0;
  return static_cast<int>(scaled);
}

void stamp_markers(Canvas& canvas, const MarkersNode& node, const MarkerSprites& sprites,
                   const Affine& t, const CoverageMask* mask) {
  // blit_marker_sprite writes canvas and mask rows directly, so direct mode must be open on both
  // before the first blit.
  canvas.begin_direct();
  if (mask) mask->begin_direct();
  const std::size_t color_count = node.colors ? node.colors->size() : 0;
  for (std::size_t i = 0; i < node.positions.size(); ++i) {
    const Point p = node.positions[i];
    // The same affine mapping as drawing, evaluated in float so the phase matches the float
    // geometry the sprites were built from.
    const float px = static_cast<float>(t.e + (t.a * p.x + t.c * p.y));
    const float py = static_cast<float>(t.f + (t.b * p.x + t.d * p.y));
    // A marker whose device position is not finite cannot be placed.
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    const int ix = phase_of(px), iy = phase_of(py);
    // Example: px = 10.3 gives phase 2. With offset_x = 5, x = round(10.3 − 5 − 0.25) = 5. Phase 2
    // places the template origin at sprite column 5.25, so it lands at device 10.25.
    const double x = std::round(px - sprites.offset_x - static_cast<float>(ix) / 8.0f);
    const double y = std::round(py - sprites.offset_y - static_cast<float>(iy) / 8.0f);
    if (std::fabs(x) > kMaxDevicePosition || std::fabs(y) > kMaxDevicePosition) continue;
    std::optional<Rgba8> tint;
    if (node.colors) tint = i < color_count ? (*node.colors)[i] : kOpaqueBlack;
    // ix + 8·iy matches how build_marker_sprites splits its index into index % 8 and index / 8.
    const std::size_t index = static_cast<std::size_t>(ix + 8 * iy);
    const auto dx = static_cast<std::int64_t>(x), dy = static_cast<std::int64_t>(y);
    blit_marker_sprite(canvas, sprites.fill[index], dx, dy, mask, tint);
    // Stroke sprites exist only with per-marker colours. They are stamped after the tinted fill
    // and untinted, so the stroke keeps its own paint on top.
    if (!sprites.stroke.empty())
      blit_marker_sprite(canvas, sprites.stroke[index], dx, dy, mask, std::nullopt);
  }
  canvas.end_direct();
}

void draw_one_by_one(Canvas& canvas, const MarkersNode& node, const RasterPath& path,
                     const std::optional<Paint>& fill, const std::optional<StrokePaint>& stroke,
                     const Affine& t, const CoverageMask* mask) {
  for (std::size_t i = 0; i < node.positions.size(); ++i) {
    const Point p = node.positions[i];
    Affine at = t;
    at.e = t.a * p.x + t.c * p.y + t.e;
    // The marker keeps the transform's linear part, and its translation moves to the position's
    // device point.
    at.f = t.b * p.x + t.d * p.y + t.f;
    std::optional<Paint> marker_fill = fill;
    if (node.colors) {
      marker_fill.reset();
      // Per-marker colours replace the node fill; a marker without a colour entry gets no fill.
      if (i < node.colors->size()) marker_fill = paint_from((*node.colors)[i]);
    }
    // fill_path and stroke_path skip a transform that is not finite.
    if (marker_fill) fill_path(canvas, path, *marker_fill, node.fill_rule, at, mask);
    if (stroke) stroke_path(canvas, path, stroke->paint, stroke->stroke, at, mask);
  }
}

}  // namespace

std::optional<MarkerSprites> build_marker_sprites(const RasterPath& path,
                                                  const std::optional<Paint>& fill,
                                                  const std::optional<StrokePaint>& stroke,
                                                  FillRule rule, bool per_marker_colors,
                                                  const Affine& t) {
  const float a = static_cast<float>(t.a), b = static_cast<float>(t.b);
  const float c = static_cast<float>(t.c), d = static_cast<float>(t.d);
  // Starting from infinities means a path with no points leaves the bounds non-finite, which is
  // refused below.
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  path.for_each_point([&](double px, double py) {
    const float x = static_cast<float>(px), y = static_cast<float>(py);
    const float dx = a * x + c * y, dy = b * x + d * y;
    left = std::min(left, dx);
    right = std::max(right, dx);
    top = std::min(top, dy);
    bottom = std::max(bottom, dy);
  });
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
      !std::isfinite(bottom)) {
    return std::nullopt;
  }
  // The stroke paints beyond the outline; without this margin its outer edge would be cut off.
  double reach = 0;
  if (stroke && stroke_width_paints(stroke->stroke.width)) {
    reach = stroke_reach(stroke->stroke) * Affine{a, b, c, d, 0, 0}.largest_stretch();
  }
  // Every side gets 1.5 pixels of margin plus the stroke's reach. For left = −3.2 and right = 3.2
  // with no stroke, ox = floor(−4.7) = −5 and width = ceil(4.7) + 5 = 10.
  const double ox = std::floor(left - 1.5 - reach), oy = std::floor(top - 1.5 - reach);
  const double width = std::ceil(right + 1.5 + reach) - ox;
  const double height = std::ceil(bottom + 1.5 + reach) - oy;
  // The negated test also refuses NaN sizes.
  if (!(width >= 1 && width <= kMaxSpriteSide && height >= 1 && height <= kMaxSpriteSide)) {
    return std::nullopt;
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const std::optional<Paint> sprite_fill =
      per_marker_colors ? std::optional<Paint>(kOpaqueWhite) : fill;
  // Without per-marker colours the stroke is drawn onto the fill canvas with its own paint,
  // because there is no tint to keep it from.
  const bool separate_stroke = per_marker_colors && stroke;

  MarkerSprites sprites;
  sprites.width = static_cast<std::uint32_t>(w);
  sprites.offset_x = static_cast<float>(-ox);
  sprites.offset_y = static_cast<float>(-oy);
  sprites.fill.resize(kSpritePhases);
  // Both vectors are sized before the parallel loop, so each worker writes only its own slot.
  if (separate_stroke) sprites.stroke.resize(kSpritePhases);
  const auto to_sprite = [&](Canvas&& canvas) {
    return Sprite{std::move(canvas).take_pixels(), static_cast<std::uint32_t>(w),
                  static_cast<std::uint32_t>(h)};
  };
  // Every phase is drawn on its own canvas, so the phases are drawn in parallel.
  pool::for_each_index(kSpritePhases, [&](std::size_t index) {
    const int ix = static_cast<int>(index % 8), iy = static_cast<int>(index / 8);
    // ix/8 and iy/8 shift the template by its phase, and −ox, −oy move the box's top-left corner
    // to pixel (0, 0).
    const Affine phase{a, b, c, d, ix / 8.0 - ox, iy / 8.0 - oy};
    Canvas canvas = Canvas::zeroed(w, h);
    if (sprite_fill) fill_path(canvas, path, *sprite_fill, rule, phase, nullptr);
    if (separate_stroke) {
      Canvas stroke_canvas = Canvas::zeroed(w, h);
      stroke_path(stroke_canvas, path, stroke->paint, stroke->stroke, phase, nullptr);
      sprites.stroke[index] = to_sprite(std::move(stroke_canvas));
    } else if (stroke) {
      stroke_path(canvas, path, stroke->paint, stroke->stroke, phase, nullptr);
    }
    sprites.fill[index] = to_sprite(std::move(canvas));
  });
  return sprites;
}

std::optional<MarkerSprites> sprites_for_node(const MarkersNode& node, const Affine& transform) {
  // Below the threshold draw_markers_raster never looks up sprites, so none are built.
  if (node.positions.size() < kSpriteThreshold) return std::nullopt;
  const auto path = raster_path_from_elements(node.template_path);
  if (!path) return std::nullopt;
  return build_marker_sprites(*path, fill_paint_of(node), stroke_paint_of(node), node.fill_rule,
                              node.colors.has_value(), transform);
}

void blit_marker_sprite(Canvas& canvas, const Sprite& sprite, std::int64_t x, std::int64_t y,
                        const CoverageMask* mask, const std::optional<Rgba8>& tint) {
  // Canvases can be tiles of a larger raster, so the sprite corner is made relative to this
  // canvas's device origin.
  const std::int64_t left = x - canvas.origin_x(), top = y - canvas.origin_y();
  const std::int64_t sw = sprite.width, sh = sprite.height;
  // Only the sprite columns and rows that fall on the canvas are visited. For left = −3, a 10-wide
  // sprite and a canvas 100 wide, columns 3 to 9 are drawn; 64-bit arithmetic keeps far-off
  // positions from overflowing.
  const std::int64_t col_begin = std::max<std::int64_t>(0, -left);
  const std::int64_t col_end = std::min<std::int64_t>(sw, canvas.width() - left);
  const std::int64_t row_begin = std::max<std::int64_t>(0, -top);
  const std::int64_t row_end = std::min<std::int64_t>(sh, canvas.height() - top);
  for (std::int64_t sy = row_begin; sy < row_end; ++sy) {
    const int ty = static_cast<int>(top + sy);
    std::uint32_t* dst = canvas.row(ty);
    const std::uint8_t* coverage = mask ? mask->row(ty) : nullptr;
    const std::uint32_t* src = sprite.pixels.data() + sy * sw;
    for (std::int64_t sx = col_begin; sx < col_end; ++sx) {
      std::uint32_t s = src[sx];
      if (word_alpha(s) == 0) continue;
      const auto tx = static_cast<std::size_t>(left + sx);
      // Without a mask every pixel has full coverage, 255.
      const std::uint32_t u = coverage ? coverage[tx] : 255;
      if (u == 0) continue;
      if (tint) {
        // The sprite's alpha serves as coverage: it is combined with the tint's alpha by mul255,
        // and each tint channel is then multiplied by that alpha into a premultiplied word.
        const std::uint32_t alpha = mul255(word_alpha(s), tint->a);
        if (alpha == 0) continue;
        s = make_word(mul255(tint->r, alpha), mul255(tint->g, alpha), mul255(tint->b, alpha),
                      alpha);
      }
      blend_over(dst[tx], s, u);
    }
  }
}

void draw_markers_raster(Canvas& canvas, const MarkersNode& node, const Affine& transform,
                         const CoverageMask* mask, const SharedRasterCaches* caches) {
  const auto path = raster_path_from_elements(node.template_path);
  // A template that gives no drawable path, or a node with no positions, draws nothing.
  if (!path || node.positions.empty()) return;
  const std::optional<Paint> fill = fill_paint_of(node);
  const std::optional<StrokePaint> stroke = stroke_paint_of(node);
  if (node.positions.size() >= kSpriteThreshold) {
    const MarkerSprites* sprites = nullptr;
    std::optional<MarkerSprites> local;
    // With caches nothing is built here. A node missing from the cache, because its sprites did
    // not fit or its path was refused, falls through to marker-by-marker drawing.
    if (caches) {
      const auto found = caches->marker_sprites.find(&node);
      if (found != caches->marker_sprites.end()) sprites = &found->second;
    } else {
      local = build_marker_sprites(*path, fill, stroke, node.fill_rule, node.colors.has_value(),
                                   transform);
      if (local) sprites = &*local;
    }
    if (sprites) {
      stamp_markers(canvas, node, *sprites, transform, mask);
      return;
    }
  }
  draw_one_by_one(canvas, node, *path, fill, stroke, transform, mask);
}

}  // namespace tarnwick::raster
