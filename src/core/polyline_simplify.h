#pragma once
// Distance-tolerance thinning of one run of device points: a point is kept only where the run
// stops following a straight corridor of half-width t around the current direction, or folds back
// behind the current origin. The first and last points are always kept.

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/geometry.h"

namespace tarnwick {

// The thinning as a machine fed one point at a time, so that a run of a million points needs no
// buffer: start() with the first point (which is kept), step() with each further point (telling
// whether it is the last), then finish() with the last point. The caller keeps the points the
// machine names.
class PolylineThinner {
 public:
  explicit PolylineThinner(double threshold) : t_(threshold), t2_(threshold * threshold) {}

  void start(Point first) {
    kept_ = first;
    origin_ = first;
    previous_ = first;
    has_direction_ = false;
    left_ = right_ = root_left_ = root_right_ = 0;
  }

  // The state after keeping `kept` on meeting `next`, the point after it: a function of the two
  // points alone, whatever came before them.
  void restart(Point kept, Point next) {
    kept_ = kept;
    origin_ = kept;
    left_ = right_ = root_left_ = root_right_ = 0;
    const double ex = next.x - kept.x;
    const double ey = next.y - kept.y;
    const double e2 = ex * ex + ey * ey;
    has_direction_ = e2 > t2_;
    if (has_direction_) {
      dx_ = ex;
      dy_ = ey;
      d2_ = e2;
    }
    previous_ = next;
  }

  // The point fed before the next step (the first point after start()).
  Point previous() const { return previous_; }

  // Feeds the next point q; true when the point fed before it, previous(), is kept.
  bool step(Point q, bool last) {
    if (!has_direction_) {
      // Choosing a direction: points within t of the origin are passed over, and a candidate is
      // only used when a point follows it.
      if (!last) {
        dx_ = q.x - origin_.x;
        dy_ = q.y - origin_.y;
        d2_ = dx_ * dx_ + dy_ * dy_;
        has_direction_ = !(d2_ <= t2_);  // a NaN tolerance takes the first candidate
      }
      previous_ = q;
      return false;
    }
    const double vx = q.x - origin_.x;
    const double vy = q.y - origin_.y;
    const double dot = dx_ * vx + dy_ * vy;
    const double cross = dx_ * vy - dy_ * vx;
    double p = (vx * vx + vy * vy) - dot * dot / d2_;  // squared distance from the line
    if (!(p >= 0)) p = 0;
    // Branch-free on the side, which flips unpredictably on noisy data, and on whether its
    // maximum grew, which does too: the root of an unchanged maximum is the one already held,
    // and a square root costs less than a mispredicted branch.
    const bool right_side = cross >= 0;
    const double side = right_side ? right_ : left_;
    const double grown = p > side ? p : side;
    (right_side ? right_ : left_) = grown;
    (right_side ? root_right_ : root_left_) = std::sqrt(grown);
    if (dot < 0 || root_left_ + root_right_ > t_) {
      restart(previous_, q);
      return true;
    }
    previous_ = q;
    return false;
  }

  // True when the last point is kept: always, unless it equals the last point kept.
  bool finish(Point last) {
    if (last.x == kept_.x && last.y == kept_.y) return false;
    kept_ = last;
    return true;
  }

 private:
  double t_, t2_;
  Point origin_, previous_, kept_;
  bool has_direction_ = false;
  double dx_ = 0, dy_ = 0, d2_ = 0;  // direction and its squared length
  double left_ = 0, right_ = 0;      // largest squared deviations on either side
  double root_left_ = 0, root_right_ = 0;  // and their square roots
};

// Appends the kept points of `run` to `out`. Callers apply it to runs of at least 3 points with
// a threshold that is not <= 0 (a NaN threshold keeps only the points that fold back).
void simplify_polyline_run(std::span<const Point> run, double threshold, std::vector<Point>& out);

}  // namespace tarnwick
