#pragma once
// How cairo strokes, kept in one place: the rules the sampled stroke (raster/sampled_stroke.h)
// follows so that a stroke looks the same whichever of the two draws it. cairo holds device points
// in 24.8 fixed point, draws to a tolerance of 0.1 device pixels, draws round caps and joins with
// a polygon pen whose vertex count follows from that tolerance, draws nothing with a pen too small
// for it, turns miters beyond the limit into bevels and replaces dash patterns finer than its
// tolerance by a coarser pattern covering about the same share of the line. Also the rules the
// cairo route works around when it hands a dashed path over a strip at a time (raster/canvas.h):
// the box cairo tests each dash against, and how it flattens a curve into chords.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/scene.h"

namespace tarnwick::raster {

inline constexpr double kFixedPointUnits = 256;
// A dash whose remaining length falls below this many user units has ended.
inline constexpr double kDashEndSlack = 0.5 / kFixedPointUnits;
// cairo's tolerance in device pixels: its pens and fine dash patterns follow it.
inline constexpr double kCairoTolerance = 0.1;

// A device coordinate as cairo holds it: on the grid of 1/256 pixels, halves to even. As cairo
// rounds: adding 1.5 × 2^44 leaves a double whose last bit is worth 1/256, rounded to even on a tie.
inline double on_fixed_grid(double v) {
  constexpr double kMagic = 0x1.8p44;
  if (std::fabs(v) < 0x1p43) return (v + kMagic) - kMagic;
  return std::nearbyint(v * kFixedPointUnits) / kFixedPointUnits;
}

// The largest distance from the centre of a circle of the radius mapped by the matrix's linear
// part: the major semi-axis of the ellipse it becomes.
double circle_major_axis(const cairo_matrix_t& m, double radius);

// How many vertices cairo's pen of the radius (user units) has under the matrix: enough for its
// chords to stay within the tolerance of the circle (at most 65,536).
int pen_vertices_needed(double radius, const cairo_matrix_t& m);

// Whether cairo draws a stroke of half width `radius` (user units) at all: it draws nothing whose
// pen is a quarter of its tolerance or less across, whatever the joins, caps and dashes.
bool pen_draws(double radius, const cairo_matrix_t& m);

// Whether a miter join keeps its point: a miter reaching more than `limit` half widths beyond the
// corner is drawn as a bevel. `in_dot_out` is the cosine of the angle the line turns by.
inline bool miter_within_limit(double in_dot_out, double limit) {
  return 2 <= limit * limit * (1 + in_dot_out);
}

// How far beyond its surface cairo looks at the dashes of a stroke that reaches out of it, per
// device axis: the surface's box grown by these margins (on the fixed-point grid) is the box each
// dash of a path not made only of horizontal and vertical lines is tested against. It bounds the
// ink: half the width mapped onto the axis, more for square caps and miter joins.
struct AxisMargins {
  double x = 0, y = 0;
};
AxisMargins cairo_dash_test_margins(double width, LineCap cap, LineJoin join, double miter_limit,
                                    const cairo_matrix_t& m);

// A cubic as cairo flattens it: its four knots in device fixed point (1/256 pixel units).
struct FixedCubic {
  std::int64_t x[4] = {}, y[4] = {};
};

// Whether cairo draws the cubic as the one chord from its first knot to its last: both inner
// knots lie within the tolerance of that chord.
bool cairo_draws_chord(const FixedCubic& cubic);

// The halves cairo splits a cubic that is not flat enough into, its midpoints rounded down on
// the fixed-point grid as cairo rounds them.
struct CubicHalves {
  FixedCubic first, second;
};
CubicHalves cairo_halves(const FixedCubic& cubic);

// A dash pattern as cairo steps along it: entries alternately on and off, in user units, and the
// distance into the pattern where every contour starts.
struct DashPattern {
  std::vector<double> dashes;
  double offset = 0;
};

// How far a dash array runs before it repeats, in user units: cairo walks an odd count twice, the
// second time with on and off swapped.
double dash_period(const std::vector<double>& dash);

// The pattern cairo draws for a dash array (starting at offset 0) under the matrix: the array as
// given, or, when its period is shorter than the tolerance, cairo's replacement, a pattern of two
// entries a tolerance long that covers about the same share of the line, the caps counted.
DashPattern drawn_dash_pattern(const std::vector<double>& dash, double width, LineCap cap,
                               const cairo_matrix_t& m);

// A direction as cairo compares them: by angle, a half turn apart broken by sign.
struct Slope {
  double dx = 0, dy = 0;
};
int compare_slopes(const Slope& a, const Slope& b);

// cairo's pen: the polygon it draws round caps and joins with, vertices on the circle of the half
// width in user space, mapped to device space and rounded to the fixed-point grid, in the order
// that keeps its turning direction in device space whatever the matrix reflects.
class StrokePen {
 public:
  StrokePen() = default;
  StrokePen(double radius, const cairo_matrix_t& m);

  int size() const { return static_cast<int>(vertices_.size()); }
  // Vertex i's offset from the pen's centre, in device pixels.
  double x(int i) const { return vertices_[static_cast<std::size_t>(i)].x; }
  double y(int i) const { return vertices_[static_cast<std::size_t>(i)].y; }

  // The vertices of the fan cairo draws from a face of direction `in` to one of direction `out`:
  // from `first`, stepping by `step` (+1 or -1, wrapping round), up to but not including `stop`.
  // Joins and caps on the clockwise side of a turn take the clockwise search, the others the
  // counter-clockwise one, as each of cairo's strokers does.
  struct Fan {
    int first = 0, stop = 0, step = 1;
  };
  Fan clockwise_fan(const Slope& in, const Slope& out) const;
  Fan counter_clockwise_fan(const Slope& in, const Slope& out) const;

 private:
  struct Vertex {
    double x = 0, y = 0;
    Slope before, after;  // the pen's edges into and out of the vertex
  };
  template <class Up>
  int bisect(int lo, int hi, Up&& up) const;
  std::vector<Vertex> vertices_;
};

}  // namespace tarnwick::raster
