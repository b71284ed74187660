// to_png's drawing of one long noisy line, the plot a large data set makes: 10^6 points thinned
// (about 54,000 kept) and 10^5 points kept whole, in a 640 x 480 pt scene at 100 dpi. The line is
// y = sin(40 x) + 0.1 × normal noise over x in [0, 1], in a clipped group as a plot's axes hold it.
// Timed on all cores (the bands run on the pool); `taskset -c 0` times one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/path_builders.h"
#include "core/scene.h"
#include "raster/render_pixmap.h"

namespace tarnwick {
namespace {

Scene dense_line(std::size_t points, bool simplify, Rgba8 color) {
  std::mt19937_64 rng(0);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> xs(points), ys(points);
  for (std::size_t i = 0; i < points; ++i) {
    xs[i] = static_cast<double>(i) / static_cast<double>(points - 1);
    ys[i] = std::sin(40 * xs[i]) + 0.1 * normal(rng);
  }
  Scene scene{{}, 640, 480, {}};
  GroupFrame group;
  group.transform = {1, 0, 0, 1, 60, 40};
  group.clip = ClipPath{{PathElement::move_to({0, 0}), PathElement::line_to({540, 0}),
                         PathElement::line_to({540, 400}), PathElement::line_to({0, 400}),
                         PathElement::close()},
                        FillRule::NonZero};
  push_group(scene, std::move(group));
  const DeviceMapping mapping = DeviceMapping::from_keywords("linear", "linear", 540, 0, -150, 200);
  StrokeOptions stroke;
  stroke.cap = LineCap::Round;
  push_polyline(scene, xs, ys, mapping, color, stroke, {simplify, 0.1});
  end_group(scene);
  return scene;
}

void render(benchmark::State& state, const Scene& scene) {
  for (auto _ : state) {
    auto raster = raster::render_pixmap(scene.root, scene.width, scene.height, false, 100.0 / 72);
    benchmark::DoNotOptimize(raster);
  }
}

void BM_DenseLineThinned(benchmark::State& state) {
  render(state, dense_line(1'000'000, true, {31, 119, 180, 255}));
}
BENCHMARK(BM_DenseLineThinned)->Unit(benchmark::kMillisecond);

void BM_DenseLineThinnedTranslucent(benchmark::State& state) {
  render(state, dense_line(1'000'000, true, {31, 119, 180, 128}));
}
BENCHMARK(BM_DenseLineThinnedTranslucent)->Unit(benchmark::kMillisecond);

void BM_DenseLineWhole100k(benchmark::State& state) {
  render(state, dense_line(100'000, false, {31, 119, 180, 255}));
}
BENCHMARK(BM_DenseLineWhole100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
