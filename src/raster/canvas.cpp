#include "raster/canvas.h"

#include <algorithm>
#include <cmath>

#include "common/huge_pages.h"
#include "core/drawable.h"
#include "raster/pixel_ops.h"

namespace tarnwick::raster {

namespace {

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// The largest window, in px²: an edge inside it has width × height below this. cairo 1.16's
// anti-aliasing scan converter drops an edge whose width × height passes about 2^35 px² when it
// is at least as tall as it is wide (a 3 px diagonal line from (-1e5, -1e5) to (1e5, 1e5) drew
// nothing), which is also far inside cairo's fixed-point range (about ±8.4 million px).
constexpr double kWindowAreaLimit = 0x1p34;
// How far from the origin cairo's 24.8 fixed point reaches, in device pixels, with a margin.
constexpr double kFixedPointReach = 0x1p23 - 0x1p16;

double window_area(double width, double height) {
  return (width + 2 * kGeometryWindowMargin) * (height + 2 * kGeometryWindowMargin);
}

// A raster whose window fits the limit has one window for all its bands and tiles, so that every
// one of them cuts a path alike; a larger raster's windows follow its tiles, each at most a canvas
// (16,384 px) on a side.
DeviceWindow geometry_window_for(std::int64_t ox, std::int64_t oy, int width, int height,
                                 PixelSize raster) {
  if (window_area(raster.width, raster.height) <= kWindowAreaLimit) {
    return {-kGeometryWindowMargin, -kGeometryWindowMargin, raster.width + kGeometryWindowMargin,
            raster.height + kGeometryWindowMargin};
  }
  return {static_cast<double>(ox) - kGeometryWindowMargin,
          static_cast<double>(oy) - kGeometryWindowMargin,
          static_cast<double>(ox) + width + kGeometryWindowMargin,
          static_cast<double>(oy) + height + kGeometryWindowMargin};
}

// The window a stroke's centre line is cut to: the geometry window grown by the stroke's reach,
// so that a wide stroke whose centre line passes outside still covers what it reaches, and
// kept where its outline, the reach beyond the centre line, stays inside cairo's fixed point.
// Straight strokes reaching further than the margin never come here (raster/stroke_route.h); a
// curved one reaching beyond cairo's fixed point is left with no window and draws nothing.
DeviceWindow stroke_window(const DeviceWindow& w, double reach) {
  const double limit = std::max(kFixedPointReach - reach, 0.0);
  const auto clamped = [&](double v) { return std::clamp(v, -limit, limit); };
  return {clamped(w.left - reach), clamped(w.top - reach), clamped(w.right + reach),
          clamped(w.bottom + reach)};
}

bool within(const BoundsF& box, double margin, const DeviceWindow& w) {
  return box.left - margin >= w.left && box.right + margin <= w.right &&
         box.top - margin >= w.top && box.bottom + margin <= w.bottom;
}

// One cairo context per operation, so that no state (or error state) carries over.
ContextPtr context_for(cairo_surface_t* surface) { return ContextPtr(cairo_create(surface)); }

void append_path(cairo_t* cr, const RasterPath& path) {
  cairo_path_t view{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(path.data.data()),
                    static_cast<int>(path.data.size())};
  cairo_append_path(cr, &view);
}

void set_paint(cairo_t* cr, const Paint& paint) {
  cairo_set_source_rgba(cr, paint.r, paint.g, paint.b, paint.a);
}

// The pixels of a strip (canvas rows and columns, half-open) that drawing within `margin` device
// pixels of the box can touch.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
};

PixelRect touched_pixels(const PlacedSurface& surface, const Strip& strip, const BoundsF& box,
                         double margin) {
  const DeviceWindow& a = strip.area;
  const auto local = [](double v, double low, double high, std::int64_t origin) {
    return static_cast<int>(std::clamp(v, low, high) - static_cast<double>(origin));
  };
  return {local(std::floor(box.left - margin), a.left, a.right, surface.origin_x()),
          local(std::floor(box.top - margin), a.top, a.bottom, surface.origin_y()),
          local(std::ceil(box.right + margin), a.left, a.right, surface.origin_x()),
          local(std::ceil(box.bottom + margin), a.top, a.bottom, surface.origin_y())};
}

// Draws onto a strip through a mask: `draw` draws exactly as it would without one, then every
// pixel it changed is moved back towards its old value by the mask. cairo is not asked to mask.
// Painting through a mask under the drawing's path as a clip loses coverage: cairo turns a path
// made only of horizontal and vertical lines into boxes, and in a pixel row shared by two boxes
// (every step of a concave shape, the arms of an E) keeps only the last box's coverage. And
// masked compositing rounds differently from a plain fill, so that even a clip covering
// everything would change pixels.
template <class Draw>
void draw_through_mask(Canvas& canvas, const Strip& strip, const PixelRect& rect,
                       const CoverageMask& mask, Draw&& draw) {
  if (rect.empty()) return;
  // Only pixels the mask covers partly or not at all can change afterwards: the drawing stands
  // wherever the mask is 255. Those runs of each row are kept as they were before the drawing.
  struct Run {
    int y, begin, end;
    std::size_t saved;  // offset of its first pixel in `before`
  };
  std::vector<Run> runs;
  std::vector<std::uint32_t> before;
  cairo_surface_flush(strip.surface.get());
  mask.begin_direct();
  for (int y = rect.top; y < rect.bottom; ++y) {
    const std::uint8_t* coverage = mask.row(y);
    for (int x = rect.left; x < rect.right;) {
      if (coverage[x] == 255) {
        ++x;
        continue;
      }
      const int begin = x;
      while (x < rect.right && coverage[x] != 255) ++x;
      runs.push_back({y, begin, x, before.size()});
      before.insert(before.end(), canvas.row(y) + begin, canvas.row(y) + x);
    }
  }
  draw(strip.surface.get());
  cairo_surface_flush(strip.surface.get());
  for (const Run& run : runs) {
    std::uint32_t* after = canvas.row(run.y);
    const std::uint32_t* old = before.data() + run.saved - static_cast<std::size_t>(run.begin);
    const std::uint8_t* coverage = mask.row(run.y);
    for (int x = run.begin; x < run.end; ++x) {
      if (after[x] == old[x]) continue;
      after[x] = coverage[x] == 0 ? old[x] : lerp_words(old[x], after[x], coverage[x]);
    }
  }
  cairo_surface_mark_dirty(strip.surface.get());
}

cairo_fill_rule_t cairo_rule(FillRule rule) {
  return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

cairo_line_cap_t cairo_cap(LineCap cap) {
  switch (cap) {
    case LineCap::Round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    case LineCap::Butt: break;
  }
  return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairo_join(LineJoin join) {
  switch (join) {
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Miter: break;
  }
  return CAIRO_LINE_JOIN_MITER;
}

// Nearest-neighbour source index of each device pixel centre along one axis, for a map
// device = scale × source + offset; -1 where the centre falls outside the source.
std::vector<std::int64_t> nearest_indices(std::int64_t first_pixel, int count, double scale,
                                          double offset, std::uint32_t source_size) {
  std::vector<std::int64_t> indices(static_cast<std::size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    const double u = (static_cast<double>(first_pixel + i) + 0.5 - offset) / scale;
    if (u >= 0 && u < source_size)
      indices[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(u);
  }
  return indices;
}

void draw_axis_aligned(Canvas& canvas, const PixelImage& image, const cairo_matrix_t& m,
                       const CoverageMask* mask) {
  const std::vector<std::int64_t> columns =
      nearest_indices(canvas.origin_x(), canvas.width(), m.xx, m.x0, image.width);
  const std::vector<std::int64_t> rows =
      nearest_indices(canvas.origin_y(), canvas.height(), m.yy, m.y0, image.height);
  const auto first =
      std::find_if(columns.begin(), columns.end(), [](std::int64_t c) { return c >= 0; });
  if (first == columns.end()) return;
  const auto last =
      std::find_if(columns.rbegin(), columns.rend(), [](std::int64_t c) { return c >= 0; });
  const int x_begin = static_cast<int>(first - columns.begin());
  const int x_end = static_cast<int>(columns.rend() - last);
  canvas.begin_direct();
  if (mask) mask->begin_direct();
  for (int y = 0; y < canvas.height(); ++y) {
    const std::int64_t source_row = rows[static_cast<std::size_t>(y)];
    if (source_row < 0) continue;
    const std::uint32_t* src = image.pixels + static_cast<std::size_t>(source_row) * image.width;
    std::uint32_t* dst = canvas.row(y);
    const std::uint8_t* coverage = mask ? mask->row(y) : nullptr;
    for (int x = x_begin; x < x_end; ++x) {
      const std::uint32_t s = src[columns[static_cast<std::size_t>(x)]];
      const std::uint32_t u = coverage ? coverage[x] : 255;
      if (word_alpha(s) == 0 || u == 0) continue;
      blend_over(dst[x], s, u);
    }
  }
  canvas.end_direct();
}

// Rotated or skewed rasters: every device pixel centre inside the raster's device box is mapped
// back to the source on its own, from whole-raster coordinates, so that bands and tiles agree.
void draw_transformed(Canvas& canvas, const PixelImage& image, const cairo_matrix_t& m,
                      const CoverageMask* mask) {
  cairo_matrix_t inv = m;
  cairo_matrix_invert(&inv);
  const double w = image.width, h = image.height;
  // The raster's device box, in double precision, limits the pixels visited.
  const auto [left, top, right, bottom] = mapped_box(0, 0, w, h, m);
  const std::int64_t ox = canvas.origin_x(), oy = canvas.origin_y();
  const int x_begin =
      static_cast<int>(std::clamp<double>(std::floor(left) - ox, 0, canvas.width()));
  const int x_end = static_cast<int>(std::clamp<double>(std::ceil(right) - ox, 0, canvas.width()));
  const int y_begin =
      static_cast<int>(std::clamp<double>(std::floor(top) - oy, 0, canvas.height()));
  const int y_end =
      static_cast<int>(std::clamp<double>(std::ceil(bottom) - oy, 0, canvas.height()));
  canvas.begin_direct();
  if (mask) mask->begin_direct();
  for (int y = y_begin; y < y_end; ++y) {
    const double dy = static_cast<double>(oy + y) + 0.5;
    std::uint32_t* dst = canvas.row(y);
    const std::uint8_t* coverage = mask ? mask->row(y) : nullptr;
    for (int x = x_begin; x < x_end; ++x) {
      const double dx = static_cast<double>(ox + x) + 0.5;
      const double u = inv.xx * dx + inv.xy * dy + inv.x0;
      const double v = inv.yx * dx + inv.yy * dy + inv.y0;
      if (!(u >= 0 && u < w && v >= 0 && v < h)) continue;
      const std::uint32_t s =
          image.pixels[static_cast<std::size_t>(v) * image.width + static_cast<std::size_t>(u)];
      const std::uint32_t c = coverage ? coverage[x] : 255;
      if (word_alpha(s) == 0 || c == 0) continue;
      blend_over(dst[x], s, c);
    }
  }
  canvas.end_direct();
}

}  // namespace

DeviceWindow mapped_box(double left, double top, double right, double bottom,
                        const cairo_matrix_t& m) {
  DeviceWindow out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const double x : {left, right}) {
    for (const double y : {top, bottom}) {
      double dx = x, dy = y;
      cairo_matrix_transform_point(&m, &dx, &dy);
      out.left = std::min(out.left, dx);
      out.right = std::max(out.right, dx);
      out.top = std::min(out.top, dy);
      out.bottom = std::max(out.bottom, dy);
    }
  }
  return out;
}

DeviceWindow SurfacePlace::area() const {
  return {static_cast<double>(origin_x), static_cast<double>(origin_y),
          static_cast<double>(origin_x) + width, static_cast<double>(origin_y) + height};
}

void PlacedSurface::attach(unsigned char* data, cairo_format_t format, std::size_t stride_bytes) {
  const std::int64_t strip_rows = std::max(1, place_.strip_rows);
  for (int y = 0; y < place_.height;) {
    const std::int64_t first = place_.origin_y + y;
    // The strip holding row `first` is floor(first / strip_rows); it ends at the next multiple.
    const std::int64_t grid = first >= 0 ? first / strip_rows : -((-first - 1) / strip_rows) - 1;
    const int rows = static_cast<int>(
        std::min<std::int64_t>((grid + 1) * strip_rows - first, place_.height - y));
    Strip strip;
    strip.first_row = y;
    strip.rows = rows;
    strip.area = {static_cast<double>(place_.origin_x), static_cast<double>(first),
                  static_cast<double>(place_.origin_x) + place_.width,
                  static_cast<double>(first) + rows};
    strip.surface.reset(cairo_image_surface_create_for_data(
        data + static_cast<std::size_t>(y) * stride_bytes, format, place_.width, rows,
        static_cast<int>(stride_bytes)));
    // User space is device space of the whole raster; the offset moves it onto this strip.
    cairo_surface_set_device_offset(strip.surface.get(), -static_cast<double>(place_.origin_x),
                                    -static_cast<double>(first));
    strips_.push_back(std::move(strip));
    y += rows;
  }
}

void PlacedSurface::begin_direct() const {
  for (const Strip& strip : strips_) cairo_surface_flush(strip.surface.get());
}

void PlacedSurface::end_direct() const {
  for (const Strip& strip : strips_) cairo_surface_mark_dirty(strip.surface.get());
}

Canvas::Canvas(const SurfacePlace& place, std::uint32_t* pixels, std::size_t stride,
               std::vector<std::uint32_t> storage)
    : PlacedSurface(place),
      storage_(std::move(storage)),
      pixels_(storage_.empty() ? pixels : storage_.data()),
      stride_(stride) {
  attach(reinterpret_cast<unsigned char*>(pixels_), CAIRO_FORMAT_ARGB32, stride * 4);
}

Canvas Canvas::view(std::uint32_t* pixels, int width, int height, std::size_t stride,
                    std::int64_t origin_x, std::int64_t origin_y, PixelSize raster,
                    int strip_rows) {
  const SurfacePlace place{width,
                           height,
                           origin_x,
                           origin_y,
                           geometry_window_for(origin_x, origin_y, width, height, raster),
                           strip_rows,
                           raster};
  return Canvas(place, pixels, stride, {});
}

Canvas Canvas::zeroed(int width, int height) {
  const PixelSize own{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  const SurfacePlace place{width, height, 0, 0, geometry_window_for(0, 0, width, height, own),
                           std::max(height, 1), own};
  return Canvas(place, nullptr, static_cast<std::size_t>(width),
                large_vector<std::uint32_t>(static_cast<std::size_t>(width) * height));
}

Canvas Canvas::layer_for(const Canvas& canvas) {
  const std::size_t width = static_cast<std::size_t>(canvas.width());
  return Canvas(canvas.place(), nullptr, width,
                large_vector<std::uint32_t>(width * canvas.height()));
}

std::vector<std::uint32_t> Canvas::take_pixels() && {
  begin_direct();
  strips_.clear();
  return std::move(storage_);
}

CoverageMask::CoverageMask(const Canvas& canvas)
    : PlacedSurface(canvas.place()),
      stride_(
          static_cast<std::size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_A8, canvas.width()))),
      bytes_(large_vector<std::uint8_t>(stride_ * static_cast<std::size_t>(canvas.height()))) {
  attach(bytes_.data(), CAIRO_FORMAT_A8, stride_);
}

void CoverageMask::multiply_by(const CoverageMask& outer) {
  begin_direct();
  outer.begin_direct();
  for (int y = 0; y < height(); ++y) {
    std::uint8_t* inner = row(y);
    const std::uint8_t* other = outer.row(y);
    for (int x = 0; x < width(); ++x) {
      // Exactly rounded product: t = a × b + 128, (t + (t >> 8)) >> 8.
      const std::uint32_t t = std::uint32_t{inner[x]} * other[x] + 128;
      inner[x] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
  }
  end_direct();
}

std::optional<cairo_matrix_t> device_matrix(const Affine& t) {
  if (!transform_is_drawable(t)) return std::nullopt;
  cairo_matrix_t m;
  cairo_matrix_init(&m, to_f32(t.a), to_f32(t.b), to_f32(t.c), to_f32(t.d), to_f32(t.e),
                    to_f32(t.f));
  cairo_matrix_t inverse = m;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  for (const double v : {inverse.xx, inverse.yx, inverse.xy, inverse.yy, inverse.x0, inverse.y0}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return m;
}

BoundsF device_box(const BoundsF& box, const cairo_matrix_t& m) {
  const DeviceWindow mapped = mapped_box(box.left, box.top, box.right, box.bottom, m);
  return {static_cast<float>(mapped.left), static_cast<float>(mapped.top),
          static_cast<float>(mapped.right), static_cast<float>(mapped.bottom)};
}

namespace {

void fill_on(cairo_surface_t* surface, const RasterPath& path, const Paint& paint, FillRule rule,
             const cairo_matrix_t& m) {
  ContextPtr cr = context_for(surface);
  cairo_set_matrix(cr.get(), &m);
  append_path(cr.get(), path);
  cairo_set_fill_rule(cr.get(), cairo_rule(rule));
  set_paint(cr.get(), paint);
  cairo_fill(cr.get());
}

// Paths this long reach cairo without the runs of segments far above or below the strip being
// drawn: a tall polygon would otherwise be converted in full once for every strip.
constexpr std::size_t kStripCullMinimum = 256;

void fill_strip(const Strip& strip, cairo_surface_t* surface, const RasterPath& path,
                const BoundsF& box, const Paint& paint, FillRule rule, const cairo_matrix_t& m) {
  std::optional<RasterPath> near;
  if (path.data.size() >= kStripCullMinimum &&
      (box.top < strip.area.top - 1 || box.bottom > strip.area.bottom + 1)) {
    near = fill_segments_reaching(path, m, strip.area.top, strip.area.bottom);
  }
  fill_on(surface, near ? *near : path, paint, rule, m);
}

void stroke_on(cairo_surface_t* surface, const RasterPath& path, const Paint& paint,
               const RasterStroke& stroke, const cairo_matrix_t& m, double dash_offset) {
  ContextPtr cr = context_for(surface);
  cairo_set_matrix(cr.get(), &m);
  append_path(cr.get(), path);
  cairo_set_line_width(cr.get(), stroke.width);
  cairo_set_miter_limit(cr.get(), stroke.miter_limit);
  cairo_set_line_cap(cr.get(), cairo_cap(stroke.cap));
  cairo_set_line_join(cr.get(), cairo_join(stroke.join));
  if (!stroke.dash.empty()) {
    cairo_set_dash(cr.get(), stroke.dash.data(), static_cast<int>(stroke.dash.size()),
                   dash_offset);
  }
  set_paint(cr.get(), paint);
  cairo_stroke(cr.get());
}

// Runs `draw` on every strip of the canvas that geometry with device box `box` can reach from
// `margin` pixels away, directly or through the mask.
template <class Draw>
void draw_on_strips(Canvas& canvas, const BoundsF& box, double margin, const CoverageMask* mask,
                    Draw&& draw) {
  for (const Strip& strip : canvas.strips()) {
    if (!reaches(box, margin, strip.area)) continue;
    const auto on_strip = [&](cairo_surface_t* surface) { draw(surface, strip); };
    if (mask) {
      draw_through_mask(canvas, strip, touched_pixels(canvas, strip, box, margin), *mask,
                        on_strip);
    } else {
      on_strip(strip.surface.get());
    }
  }
}

}  // namespace

void fill_path(Canvas& canvas, const RasterPath& path, const Paint& paint, FillRule rule,
               const Affine& transform, const CoverageMask* mask) {
  const auto m = device_matrix(transform);
  if (!m) return;
  const BoundsF box = device_box(path.bounds, *m);
  if (!reaches(box, 1, canvas.place().area())) return;
  std::optional<RasterPath> cut;
  const RasterPath* drawn = &path;
  if (!within(box, 1, canvas.geometry_window())) {
    cut = clip_fill_to_window(path, *m, canvas.geometry_window());
    if (!cut) return;
    drawn = &*cut;
  }
  draw_on_strips(canvas, box, 1, mask, [&](cairo_surface_t* surface, const Strip& strip) {
    fill_strip(strip, surface, *drawn, box, paint, rule, *m);
  });
}

void stroke_path(Canvas& canvas, const RasterPath& path, const Paint& paint,
                 const RasterStroke& stroke, const Affine& transform, const CoverageMask* mask,
                 const SegmentBoxes* boxes) {
  if (!stroke_width_paints(stroke.width)) return;
  const auto m = device_matrix(transform);
  if (!m) return;
  const BoundsF box = device_box(path.bounds, *m);
  const double reach = stroke_reach(stroke) * affine_of(*m).largest_stretch() + 1;
  if (!reaches(box, reach, canvas.place().area())) return;
  // A dashed path goes to each strip whole, its lines cut where cairo would otherwise lose
  // dashes crossing the strip.
  const AxisMargins dash_margins = cairo_dash_test_margins(stroke.width, stroke.cap, stroke.join,
                                                           stroke.miter_limit, *m);
  const auto stroke_dashes = [&](cairo_surface_t* surface, const Strip& strip,
                                 const RasterPath& dashed, double dash_offset) {
    const std::optional<RasterPath> cut =
        cut_for_dash_test(dashed, *m, strip.area, dash_margins);
    stroke_on(surface, cut ? *cut : dashed, paint, stroke, *m, dash_offset);
  };
  if (within(box, reach, canvas.geometry_window())) {
    draw_on_strips(canvas, box, reach, mask, [&](cairo_surface_t* surface, const Strip& strip) {
      if (!stroke.dash.empty()) return stroke_dashes(surface, strip, path, 0);
      // A long line crossing many strips: each strip strokes only the segments that reach it.
      const std::optional<RasterPath> near =
          stroke_segments_reaching(path, *m, strip.area, reach, boxes);
      stroke_on(surface, near ? *near : path, paint, stroke, *m, 0);
    });
    return;
  }
  const std::vector<StrokePiece> pieces = clip_stroke_to_window(
      path, *m, stroke_window(canvas.geometry_window(), reach), stroke.dash);
  if (pieces.empty()) return;
  std::vector<BoundsF> piece_boxes;
  for (const StrokePiece& piece : pieces) piece_boxes.push_back(device_box(piece.path.bounds, *m));
  draw_on_strips(canvas, box, reach, mask, [&](cairo_surface_t* surface, const Strip& strip) {
    // The pieces that reach the strip, as one stroke; a piece left apart keeps its dash offset.
    RasterPath joined{{}, path.bounds};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!reaches(piece_boxes[i], reach, strip.area)) continue;
      const StrokePiece& piece = pieces[i];
      if (piece.dash_offset != 0) {
        stroke_dashes(surface, strip, piece.path, piece.dash_offset);
      } else {
        joined.data.insert(joined.data.end(), piece.path.data.begin(), piece.path.data.end());
      }
    }
    if (joined.data.empty()) return;
    if (stroke.dash.empty()) return stroke_on(surface, joined, paint, stroke, *m, 0);
    stroke_dashes(surface, strip, joined, 0);
  });
}

bool fill_coverage(CoverageMask& mask, const RasterPath& path, FillRule rule,
                   const Affine& transform) {
  const auto m = device_matrix(transform);
  if (!m) return false;
  const BoundsF box = device_box(path.bounds, *m);
  if (!reaches(box, 1, mask.place().area())) return false;
  std::optional<RasterPath> cut;
  const RasterPath* drawn = &path;
  if (!within(box, 1, mask.geometry_window())) {
    cut = clip_fill_to_window(path, *m, mask.geometry_window());
    if (!cut) return false;
    drawn = &*cut;
  }
  for (const Strip& strip : mask.strips()) {
    if (reaches(box, 1, strip.area))
      fill_strip(strip, strip.surface.get(), *drawn, box, {0, 0, 0, 1}, rule, *m);
  }
  return true;
}

void draw_raster(Canvas& canvas, const PixelImage& image, const Affine& transform,
                 const CoverageMask* mask) {
  if (image.width == 0 || image.height == 0) return;
  const auto m = device_matrix(transform);
  if (!m) return;
  const DeviceWindow area = canvas.place().area();
  const BoundsF source{0, 0, static_cast<float>(image.width), static_cast<float>(image.height)};
  const BoundsF box = device_box(source, *m);
  if (!reaches(box, 1, area)) return;
  // Sampled here rather than by cairo: in double precision (cairo's fixed-point image transforms
  // lose pixels on strongly enlarged images) and from whole-raster coordinates.
  if (m->xy == 0 && m->yx == 0) {
    draw_axis_aligned(canvas, image, *m, mask);
  } else {
    draw_transformed(canvas, image, *m, mask);
  }
}

void composite_layer(Canvas& canvas, const Canvas& layer, float opacity) {
  const auto coverage =
      static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
  if (coverage == 0) return;
  canvas.begin_direct();
  layer.begin_direct();
  for (int y = 0; y < canvas.height(); ++y) {
    std::uint32_t* dst = canvas.row(y);
    const std::uint32_t* src = layer.row(y);
    for (int x = 0; x < canvas.width(); ++x) {
      if (word_alpha(src[x]) != 0) blend_over(dst[x], src[x], coverage);
    }
  }
  canvas.end_direct();
}

}  // namespace tarnwick::raster
