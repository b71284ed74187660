/*
 * Thins one run of points with a PolylineThinner, keeping the first point, each point the thinner
 * restarts at, and the last unless already kept.
 */
#include "core/polyline_simplify.h"

namespace tarnwick {

void simplify_polyline_run(std::span<const Point> run, double threshold, std::vector<Point>& out) {
  if (run.empty()) return;
  PolylineThinner thinner(threshold);
  thinner.start(run[0]);
  out.push_back(run[0]);
  for (std::size_t i = 1; i < run.size(); ++i) {
    const Point before = thinner.previous();
    if (thinner.step(run[i], i + 1 == run.size())) out.push_back(before);
  }
  if (thinner.finish(run.back())) out.push_back(run.back());
}

}  // namespace tarnwick
