// to_png's drawing of a dashed line that reaches far beyond the raster: the noisy line of
// raster_dense_line_bench.cpp (10^5 points, thinned) stretched 10 times along x and 100 times
// along y around a clipped plot box of a 640 x 480 pt scene at 100 dpi, so that almost all of it
// lies outside and what crosses the box are long, steep segments; drawn 1.5 pt wide with dashes
// {3.7, 1.6}. Such a stroke takes the sampled route (raster/stroke_route.h). BM_FarDashesByCairo
// draws the same picture by cairo: one curve of no length at the line's end sends the whole
// stroke there, so the two cases compare the routes on one line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <variant>
#include <vector>

#include "core/path_builders.h"
#include "core/scene.h"
#include "raster/render_pixmap.h"

namespace tarnwick {
namespace {

Scene far_dashes(std::size_t points) {
  std::mt19937_64 rng(0);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> xs(points), ys(points);
  for (std::size_t i = 0; i < points; ++i) {
    xs[i] = static_cast<double>(i) / static_cast<double>(points - 1);
    ys[i] = std::sin(40 * xs[i]) + 0.1 * normal(rng);
  }
  Scene scene{{}, 640, 480, {}};
  GroupFrame group;
  group.transform = {1, 0, 0, 1, 0, 0};
  group.clip = ClipPath{{PathElement::move_to({60, 40}), PathElement::line_to({600, 40}),
                         PathElement::line_to({600, 440}), PathElement::line_to({60, 440}),
                         PathElement::close()},
                        FillRule::NonZero};
  push_group(scene, std::move(group));
  const DeviceMapping mapping =
      DeviceMapping::from_keywords("linear", "linear", 5400, -2640, -15000, 240);
  StrokeOptions stroke;
  stroke.dash = std::vector<float>{3.7f, 1.6f};
  stroke.width = 1.5;
  stroke.cap = LineCap::Round;
  push_polyline(scene, xs, ys, mapping, {31, 119, 180, 255}, stroke, {true, 0.1});
  end_group(scene);
  return scene;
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

void render(benchmark::State& state, const Scene& scene) {
  for (auto _ : state) {
    auto raster = raster::render_pixmap(scene.root, scene.width, scene.height, false, 100.0 / 72);
    benchmark::DoNotOptimize(raster);
  }
}

void BM_FarDashes(benchmark::State& state) { render(state, far_dashes(100'000)); }
BENCHMARK(BM_FarDashes)->Unit(benchmark::kMillisecond);

void BM_FarDashesByCairo(benchmark::State& state) {
  render(state, far_dashes_by_cairo(100'000));
}
BENCHMARK(BM_FarDashesByCairo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
