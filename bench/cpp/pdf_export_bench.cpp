// PDF export of a large scatter and long lines: the writer's own time, without Python.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/markers.h"
#include "core/path_builders.h"
#include "pdf/pdf_backend.h"

namespace tarnwick {
namespace {

// Builds the exported scene: 100,000 "o" markers spread uniformly over [0, 10] on both axes, then
// ten random-walk lines of 10,000 points each, all through one linear mapping. The fixed seed 7
// makes every run export the same picture.
Scene scatter_and_lines() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> uniform(0, 10);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> px(100'000), py(100'000);
  // The comma operator draws x before y for each point, so the two coordinates alternate on one
  // generator.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = uniform(rng), py[i] = uniform(rng);
  Scene scene{{}, 460.8, 345.6, {}};
  const DeviceMapping mapping = DeviceMapping::from_keywords("linear", "linear", 36, 60, -25, 290);
  push_markers(scene, px, py, mapping, "o", 4.0, {31, 119, 180, 255}, std::nullopt, 0);
  for (int k = 0; k < 10; ++k) {
    std::vector<double> xs(10'000), ys(10'000);
    double walk = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      // Evenly spaced from 0 to 10 inclusive: i = 9999 gives exactly 10.0.
      xs[i] = 10.0 * static_cast<double>(i) / 9999.0;
      walk += normal(rng);
      // The walk is shrunk by 0.05 and centred near 5, and line k is raised by 0.1 k. The
      // generator carries on from line to line, so each walk differs.
      ys[i] = walk * 0.05 + 5 + k * 0.1;
    }
    StrokeOptions stroke;
    stroke.width = 1.5;
    push_polyline(scene, xs, ys, mapping, {255, 127, 14, 255}, stroke, {});
  }
  return scene;
}

// The scene is built once, outside the timed loop, so only export_scene_pdf is timed.
void BM_PdfScatterAndLines(benchmark::State& state) {
  const Scene scene = scatter_and_lines();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = pdf::export_scene_pdf(scene, false, std::nullopt, std::nullopt, 200.0);
    // Kept from the last iteration and reported as the "bytes" counter after the loop.
    bytes = pdf->size();
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PdfScatterAndLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
