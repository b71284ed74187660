// to_png's drawing of one long noisy line, the plot a large data set makes: 10^6 points thinned
// (about 54,000 kept) and 10^5 points kept whole, in a 640 x 480 pt scene at 100 dpi. The line is
// y = sin(40 x) + 0.1 × normal noise over x in [0, 1], in a clipped group as a plot's axes hold it.
// Timed on all cores (the bands run on the pool); `taskset -c 0` times one core.
#include <benchmark/benchmark.h>

#include "noisy_line_scene.h"

namespace tarnwick {
namespace {

Scene dense_line(std::size_t points, bool simplify, Rgba8 color) {
  bench::NoisyLine line;
  line.points = points;
  line.simplify = simplify;
  line.transform = {1, 0, 0, 1, 60, 40};
  line.clip_right = 540;
  line.clip_bottom = 400;
  line.mapping = DeviceMapping::from_keywords("linear", "linear", 540, 0, -150, 200);
  line.stroke.cap = LineCap::Round;
  line.color = color;
  return bench::noisy_line_scene(line);
}

void render(benchmark::State& state, const Scene& scene) { bench::render_at_100_dpi(state, scene); }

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
