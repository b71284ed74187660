#pragma once
// Strokes drawn by cairo and by sampled coverage side by side, and how the two pictures differ.

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "raster/canvas.h"
#include "raster/sampled_stroke.h"

namespace tarnwick::raster::testing {

inline Path polyline(const std::vector<Point>& points, bool closed = false) {
  Path path{PathElement::move_to(points.front())};
  for (std::size_t i = 1; i < points.size(); ++i) path.push_back(PathElement::line_to(points[i]));
  if (closed) path.push_back(PathElement::close());
  return path;
}

inline RasterStroke raster_stroke(LineJoin join, double width, LineCap cap,
                                  std::vector<double> dash = {}) {
  RasterStroke stroke;
  stroke.width = static_cast<float>(width);
  stroke.cap = cap;
  stroke.join = join;
  stroke.dash = std::move(dash);
  return stroke;
}

// `segments` segments zigzagging between y0 and y1 on their way from x0 to x1.
inline std::vector<Point> zigzag(int segments, double x0, double x1, double y0, double y1) {
  std::vector<Point> points;
  for (int i = 0; i <= segments; ++i) {
    points.push_back({x0 + (x1 - x0) * i / segments, i % 2 ? y1 : y0 + 0.37 * (i % 7)});
  }
  return points;
}

inline std::vector<Point> circle(double cx, double cy, double r, int vertices) {
  std::vector<Point> points;
  for (int i = 0; i < vertices; ++i) {
    const double a = 2 * std::numbers::pi * i / vertices;
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return points;
}

// Three turns of a spiral of `vertices` points from radius r0 to r1.
inline std::vector<Point> spiral(double cx, double cy, double r0, double r1, int vertices) {
  std::vector<Point> points;
  for (int i = 0; i < vertices; ++i) {
    const double t = static_cast<double>(i) / (vertices - 1), a = 6 * std::numbers::pi * t;
    points.push_back({cx + (r0 + (r1 - r0) * t) * std::cos(a),
                      cy + (r0 + (r1 - r0) * t) * std::sin(a)});
  }
  return points;
}

// A sine wave with noise from a seeded generator: `count` points from x0 in steps of dx, around
// y0 with the amplitude and the frequency (radians per point), the noise up to `noise` either way.
inline std::vector<Point> noisy_wave(int count, double x0, double dx, double y0, double amplitude,
                                     double frequency, double noise, std::uint32_t seed) {
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    points.push_back({x0 + dx * i, y0 + amplitude * std::sin(i * frequency) +
                                       noise * ((seed >> 24) / 127.5 - 1)});
  }
  return points;
}

constexpr Paint kOpaqueBlack{0, 0, 0, 1};

// The coverage (alpha) of each pixel.
inline std::vector<int> alphas(Canvas&& canvas) {
  std::vector<int> out;
  for (const std::uint32_t word : std::move(canvas).take_pixels()) out.push_back(word >> 24);
  return out;
}

inline std::vector<int> drawn_by_cairo(const Path& path, const RasterStroke& stroke,
                                       const Affine& t, int width, int height) {
  Canvas canvas = Canvas::zeroed(width, height);
  if (const auto converted = raster_path_from_elements(path))
    stroke_path(canvas, *converted, kOpaqueBlack, stroke, t, nullptr);
  return alphas(std::move(canvas));
}

inline std::vector<int> drawn_by_samples(const Path& path, const RasterStroke& stroke,
                                         const Affine& t, int width, int height) {
  Canvas canvas = Canvas::zeroed(width, height);
  const SampledStroke sampled =
      prepare_sampled_stroke(path, stroke, *device_matrix(t),
                             {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
  draw_sampled_stroke(canvas, sampled, kOpaqueBlack, nullptr);
  return alphas(std::move(canvas));
}

struct Difference {
  double mean = 0;        // over every pixel
  double mean_drawn = 0;  // over the pixels either picture covers
  int over_32 = 0;        // pixels whose coverage differs by more than 32 levels
  int drawn = 0;          // pixels either picture covers
  double ink = 1;         // the second picture's total coverage over the first's
};

// How `b` differs from `a`, over the pixels `counts(i)` keeps.
template <class Counts>
Difference difference(const std::vector<int>& a, const std::vector<int>& b, Counts&& counts) {
  Difference d;
  double ink_a = 0, ink_b = 0, sum = 0;
  std::size_t pixels = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!counts(i)) continue;
    ++pixels;
    const int delta = std::abs(a[i] - b[i]);
    sum += delta;
    d.over_32 += delta > 32;
    d.drawn += a[i] > 0 || b[i] > 0;
    ink_a += a[i];
    ink_b += b[i];
  }
  d.mean = pixels ? sum / static_cast<double>(pixels) : 0;
  d.mean_drawn = d.drawn ? sum / d.drawn : 0;
  d.ink = ink_a > 0 ? ink_b / ink_a : (ink_b > 0 ? INFINITY : 1);
  return d;
}

inline Difference difference(const std::vector<int>& a, const std::vector<int>& b) {
  return difference(a, b, [](std::size_t) { return true; });
}

}  // namespace tarnwick::raster::testing
