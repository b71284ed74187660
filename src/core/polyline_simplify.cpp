#include "core/polyline_simplify.h"

namespace tarnwick {

void simplify_polyline_run(std::span<const Point> run, double threshold, std::vector<Point>& out) {
  if (run.empty()) return;
  PolylineThinner thinner(threshold, [&out](Point p) { out.push_back(p); });
  thinner.start(run[0]);
  for (std::size_t i = 1; i < run.size(); ++i) thinner.step(run[i], i + 1 == run.size());
  thinner.finish(run.back());
}

}  // namespace tarnwick
