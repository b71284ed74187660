#pragma once
// The scene the raster benchmarks draw: the noisy line a large data set makes, y = sin(40 x) +
// 0.1 × normal noise (seed 0) over x in [0, 1], mapped to points by a DeviceMapping inside a
// clipped group, as a plot's axes hold it, in a 640 x 480 pt scene; rendered at 100 dpi.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/path_builders.h"
#include "core/scene.h"
#include "raster/render_pixmap.h"

namespace tarnwick::bench {

struct NoisyLine {
  std::size_t points = 0;
  bool simplify = true;  // thinned with a tolerance of 0.1 device points
  Affine transform;      // the group's
  double clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;  // in the group's space
  DeviceMapping mapping;
  StrokeOptions stroke;
  Rgba8 color{31, 119, 180, 255};
};

inline Scene noisy_line_scene(const NoisyLine& line) {
  std::mt19937_64 rng(0);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> xs(line.points), ys(line.points);
  for (std::size_t i = 0; i < line.points; ++i) {
    xs[i] = static_cast<double>(i) / static_cast<double>(line.points - 1);
    ys[i] = std::sin(40 * xs[i]) + 0.1 * normal(rng);
  }
  Scene scene{{}, 640, 480, {}};
  GroupFrame group;
  group.transform = line.transform;
  group.clip = ClipPath{{PathElement::move_to({line.clip_left, line.clip_top}),
                         PathElement::line_to({line.clip_right, line.clip_top}),
                         PathElement::line_to({line.clip_right, line.clip_bottom}),
                         PathElement::line_to({line.clip_left, line.clip_bottom}),
                         PathElement::close()},
                        FillRule::NonZero};
  push_group(scene, std::move(group));
  push_polyline(scene, xs, ys, line.mapping, line.color, line.stroke, {line.simplify, 0.1});
  end_group(scene);
  return scene;
}

inline void render_at_100_dpi(benchmark::State& state, const Scene& scene) {
  for (auto _ : state) {
    auto raster = raster::render_pixmap(scene.root, scene.width, scene.height, false, 100.0 / 72);
    benchmark::DoNotOptimize(raster);
  }
}

}  // namespace tarnwick::bench
