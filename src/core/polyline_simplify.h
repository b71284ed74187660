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
// buffer: start() with the first point, step() with each further point (telling whether it is
// the last), then finish() with the last point. Kept points go to `emit`, in order.
template <class Emit>
class PolylineThinner {
 public:
  PolylineThinner(double threshold, Emit emit) : t_(threshold), t2_(threshold * threshold), emit_(emit) {}

  void start(Point first) {
    keep(first);
    origin_ = first;
    previous_ = first;
    has_direction_ = false;
    left_ = right_ = root_left_ = root_right_ = 0;
  }

  void step(Point q, bool last) {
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
      return;
    }
    const double vx = q.x - origin_.x;
    const double vy = q.y - origin_.y;
    const double dot = dx_ * vx + dy_ * vy;
    const double cross = dx_ * vy - dy_ * vx;
    double p = (vx * vx + vy * vy) - dot * dot / d2_;  // squared distance from the line
    if (!(p >= 0)) p = 0;
    // Branch-free on the side, which flips unpredictably on noisy data; p >= 0 and both maxima
    // start at 0, so the other side's max with 0 leaves it unchanged.
    const bool right_side = cross >= 0;
    const double side = right_side ? right_ : left_;
    if (p > side) {
      // A side's maximum grew: only then is its square root taken again.
      (right_side ? right_ : left_) = p;
      (right_side ? root_right_ : root_left_) = std::sqrt(p);
    }
    if (dot < 0 || root_left_ + root_right_ > t_) {
      keep(previous_);
      origin_ = previous_;
      left_ = right_ = root_left_ = root_right_ = 0;
      const double ex = q.x - previous_.x;
      const double ey = q.y - previous_.y;
      const double e2 = ex * ex + ey * ey;
      has_direction_ = e2 > t2_;
      if (has_direction_) {
        dx_ = ex;
        dy_ = ey;
        d2_ = e2;
      }
    }
    previous_ = q;
  }

  void finish(Point last) {
    if (!(last.x == kept_.x && last.y == kept_.y)) keep(last);
  }

 private:
  void keep(Point p) {
    kept_ = p;
    emit_(p);
  }

  double t_, t2_;
  Emit emit_;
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
