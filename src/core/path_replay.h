#pragma once
// Paths as the back ends draw them. Scene coordinates are 64-bit; the rasteriser and the PDF
// writer both draw with 32-bit floats, and both build their paths by one set of clean-up rules,
// whether the path is a scene path replayed here or a glyph outline drawn through a pen:
// - a move directly after a move replaces it;
// - a segment with no open contour opens one at the current point: the origin at the start, the
//   closed contour's first point after a close;
// - a close directly after a close, or before anything, is dropped.

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "core/geometry.h"

namespace tarnwick {

// The one rounding of a scene coordinate to the 32-bit float the back ends draw with.
//
// The language makes a conversion to float round, and on the processors we build for float
// arithmetic keeps no excess precision (SSE on x86-64, the FP unit on aarch64; the assertion
// stops a build for one that does, such as x87). Fused multiply-adds are off for the whole
// build, so no product is contracted across it either. But an optimiser can still lose the
// rounding by mistake: GCC 12's vectoriser packs two such roundings that are widened back to 64
// bits (as every point handed to cairo is) into a packed narrowing and widening, then folds that
// pair away, so that the raster drew unrounded points. So the rounded value passes through an
// empty assembly statement: the compiler has to produce it as a float in a register and cannot
// tell what comes out, and nothing can fold it. Elsewhere a volatile store does the same, at the
// cost of a round trip through memory.
static_assert(FLT_EVAL_METHOD == 0, "32-bit float arithmetic must round to 32 bits");
inline float to_f32(double v) {
  float rounded = static_cast<float>(v);
#if defined(__GNUC__) && defined(__x86_64__)
  asm("" : "+x"(rounded));
#elif defined(__GNUC__) && defined(__aarch64__)
  asm("" : "+w"(rounded));
#else
  volatile float stored = rounded;
  rounded = stored;
#endif
  return rounded;
}

struct PointF {
  float x = 0;
  float y = 0;
  bool operator==(const PointF&) const = default;
};

inline Point to_f64(PointF p) { return {p.x, p.y}; }

// The control point next to `end` of the cubic that traces the same curve as a quadratic with
// control point `control`: two thirds of the way from the end towards it.
inline Point raised_control(Point end, Point control) {
  return {end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y)};
}

// Where a path under construction stands under the clean-up rules: the verb it last took, whether
// a contour is open, the contour's first point and the current point. Builders ask it what each
// verb does before they store it.
template <class P>
class ContourRules {
 public:
  // Takes a move; true when it replaces the point of the move just before it.
  bool move_replaces(P at) {
    const bool replaces = last_ == Last::Move;
    start_contour(at);
    return replaces;
  }
  // Before a segment a contour must be open; when none is, open_contour opens one at the current
  // point and returns that point, a move to store.
  bool contour_open() const { return open_; }
  P open_contour() {
    start_contour(current_);
    return current_;
  }
  void segment_to(P end) {
    last_ = Last::Segment;
    current_ = end;
  }
  // Takes a close; false when it is dropped.
  bool close() {
    if (last_ == Last::Nothing || last_ == Last::Close) return false;
    last_ = Last::Close;
    open_ = false;
    current_ = start_;
    return true;
  }
  P current() const { return current_; }

 private:
  enum class Last : std::uint8_t { Nothing, Move, Segment, Close };
  void start_contour(P at) {
    last_ = Last::Move;
    open_ = true;
    start_ = current_ = at;
  }

  Last last_ = Last::Nothing;
  bool open_ = false;
  P start_{};
  P current_{};
};

// A pen (move_to, line_to, quad_to, cubic_to, close on 32-bit floats) that builds a path by the
// clean-up rules into `Storage`, which derives from it and stores what it is handed:
//   append_move(PointF), replace_move(PointF), append_line(PointF),
//   append_cubic(Point c1, Point c2, PointF end), append_close().
// Quadratics reach the storage as the cubic tracing the same curve; the control points of that
// cubic are handed over unrounded (a storage keeps them in 64 bits or rounds them with to_f32).
template <class Storage>
class PathNormalizer {
 public:
  void move_to(float x, float y) {
    const PointF at{x, y};
    if (rules_.move_replaces(at)) {
      storage().replace_move(at);
    } else {
      storage().append_move(at);
      ++points_;
    }
  }
  void line_to(float x, float y) {
    open_contour();
    const PointF end{x, y};
    storage().append_line(end);
    segment_to(end, 1);
  }
  void quad_to(float cx, float cy, float x, float y) {
    open_contour();
    const Point from = to_f64(rules_.current()), control{cx, cy};
    const PointF end{x, y};
    storage().append_cubic(raised_control(from, control), raised_control(to_f64(end), control),
                           end);
    segment_to(end, 2);
  }
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    open_contour();
    const PointF end{x, y};
    storage().append_cubic({c1x, c1y}, {c2x, c2y}, end);
    segment_to(end, 3);
  }
  void close() {
    if (rules_.close()) storage().append_close();
  }

  // The points given, a replaced move not counted and a quadratic's control point counted once;
  // a path of fewer than two has nothing to draw.
  std::size_t points_given() const { return points_; }
  bool has_segments() const { return segments_ > 0; }

 protected:
  PathNormalizer() = default;

 private:
  Storage& storage() { return static_cast<Storage&>(*this); }
  void open_contour() {
    if (rules_.contour_open()) return;
    storage().append_move(rules_.open_contour());
    ++points_;
  }
  void segment_to(PointF end, int points) {
    rules_.segment_to(end);
    points_ += static_cast<std::size_t>(points);
    ++segments_;
  }

  ContourRules<PointF> rules_;
  std::size_t points_ = 0;
  std::size_t segments_ = 0;
};

// Replays scene path elements, each coordinate rounded with to_f32, into a pen such as a
// PathNormalizer.
template <class Pen>
void replay_path(const Path& elements, Pen& pen) {
  for (const PathElement& element : elements) {
    const auto& p = element.points;
    switch (element.verb) {
      case PathVerb::MoveTo: pen.move_to(to_f32(p[0].x), to_f32(p[0].y)); break;
      case PathVerb::LineTo: pen.line_to(to_f32(p[0].x), to_f32(p[0].y)); break;
      case PathVerb::QuadTo:
        pen.quad_to(to_f32(p[0].x), to_f32(p[0].y), to_f32(p[1].x), to_f32(p[1].y));
        break;
      case PathVerb::CurveTo:
        pen.cubic_to(to_f32(p[0].x), to_f32(p[0].y), to_f32(p[1].x), to_f32(p[1].y),
                     to_f32(p[2].x), to_f32(p[2].y));
        break;
      case PathVerb::Close: pen.close(); break;
    }
  }
}

}  // namespace tarnwick
