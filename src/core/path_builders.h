#pragma once
// The path builders of a scene: a path from scene-local points kept exactly as given, a stroked
// polyline from data arrays (cut at non-finite points, each run thinned), and a filled band
// between two data curves. Each appends at most one PathNode by the append rule.

#include <optional>
#include <span>
#include <vector>

#include "core/device_mapping.h"
#include "core/polyline_simplify.h"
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

// Always appends a stroked node, also with an empty path.
void push_polyline(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                   const DeviceMapping& mapping, Rgba8 stroke_color, const StrokeOptions& stroke,
                   const PolylineOptions& options);

// Writes the subpaths of a polyline from a stream of finite device points: add() each point,
// end_run() where the line is cut (and at the end). A run becomes MoveTo and LineTo elements,
// thinned when asked, the threshold is not <= 0 and the run has at least three points. Points
// are not buffered, whatever the length of a run.
class PolylineRunWriter {
 public:
  PolylineRunWriter(bool simplify, double threshold, Path& path)
      : thin_(simplify && !(threshold <= 0)), path_(&path), thinner_(threshold, Emitter{&path, &started_}) {}

  void add(Point p) {
    if (!thin_) {
      Emitter{path_, &started_}(p);
      return;
    }
    // The thinner needs to know whether a point is the last of its run, so one point waits; runs
    // of one or two points are never thinned.
    switch (count_) {
      case 0: first_ = p; break;
      case 1: second_ = p; break;
      case 2:
        thinner_.start(first_);
        thinner_.step(second_, false);
        pending_ = p;
        break;
      default:
        thinner_.step(pending_, false);
        pending_ = p;
    }
    ++count_;
  }

  void end_run();

 private:
  struct Emitter {
    Path* path;
    bool* started;
    void operator()(Point p) const {
      if (path->size() == path->capacity()) grow(*path);
      path->push_back(*started ? PathElement::line_to(p) : PathElement::move_to(p));
      *started = true;
    }
  };

  // Doubles the capacity, asking for huge pages once the path is large: a thinned line of a
  // million points still grows to megabytes, and every fresh page costs a fault.
  static void grow(Path& path);


  bool thin_;
  Path* path_;
  bool started_ = false;  // the current run has emitted its MoveTo
  std::size_t count_ = 0;  // points of the current run so far
  Point first_, second_, pending_;
  PolylineThinner<Emitter> thinner_;
};

// Turns one run of finite device points into a subpath and empties the run.
void flush_polyline_run(bool simplify, std::vector<Point>& run, Path& path, double threshold);

// Appends the band's polygon (lower bound forwards, upper bound backwards) when it has at least
// three finite points. With `swap_axes` the sequence gives device y and the bounds device x.
void push_band(Scene& scene, std::span<const double> seq, std::span<const double> lo,
               std::span<const double> hi, Rgba8 fill_color, bool swap_axes,
               const DeviceMapping& mapping);

}  // namespace tarnwick
