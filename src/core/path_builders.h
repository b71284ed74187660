#pragma once
// The path builders of a scene: a path from scene-local points kept exactly as given, a stroked
// polyline from data arrays (cut at non-finite points, each run thinned), and a filled band
// between two data curves. Each appends at most one PathNode by the append rule.

#include <optional>
#include <span>
#include <vector>

#include "core/device_mapping.h"
#include "core/scene.h"

namespace tarnwick {

// The stroke options shared by the builders: the dash list is kept only with at least two
// entries, else the stroke is solid.
struct StrokeOptions {
  std::optional<std::vector<float>> dash;
  double width = 1.0;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Round;
};

StrokeSpec make_stroke(Rgba8 color, const StrokeOptions& options);

// Always appends: MoveTo the first point, LineTo the others, Close when asked and not empty.
void push_path_node(Scene& scene, std::span<const Point> points, std::optional<Rgba8> stroke_color,
                    std::optional<Rgba8> fill_color, bool close, const StrokeOptions& stroke,
                    FillRule fill_rule);

struct PolylineOptions {
  bool simplify = true;
  double threshold = 0.1;
};

// Always appends a stroked node, also with an empty path. A long thinned line is walked on the
// worker pool (see path_builders.cpp); the path is the one walked in a single pass.
void push_polyline(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                   const DeviceMapping& mapping, Rgba8 stroke_color, const StrokeOptions& stroke,
                   const PolylineOptions& options);

// The same with a chosen number of points per piece walked on the pool (0: one pass), for tests.
void push_polyline_in_pieces(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                             const DeviceMapping& mapping, Rgba8 stroke_color,
                             const StrokeOptions& stroke, const PolylineOptions& options,
                             std::size_t piece_length);

// Turns one run of finite device points into a subpath and empties the run.
void flush_polyline_run(bool simplify, std::vector<Point>& run, Path& path, double threshold);

// Appends the band's polygon (lower bound forwards, upper bound backwards) when it has at least
// three finite points. With `swap_axes` the sequence gives device y and the bounds device x.
void push_band(Scene& scene, std::span<const double> seq, std::span<const double> lo,
               std::span<const double> hi, Rgba8 fill_color, bool swap_axes,
               const DeviceMapping& mapping);

}  // namespace tarnwick
