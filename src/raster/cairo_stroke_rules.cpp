#include "raster/cairo_stroke_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick::raster {

namespace {

// A pen wider than cairo could draw keeps this many vertices: its chords still lie within a
// hundredth of a pixel of the circle up to a radius of ten million pixels.
constexpr int kMaxPenVertices = 1 << 16;

// cairo takes a matrix whose determinant is ±1 within this, and which keeps the axes, as one that
// does not scale.
constexpr double kScalingEpsilon = 1 / kFixedPointUnits;

bool has_unity_scale(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.yx * m.xy;
  if (!(std::fabs(det * det - 1.0) < kScalingEpsilon)) return false;
  return (std::fabs(m.xy) < kScalingEpsilon && std::fabs(m.yx) < kScalingEpsilon) ||
         (std::fabs(m.xx) < kScalingEpsilon && std::fabs(m.yy) < kScalingEpsilon);
}

// What cairo estimates a pattern covers of the line, in user units per period: the dashes and
// the part of each gap the caps on either side fill, a round cap counted at this share of its
// square.
constexpr double kRoundCapShare = 9 * std::numbers::pi / 32;

double cap_share(LineCap cap) {
  switch (cap) {
    case LineCap::Round: return kRoundCapShare;
    case LineCap::Square: return 1;
    case LineCap::Butt: break;
  }
  return 0;
}

double dash_stroked(const std::vector<double>& dash, double width, LineCap cap) {
  const double share = cap_share(cap);
  double stroked = 0;
  if (dash.size() % 2) {
    for (const double d : dash) stroked += d + share * std::min(d, width);
  } else {
    for (std::size_t i = 0; i + 1 < dash.size(); i += 2)
      stroked += dash[i] + share * std::min(dash[i + 1], width);
  }
  return stroked;
}

}  // namespace

double dash_period(const std::vector<double>& dash) {
  double period = 0;
  for (const double d : dash) period += d;
  return dash.size() % 2 ? 2 * period : period;
}

double circle_major_axis(const cairo_matrix_t& m, double radius) {
  if (has_unity_scale(m)) return radius;
  const double i = m.xx * m.xx + m.yx * m.yx, j = m.xy * m.xy + m.yy * m.yy;
  const double f = 0.5 * (i + j), g = 0.5 * (i - j), h = m.xx * m.xy + m.yx * m.yy;
  return radius * std::sqrt(f + std::hypot(g, h));
}

AxisMargins cairo_dash_test_margins(double width, LineCap cap, LineJoin join, double miter_limit,
                                    const cairo_matrix_t& m) {
  double expansion = cap == LineCap::Square ? std::numbers::sqrt2 / 2 : 0.5;
  if (join == LineJoin::Miter) expansion = std::max(expansion, std::numbers::sqrt2 * miter_limit);
  expansion *= width;
  if (has_unity_scale(m)) return {on_fixed_grid(expansion), on_fixed_grid(expansion)};
  return {on_fixed_grid(expansion * std::hypot(m.xx, m.xy)),
          on_fixed_grid(expansion * std::hypot(m.yy, m.yx))};
}

bool cairo_draws_chord(const FixedCubic& k) {
  const auto units = [](std::int64_t v) { return static_cast<double>(v) / kFixedPointUnits; };
  double bx = units(k.x[1] - k.x[0]), by = units(k.y[1] - k.y[0]);
  double cx = units(k.x[2] - k.x[0]), cy = units(k.y[2] - k.y[0]);
  if (k.x[0] != k.x[3] || k.y[0] != k.y[3]) {
    // Each inner knot's distance from the chord, measured to the chord's nearer end beyond it.
    const double dx = units(k.x[3] - k.x[0]), dy = units(k.y[3] - k.y[0]);
    const double v = dx * dx + dy * dy;
    const auto to_chord = [&](double& px, double& py) {
      const double u = px * dx + py * dy;
      if (u <= 0) return;
      if (u >= v) {
        px -= dx;
        py -= dy;
      } else {
        px -= u / v * dx;
        py -= u / v * dy;
      }
    };
    to_chord(bx, by);
    to_chord(cx, cy);
  }
  return std::max(bx * bx + by * by, cx * cx + cy * cy) < kCairoTolerance * kCairoTolerance;
}

CubicHalves cairo_halves(const FixedCubic& k) {
  const auto half = [](std::int64_t a, std::int64_t b) { return a + ((b - a) >> 1); };
  CubicHalves out;
  for (const bool along_x : {true, false}) {
    const std::int64_t* v = along_x ? k.x : k.y;
    const std::int64_t ab = half(v[0], v[1]), bc = half(v[1], v[2]), cd = half(v[2], v[3]);
    const std::int64_t abbc = half(ab, bc), bccd = half(bc, cd), middle = half(abbc, bccd);
    std::int64_t* first = along_x ? out.first.x : out.first.y;
    std::int64_t* second = along_x ? out.second.x : out.second.y;
    first[0] = v[0], first[1] = ab, first[2] = abbc, first[3] = middle;
    second[0] = middle, second[1] = bccd, second[2] = cd, second[3] = v[3];
  }
  return out;
}

