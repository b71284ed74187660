#include "core/polyline_simplify.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

void simplify_polyline_run(std::span<const Point> run, double threshold, std::vector<Point>& out) {
  const std::size_t m = run.size();
  if (m == 0) return;
  const double t2 = threshold * threshold;
  out.push_back(run[0]);
  Point origin = run[0];
  bool has_direction = false;
  double dx = 0, dy = 0, d2 = 0;  // direction and its squared length
  double left = 0, right = 0;     // largest squared deviations on either side of the direction

  std::size_t i = 1;  // index of Q, the point being examined
  while (i < m) {
    if (!has_direction) {
      // Choose a direction from the first point farther than t from the origin; a candidate is
      // only used when a point follows it.
      do {
        if (i == m - 1) goto finish;
        dx = run[i].x - origin.x;
        dy = run[i].y - origin.y;
        d2 = dx * dx + dy * dy;
        ++i;
      } while (d2 <= t2);
      has_direction = true;
    }
    const Point q = run[i];
    const double vx = q.x - origin.x;
    const double vy = q.y - origin.y;
    const double dot = dx * vx + dy * vy;
    const double cross = dx * vy - dy * vx;
    double p = (vx * vx + vy * vy) - dot * dot / d2;
    if (!(p >= 0)) p = 0;
    if (cross >= 0) {
      right = std::max(right, p);
    } else {
      left = std::max(left, p);
    }
    if (dot < 0 || std::sqrt(left) + std::sqrt(right) > threshold) {
      const Point previous = run[i - 1];
      out.push_back(previous);
      origin = previous;
      left = right = 0;
      const double ex = q.x - previous.x;
      const double ey = q.y - previous.y;
      const double e2 = ex * ex + ey * ey;
      has_direction = e2 > t2;
      if (has_direction) {
        dx = ex;
        dy = ey;
        d2 = e2;
      }
    }
    ++i;
  }
finish:
  const Point last = run[m - 1];
  if (!(last.x == out.back().x && last.y == out.back().y)) out.push_back(last);
}

}  // namespace tarnwick
