#include "raster/sampled_stroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "common/avx2_clones.h"
#include "core/drawable.h"
#include "raster/coverage_samples.h"
#include "raster/pixel_ops.h"

namespace tarnwick::raster {

namespace {

// Rows of sample masks kept at one time.
constexpr int kChunkRows = 32;

// Whether the linear part is a uniform scale with a rotation or a reflection: the pen stays a
// circle in device space.
bool keeps_circles_round(const cairo_matrix_t& m) {
  const bool rotation = m.xx == m.yy && m.yx == -m.xy;
  const bool reflection = m.xx == -m.yy && m.yx == m.xy;
  return (rotation || reflection) && (m.xx != 0 || m.yx != 0);
}

void index_runs(SampledStroke& stroke, double reach) {
  constexpr DeviceWindow kEmpty{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // Samples lie within half a pixel of their pixel's centre; one more pixel spares any doubt.
  const double grow = reach + 1.5;
  stroke.box = kEmpty;
  for (std::size_t first = 0; first < stroke.stamps.size();
       first += SampledStroke::kStampsPerRun) {
    const std::size_t last =
        std::min(stroke.stamps.size(), first + SampledStroke::kStampsPerRun);
    DeviceWindow box = kEmpty;
    for (std::size_t i = first; i < last; ++i) {
      const StrokeStamp& s = stroke.stamps[i];
      box.left = std::min({box.left, s.ax, s.bx});
      box.right = std::max({box.right, s.ax, s.bx});
      box.top = std::min({box.top, s.ay, s.by});
      box.bottom = std::max({box.bottom, s.ay, s.by});
    }
    box = {box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
    stroke.run_boxes.push_back(box);
    stroke.box = {std::min(stroke.box.left, box.left), std::min(stroke.box.top, box.top),
                  std::max(stroke.box.right, box.right),
                  std::max(stroke.box.bottom, box.bottom)};
  }
}

bool boxes_meet(const DeviceWindow& a, const DeviceWindow& b) {
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

// The sample masks of a block of canvas rows, with the columns each row has touched.
class MaskRows {
 public:
  explicit MaskRows(int width)
      : width_(width), bits_(static_cast<std::size_t>(width) * kChunkRows), spans_(kChunkRows) {}

  // Starts on `rows` rows whose first is device row `device_top`; every mask is empty.
  void start(std::int64_t device_left, std::int64_t device_top, int rows) {
    device_left_ = device_left;
    device_top_ = device_top;
    rows_ = rows;
  }
  int width() const { return width_; }
  int rows() const { return rows_; }
  std::int64_t device_left() const { return device_left_; }
  std::int64_t device_top() const { return device_top_; }
  SampleMask* row(int r) { return bits_.data() + static_cast<std::size_t>(r) * width_; }
  void touch(int r, int begin, int end) {
    Span& span = spans_[static_cast<std::size_t>(r)];
    span.begin = std::min(span.begin, begin);
    span.end = std::max(span.end, end);
  }
  // Hands each touched mask to paint(row, column, mask) and empties it.
  template <class Paint>
  void drain(Paint&& paint) {
    for (int r = 0; r < rows_; ++r) {
      Span& span = spans_[static_cast<std::size_t>(r)];
      SampleMask* masks = row(r);
      for (int x = span.begin; x < span.end; ++x) {
        if (masks[x] == 0) continue;
        paint(r, x, masks[x]);
        masks[x] = 0;
      }
      span = Span{};
    }
  }

 private:
  struct Span {
    int begin = INT32_MAX, end = 0;
  };
  int width_;
  std::vector<SampleMask> bits_;
  std::vector<Span> spans_;
  std::int64_t device_left_ = 0, device_top_ = 0;
  int rows_ = 0;
};

// One bit per byte of 0 or 1, byte j giving bit j. Multiplying eight such bytes by
// 0x0102040810204080 sends byte i to bit 56 + i, every other product above bit 63 or below 56
// and none of them at one place.
SampleMask pack_bits(const std::array<std::uint8_t, kPixelSamples>& bytes) {
  SampleMask bits = 0;
  for (std::size_t k = 0; k < kPixelSamples / 8; ++k) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + 8 * k, 8);
    bits |= ((word * 0x0102040810204080ull) >> 56) << (8 * k);
  }
  return bits;
}

// One end of a stamp as end_samples sees it. Beyond the end a stamp is either a half disc (a round
// cap, or a round join), or its band running on until `reach` (0 for a flat end, the radius for a
// square one, without end for a miter or bevel join). A join keeps only the samples beyond the end
// that lie behind the next segment's start, (p − end) · next ≤ 0, and a miter or a bevel those
// with low ≤ (p − end) · w ≤ high as well (w the next segment's normal or the bisector of the
// two). Each such product is a value at the pixel's centre plus the sample's offset times w.
struct EndShape {
  bool round = false;
  float reach = 0;
  float cut = -INFINITY, cut_x = 0, cut_y = 0;
  float slab = 0, slab_x = 0, slab_y = 0, low = -INFINITY, high = INFINITY;
};

// The samples of a pixel inside a stamp near a round end or a join, in a frame with that end at
// u = 0 and the stamp running towards positive u: `u0` and `cv` are the pixel centre's distance
// along and across, `along` the unit vector of positive u and `normal` that of positive v. The
// far end lies at `length`.
TARNWICK_AVX2_CLONES
SampleMask end_samples(float u0, float cv, float along_x, float along_y, float normal_x,
                       float normal_y, float radius_squared, float length, const EndShape& near,
                       const EndShape& far) {
  const float near_round = near.round ? 1.0f : 0.0f, far_round = far.round ? 1.0f : 0.0f;
  const float near_limit = near.round ? -INFINITY : -near.reach;
  const float far_limit = far.round ? INFINITY : length + far.reach;
  alignas(64) std::array<std::uint8_t, kPixelSamples> inside;
  for (std::size_t j = 0; j < kPixelSamples; ++j) {
    const float sx = kSampleX[j], sy = kSampleY[j];
    const float u = u0 + (sx * along_x + sy * along_y);
    const float v = cv + (sx * normal_x + sy * normal_y);
    const float beyond =
        near_round * std::max(-u, 0.0f) + far_round * std::max(u - length, 0.0f);
    const float near_cut = near.cut + (sx * near.cut_x + sy * near.cut_y);
    const float far_cut = far.cut + (sx * far.cut_x + sy * far.cut_y);
    const float near_slab = near.slab + (sx * near.slab_x + sy * near.slab_y);
    const float far_slab = far.slab + (sx * far.slab_x + sy * far.slab_y);
    const bool near_kept = (u >= 0) | ((near_cut <= 0) & (near_slab >= near.low) &
                                       (near_slab <= near.high));
    const bool far_kept =
        (u <= length) | ((far_cut <= 0) & (far_slab >= far.low) & (far_slab <= far.high));
    inside[j] = (beyond * beyond + v * v <= radius_squared) & (u >= near_limit) &
                (u <= far_limit) & near_kept & far_kept;
  }
  return pack_bits(inside);
}

// The join a stamp makes at its end b: besides keeping behind the next segment's start, a miter
// keeps inside the next segment's band (across its normal), a bevel on b's side of the chord
// between the two outer corners (across the bisector of the pie, at radius × cos(half the turn)).
// The miter limit turns a miter too long into a bevel, as for cairo.
struct JoinShape {
  LineJoin kind = LineJoin::Round;
  double slab_x = 0, slab_y = 0;
  float low = -INFINITY, high = INFINITY;
  double reach = 0;  // how far beyond b along the segment it can reach: a miter's tip
};

JoinShape join_at_end(const StrokeStamp& s, double ux, double uy, const SampledStroke& stroke) {
  JoinShape join;
  join.kind = stroke.join;
  join.reach = stroke.radius;
  if (s.end != StrokeEnd::Join || join.kind == LineJoin::Round) return join;
  const double turn = ux * s.jx + uy * s.jy;  // the cosine of the angle the line turns by
  const double limit = stroke.miter_limit;
  if (join.kind == LineJoin::Miter && 2 <= limit * limit * (1 + turn)) {
    join.slab_x = -s.jy;
    join.slab_y = s.jx;
    join.low = static_cast<float>(-stroke.radius);
    join.high = static_cast<float>(stroke.radius);
    join.reach = limit * stroke.radius;
    return join;
  }
  join.kind = LineJoin::Bevel;
  const double bx = ux - s.jx, by = uy - s.jy, norm = std::sqrt(bx * bx + by * by);
  if (norm > 0) {
    join.slab_x = bx / norm;
    join.slab_y = by / norm;
    join.high = static_cast<float>(stroke.radius * std::sqrt(std::max(0.0, (1 + turn) / 2)));
  }
  return join;
}

// Adds the samples one stamp covers to the rows' masks.
//
// In the stamp's frame a pixel centre lies at cu along the segment from a and cv across it. Away
// from the ends the stamp is a band |v| ≤ radius, whose samples come from the half-plane table;
// a flat or square end adds one more half plane, and only pixels near a round cap or a join test
// their samples one by one.
void add_stamp(MaskRows& rows, const StrokeStamp& s, const SampledStroke& stroke,
               const HalfPlaneMasks& planes) {
  const double radius = stroke.radius;
  const double dx = s.bx - s.ax, dy = s.by - s.ay;
  const double length = std::sqrt(dx * dx + dy * dy);
  // The direction in full precision: pixels far from a (along a long segment) are placed across
  // it by the direction times their distance from a.
  const double ux = length > 0 ? dx / length : s.ux, uy = length > 0 ? dy / length : s.uy;
  // Ends whose samples are tested one by one: round caps and joins.
  const bool start_sampled = s.start == StrokeEnd::Round;
  const bool end_sampled = s.end == StrokeEnd::Round || s.end == StrokeEnd::Join;
  const JoinShape join = join_at_end(s, ux, uy, stroke);
  // An end at (px, py) as the per-sample test takes it, for a pixel centred at (cx, cy).
  const auto end_shape = [&](StrokeEnd kind, double px, double py, double cx, double cy) {
    EndShape shape;
    shape.round =
        kind == StrokeEnd::Round || (kind == StrokeEnd::Join && join.kind == LineJoin::Round);
    shape.reach = kind == StrokeEnd::Square ? static_cast<float>(radius)
                  : kind == StrokeEnd::Join ? INFINITY
                                            : 0.0f;
    if (kind != StrokeEnd::Join) return shape;
    const double ex = cx - px, ey = cy - py;
    shape.cut = static_cast<float>(ex * s.jx + ey * s.jy);
    shape.cut_x = s.jx;
    shape.cut_y = s.jy;
    if (join.kind != LineJoin::Round) {
      shape.slab = static_cast<float>(ex * join.slab_x + ey * join.slab_y);
      shape.slab_x = static_cast<float>(join.slab_x);
      shape.slab_y = static_cast<float>(join.slab_y);
      shape.low = join.low;
      shape.high = join.high;
    }
    return shape;
  };
  const double lo_u = s.start == StrokeEnd::Flat ? 0 : -radius;
  const double hi_u = length + (s.end == StrokeEnd::Flat    ? 0
                                : s.end == StrokeEnd::Join ? join.reach
                                                           : radius);
  if (!(lo_u < hi_u)) return;
  // A sample lies at most this far from its pixel's centre along any direction of the stamp.
  const double spread = 0.5 * (std::fabs(ux) + std::fabs(uy));
  const double across = radius * std::fabs(ux), sideways = radius * std::fabs(uy);
  // Rows of the shape's box: its centre line from lo_u to hi_u, widened by the radius.
  const double y0 = s.ay + lo_u * uy, y1 = s.ay + hi_u * uy;
  const std::int64_t top = rows.device_top();
  const int first_row = static_cast<int>(
      std::clamp<double>(std::floor(std::min(y0, y1) - across) - top, 0, rows.rows()));
  const int last_row = static_cast<int>(
      std::clamp<double>(std::ceil(std::max(y0, y1) + across) - top, 0, rows.rows()));
  if (first_row >= last_row) return;

  const auto r2 = static_cast<float>(radius * radius);
  const HalfPlaneMasks::Row band = planes.row(s.normal_angle);
  const HalfPlaneMasks::Row along = planes.row(
      (s.normal_angle + HalfPlaneMasks::kAngles * 3 / 4) % HalfPlaneMasks::kAngles);
  const double outside = radius + spread, inside = radius - spread;
  const auto fl = static_cast<float>(length);
  const double inverse_uy = uy != 0 ? 1 / uy : 0;
  const double left = static_cast<double>(rows.device_left());
  for (int r = first_row; r < last_row; ++r) {
    const double row_top = static_cast<double>(top + r);
    // Where the centre line lies within reach of this row, and so the columns to visit.
    double u_begin = lo_u, u_end = hi_u;
    if (uy != 0) {
      const double ua = (row_top - across - s.ay) * inverse_uy;
      const double ub = (row_top + 1 + across - s.ay) * inverse_uy;
      u_begin = std::max(u_begin, std::min(ua, ub));
      u_end = std::min(u_end, std::max(ua, ub));
      if (u_begin > u_end) continue;
    } else if (s.ay + across < row_top || s.ay - across > row_top + 1) {
      continue;
    }
    const double xa = s.ax + u_begin * ux - left, xb = s.ax + u_end * ux - left;
    // Clamped first, so that truncating rounds down; the column after the last may be visited.
    const int begin =
        static_cast<int>(std::clamp<double>(std::min(xa, xb) - sideways, 0, rows.width()));
    const int end = std::min(
        rows.width(),
        static_cast<int>(std::clamp<double>(std::max(xa, xb) + sideways, 0, rows.width())) + 1);
    if (begin >= end) continue;
    rows.touch(r, begin, end);
    SampleMask* masks = rows.row(r);
    const double dv = row_top + 0.5 - s.ay;
    const auto frame = [&](int x, double& cu, double& cv) {
      const double du = left + x + 0.5 - s.ax;
      cu = du * ux + dv * uy;
      cv = dv * ux - du * uy;
    };
    // cu is linear along the row: a row whose first and last pixel keep clear of both ends has
    // no end to look at.
    double cu_first, cu_last, cv_unused;
    frame(begin, cu_first, cv_unused);
    frame(end - 1, cu_last, cv_unused);
    if (std::min(cu_first, cu_last) >= spread && std::max(cu_first, cu_last) <= length - spread) {
      for (int x = begin; x < end; ++x) {
        SampleMask& mask = masks[x];
        if (mask == kAllSamples) continue;
        const double cv = dv * ux - (left + x + 0.5 - s.ax) * uy;
        const double distance = std::fabs(cv);
        if (distance >= outside) continue;
        mask |= distance <= inside ? kAllSamples
                                   : band.below(static_cast<float>(radius - cv)) &
                                         ~band.below(static_cast<float>(-radius - cv));
      }
      continue;
    }
    for (int x = begin; x < end; ++x) {
      SampleMask& mask = masks[x];
      if (mask == kAllSamples) continue;
      double cu, cv;
      frame(x, cu, cv);
      if (std::fabs(cv) >= outside || cu <= lo_u - spread || cu >= hi_u + spread) continue;
      const bool near_start = cu < spread, near_end = cu > length - spread;
      if ((near_start && start_sampled) || (near_end && end_sampled)) {
        const double centre_x = left + x + 0.5, centre_y = row_top + 0.5;
        const EndShape start = end_shape(s.start, s.ax, s.ay, centre_x, centre_y);
        const EndShape end = end_shape(s.end, s.bx, s.by, centre_x, centre_y);
        mask |= near_start && start_sampled
                    ? end_samples(static_cast<float>(cu), static_cast<float>(cv), s.ux, s.uy,
                                  -s.uy, s.ux, r2, fl, start, end)
                    : end_samples(static_cast<float>(length - cu), static_cast<float>(cv),
                                  -s.ux, -s.uy, -s.uy, s.ux, r2, fl, end, start);
        continue;
      }
      SampleMask add = std::fabs(cv) <= inside
                           ? kAllSamples
                           : band.below(static_cast<float>(radius - cv)) &
                                 ~band.below(static_cast<float>(-radius - cv));
      if (near_start) add &= ~along.below(static_cast<float>(lo_u - cu));
      if (near_end) add &= along.below(static_cast<float>(hi_u - cu));
      mask |= add;
    }
  }
}

}  // namespace

bool sampled_stroke_applies(const Path& elements, const RasterStroke& stroke,
                            const cairo_matrix_t& matrix) {
  if (!stroke_width_paints(stroke.width) || !keeps_circles_round(matrix)) return false;
  const double reach = stroke_reach(stroke) * std::hypot(matrix.xx, matrix.yx);
  const bool wide = reach > kGeometryWindowMargin;
  if (!wide && elements.size() < kSampledStrokeMinimum) return false;
  std::size_t segments = 0;
  for (const PathElement& element : elements) {
    switch (element.verb) {
      case PathVerb::QuadTo:
      case PathVerb::CurveTo: return false;
      case PathVerb::LineTo:
      case PathVerb::Close: ++segments; break;
      case PathVerb::MoveTo: break;
    }
  }
  return wide || segments >= kSampledStrokeMinimum;
}

std::optional<SampledStroke> prepare_sampled_stroke(const Path& elements,
                                                     const RasterStroke& stroke,
                                                     const Affine& transform, PixelSize raster) {
  const auto matrix = device_matrix(transform);
  if (!matrix || !sampled_stroke_applies(elements, stroke, *matrix)) return std::nullopt;
  SampledStroke sampled;
  sampled.matrix = *matrix;
  const double scale = std::hypot(matrix->xx, matrix->yx);
  sampled.radius = 0.5 * static_cast<double>(stroke.width) * scale;
  sampled.join = stroke.join;
  sampled.miter_limit = stroke.miter_limit;
  // cairo draws no stroke whose pen (the circle of half its width) is a quarter of its tolerance
  // or less across: that pen is a single point to it.
  if (kCairoTolerance >= 4 * sampled.radius) return sampled;
  // Only what can reach the raster is stamped: stretches further out are cut away (a fine dash
  // pattern along a line millions of pixels long would otherwise be stamped to the end).
  const double reach = stroke_reach(stroke) * scale;
  const double margin = kGeometryWindowMargin + reach;
  const DeviceWindow window{-margin, -margin, raster.width + margin, raster.height + margin};
  RasterStroke stamped = stroke;
  if (const auto share = fine_dash_share(stroke, scale)) {
    stamped.dash.clear();
    sampled.coverage_share = *share;
  }
  auto stamps = stroke_stamps(elements, stamped, *matrix, window);
  if (!stamps) return sampled;
  sampled.stamps = std::move(*stamps);
  index_runs(sampled, reach);
  return sampled;
}

bool sampled_for(const SampledStroke& stroke, const Affine& transform) {
  const auto m = device_matrix(transform);
  const cairo_matrix_t& s = stroke.matrix;
  return m && m->xx == s.xx && m->yx == s.yx && m->xy == s.xy && m->yy == s.yy &&
         m->x0 == s.x0 && m->y0 == s.y0;
}

void draw_sampled_stroke(Canvas& canvas, const SampledStroke& stroke, const Paint& paint,
                         const CoverageMask* mask) {
  if (stroke.stamps.empty() || canvas.width() <= 0) return;
  const DeviceWindow area = canvas.place().area();
  if (!boxes_meet(stroke.box, area)) return;
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  const std::uint32_t color =
      premultiplied_word(byte(paint.r), byte(paint.g), byte(paint.b), byte(paint.a));
  const auto share = static_cast<std::uint32_t>(std::lround(stroke.coverage_share * 255));
  const HalfPlaneMasks& planes = HalfPlaneMasks::get();
  canvas.begin_direct();
  if (mask) mask->begin_direct();
  MaskRows rows(canvas.width());
  for (int first = 0; first < canvas.height(); first += kChunkRows) {
    const int count = std::min(kChunkRows, canvas.height() - first);
    const DeviceWindow chunk{area.left, area.top + first, area.right, area.top + first + count};
    if (!boxes_meet(stroke.box, chunk)) continue;
    rows.start(canvas.origin_x(), canvas.origin_y() + first, count);
    for (std::size_t run = 0; run < stroke.run_boxes.size(); ++run) {
      if (!boxes_meet(stroke.run_boxes[run], chunk)) continue;
      const std::size_t end =
          std::min(stroke.stamps.size(), (run + 1) * SampledStroke::kStampsPerRun);
      for (std::size_t i = run * SampledStroke::kStampsPerRun; i < end; ++i)
        add_stamp(rows, stroke.stamps[i], stroke, planes);
    }
    rows.drain([&](int r, int x, SampleMask samples) {
      std::uint32_t coverage = mask_coverage(samples);
      if (share < 255) coverage = mul255(coverage, share);
      if (mask) coverage = mul255(coverage, mask->row(first + r)[x]);
      if (coverage != 0) blend_over(canvas.row(first + r)[x], color, coverage);
    });
  }
  canvas.end_direct();
}

}  // namespace tarnwick::raster
