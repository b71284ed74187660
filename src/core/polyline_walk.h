#pragma once
// The walk that turns a polyline's points into subpaths: a run of consecutive finite points
// becomes one subpath, cut wherever a point is not finite, and a run of at least three points is
// thinned when asked (core/polyline_simplify.h). The walk is a machine over point indices that
// can be copied, so that a long line can be walked in pieces (core/path_builders.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/geometry.h"
#include "core/polyline_simplify.h"

namespace tarnwick {

// A point the walk keeps.
struct PolylineVertex {
  enum class Kind : std::uint8_t {
    RunStart,  // the first point of a run: a subpath's MoveTo; the walk's state before it is the
               // same whatever came before the run
    Restart,   // kept by the thinner on meeting the next point: the walk's state after that
               // point is the same whatever came before the two
    Other,     // every other kept point
  };
  Point point;
  std::size_t index;  // of the point in the walk's input
  Kind kind;
};

// `Points` gives the points by index: size(), and at(i), the point of index i or nothing where it
// is not finite (also for i >= size()).
template <class Points>
class PolylineWalk {
 public:
  // Thinning applies when `thin` is true and the threshold is not <= 0.
  PolylineWalk(const Points& points, bool thin, double threshold)
      : points_(&points), thin_(thin && !(threshold <= 0)), state_(threshold) {}

  // Walks indices from `from` (where the previous walk ended) to `to`, calling keep(vertex) for
  // every kept point in order. keep returns true to stop the walk at once, after which the walk
  // is not resumed; walk returns the index after the one it stopped at, else `to`.
  template <class Keep>
  std::size_t walk(std::size_t from, std::size_t to, Keep&& keep) {
    // The state lives in locals during the walk, where the compiler can keep it in registers
    // across the calls to keep.
    State s = state_;
    const Points points = *points_;
    const auto stop = [&](std::size_t i) {
      state_ = s;
      return i + 1;
    };
    for (std::size_t i = from; i < to; ++i) {
      Point p;
      if (i == s.ahead_index) {
        if (!s.ahead_finite) {
          s.in_run = false;
          continue;
        }
        p = s.ahead;
      } else if (const std::optional<Point> q = points.at(i)) {
        p = *q;
      } else {
        s.in_run = false;
        continue;
      }
      // Look one point ahead: whether the run goes on decides how this point is walked.
      const std::optional<Point> next = points.at(i + 1);
      s.ahead_index = i + 1;
      s.ahead_finite = next.has_value();
      if (next) s.ahead = *next;
      const bool more = s.ahead_finite;

      if (!s.in_run) {
        s.in_run = more;
        s.thinned = thin_ && more && points.at(i + 2).has_value();
        if (s.thinned) s.thinner.start(p);
        if (keep(PolylineVertex{p, i, PolylineVertex::Kind::RunStart})) return stop(i);
        continue;
      }
      if (!more) s.in_run = false;
      if (!s.thinned) {
        if (keep(PolylineVertex{p, i, PolylineVertex::Kind::Other})) return stop(i);
        continue;
      }
      const Point before = s.thinner.previous();
      if (s.thinner.step(p, !more) &&
          keep(PolylineVertex{before, i - 1, PolylineVertex::Kind::Restart})) {
        return stop(i);
      }
      if (!more && s.thinner.finish(p) &&
          keep(PolylineVertex{p, i, PolylineVertex::Kind::Other})) {
        return stop(i);
      }
    }
    state_ = s;
    return to;
  }

  // Takes the state of a walk that has just kept point `index` by a restart, on meeting point
  // index + 1; points index - 1 to index + 2 must be finite. The next walk starts at index + 2.
  // Returns the vertex such a walk kept.
  PolylineVertex resume_after_restart(std::size_t index) {
    const Point kept = *points_->at(index);
    state_.in_run = true;
    state_.thinned = thin_;
    state_.thinner.restart(kept, *points_->at(index + 1));
    state_.ahead_index = index + 2;
    state_.ahead = *points_->at(index + 2);
    state_.ahead_finite = true;
    return PolylineVertex{kept, index, PolylineVertex::Kind::Restart};
  }

 private:
  struct State {
    explicit State(double threshold) : thinner(threshold) {}
    bool in_run = false;   // the last point walked belongs to a run that goes on
    bool thinned = false;  // that run is thinned
    PolylineThinner thinner;
    std::size_t ahead_index = SIZE_MAX;  // the point after the last one walked, mapped already
    bool ahead_finite = false;
    Point ahead;
  };

  const Points* points_;
  bool thin_;
  State state_;
};

}  // namespace tarnwick