int pen_vertices_needed(double radius, const cairo_matrix_t& m) {
  const double major_axis = circle_major_axis(m, radius);
  if (kCairoTolerance >= 4 * major_axis) return 1;
  if (kCairoTolerance >= major_axis) return 4;
  const double divisor = std::acos(1 - kCairoTolerance / major_axis);
  const double needed = 2 * std::numbers::pi / divisor;
  if (!(needed < kMaxPenVertices)) return kMaxPenVertices;
  int count = static_cast<int>(std::ceil(needed));
  if (count % 2) ++count;
  return std::max(count, 4);
}

bool pen_draws(double radius, const cairo_matrix_t& m) {
  return kCairoTolerance < 4 * circle_major_axis(m, radius);
}

DashPattern drawn_dash_pattern(const std::vector<double>& dash, double width, LineCap cap,
                               const cairo_matrix_t& m) {
  if (dash.empty()) return {};
  const double period = dash_period(dash);
  if (!(circle_major_axis(m, period) < kCairoTolerance)) return {dash, 0};
  // The replacement starts on, as the given pattern does at offset 0.
  const double coverage = std::min(dash_stroked(dash, width, cap) / period, 1.0);
  const double length = kCairoTolerance / circle_major_axis(m, 1.0);
  double on = length * coverage;
  if (cap == LineCap::Round) {
    on = std::max(length * (coverage - kRoundCapShare) / (1 - kRoundCapShare),
                  length * coverage - kRoundCapShare * width);
  } else if (cap == LineCap::Square) {
    on = std::max(0.0, length * coverage - width);
  }
  return {{on, length - on}, 0};
}

int compare_slopes(const Slope& a, const Slope& b) {
  const double ady_bdx = a.dy * b.dx, bdy_adx = b.dy * a.dx;
  if (ady_bdx != bdy_adx) return ady_bdx < bdy_adx ? -1 : 1;
  const bool a_zero = a.dx == 0 && a.dy == 0, b_zero = b.dx == 0 && b.dy == 0;
  if (a_zero && b_zero) return 0;
  if (a_zero) return 1;
  if (b_zero) return -1;
  // Equal, or a half turn apart: then the one pointing right (or down) is the smaller.
  if ((a.dx < 0) != (b.dx < 0) || (a.dy < 0) != (b.dy < 0)) {
    return a.dx > 0 || (a.dx == 0 && a.dy > 0) ? -1 : 1;
  }
  return 0;
}

StrokePen::StrokePen(double radius, const cairo_matrix_t& m) {
  const int count = pen_vertices_needed(radius, m);
  const bool reflects = m.xx * m.yy - m.yx * m.xy < 0;
  vertices_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    double theta = 2 * std::numbers::pi * i / count;
    if (reflects) theta = -theta;
    double dx = radius * std::cos(theta), dy = radius * std::sin(theta);
    cairo_matrix_transform_distance(&m, &dx, &dy);
    vertices_[static_cast<std::size_t>(i)].x = on_fixed_grid(dx);
    vertices_[static_cast<std::size_t>(i)].y = on_fixed_grid(dy);
  }
  for (int i = 0; i < count; ++i) {
    Vertex& v = vertices_[static_cast<std::size_t>(i)];
    const Vertex& prev = vertices_[static_cast<std::size_t>((i + count - 1) % count)];
    const Vertex& next = vertices_[static_cast<std::size_t>((i + 1) % count)];
    v.before = {v.x - prev.x, v.y - prev.y};
    v.after = {next.x - v.x, next.y - v.y};
  }
}

// The two searches are cairo's, step for step: which vertex starts and which ends a fan decides
// whether a vertex just beyond a face is drawn, and so the weight of small dots. Each bisects the
// pen twice, over the vertices [lo, hi) (wrapping round), moving up while `up` holds.
template <class Up>
int StrokePen::bisect(int lo, int hi, Up&& up) const {
  const int n = size();
  int i = (lo + hi) >> 1;
  do {
    if (up(i >= n ? i - n : i)) {
      lo = i;
    } else {
      hi = i;
    }
    i = (lo + hi) >> 1;
  } while (hi - lo > 1);
  return i >= n ? i - n : i;
}

StrokePen::Fan StrokePen::clockwise_fan(const Slope& in, const Slope& out) const {
  const int n = size();
  const auto at = [&](int i) -> const Vertex& { return vertices_[static_cast<std::size_t>(i)]; };
  int i = bisect(0, n, [&](int j) { return compare_slopes(at(j).before, in) < 0; });
  if (compare_slopes(at(i).before, in) < 0 && ++i == n) i = 0;
  Fan fan{i, i, 1};
  if (compare_slopes(out, at(i).after) >= 0) {
    fan.stop = bisect(i, i + n, [&](int j) { return compare_slopes(at(j).before, out) <= 0; });
  }
  return fan;
}

StrokePen::Fan StrokePen::counter_clockwise_fan(const Slope& in, const Slope& out) const {
  const int n = size();
  const auto at = [&](int i) -> const Vertex& { return vertices_[static_cast<std::size_t>(i)]; };
  int i = bisect(0, n, [&](int j) { return compare_slopes(in, at(j).after) < 0; });
  if (compare_slopes(in, at(i).after) < 0 && ++i == n) i = 0;
  Fan fan{i, i, -1};
  if (compare_slopes(at(i).before, out) <= 0) {
    fan.stop = bisect(i, i + n, [&](int j) { return compare_slopes(out, at(j).after) <= 0; });
  }
  return fan;
}

}  // namespace tarnwick::raster
