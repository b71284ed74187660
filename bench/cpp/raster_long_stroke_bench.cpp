// to_png's drawing of a dashed line that reaches far beyond the raster: the noisy line of
// raster_dense_line_bench.cpp (10^5 points, thinned) stretched 10 times along x and 100 times
// along y around a clipped plot box of a 640 x 480 pt scene at 100 dpi, so that almost all of it
// lies outside and what crosses the box are long, steep segments; drawn 1.5 pt wide with dashes
// {3.7, 1.6}. Such a stroke takes the sampled route (raster/stroke_route.h). BM_FarDashesByCairo
// draws the same picture by cairo: one curve of no length at the line's end sends the whole
// stroke there, so the two cases compare the routes on one line.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <variant>
#include <vector>

#include "noisy_line_scene.h"

namespace tarnwick {
namespace {

Scene far_dashes(std::size_t points) {
  bench::NoisyLine line;
  line.points = points;
  line.clip_left = 60;
  line.clip_top = 40;
  line.clip_right = 600;
  line.clip_bottom = 440;
  line.mapping = DeviceMapping::from_keywords("linear", "linear", 5400, -2640, -15000, 240);
  line.stroke.dash = std::vector<float>{3.7f, 1.6f};
  line.stroke.width = 1.5;
  line.stroke.cap = LineCap::Round;
  return bench::noisy_line_scene(line);
}

// The line's node: the last child of the scene's one group.
PathNode& line_node(Scene& scene) {
  auto& group = std::get<GroupNode>(scene.root.back());
  return std::get<PathNode>(group.children.back());
}

// Strokes with a curve are drawn by cairo; a curve of no length at the last point adds nothing
// to the picture.
Scene far_dashes_by_cairo(std::size_t points) {
  Scene scene = far_dashes(points);
  Path& path = line_node(scene).path;
  if (path.empty()) throw std::logic_error("the far-dash line has no points");
  const PathElement& last = path.back();
  const Point end = last.points[static_cast<std::size_t>(last.point_count() - 1)];
  path.push_back(PathElement::curve_to(end, end, end));
  return scene;
}

void render(benchmark::State& state, const Scene& scene) { bench::render_at_100_dpi(state, scene); }

void BM_FarDashes(benchmark::State& state) { render(state, far_dashes(100'000)); }
BENCHMARK(BM_FarDashes)->Unit(benchmark::kMillisecond);

void BM_FarDashesByCairo(benchmark::State& state) {
  render(state, far_dashes_by_cairo(100'000));
}
BENCHMARK(BM_FarDashesByCairo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
