#include "core/path_builders.h"

#include <algorithm>

#include "common/huge_pages.h"

namespace tarnwick {

namespace {

void append_polyline(Path& path, std::span<const Point> points) {
  if (points.empty()) return;
  path.push_back(PathElement::move_to(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path.push_back(PathElement::line_to(points[i]));
}

}  // namespace

StrokeSpec make_stroke(Rgba8 color, const StrokeOptions& options) {
  StrokeSpec stroke;
  if (options.dash && options.dash->size() >= 2) stroke.dash = options.dash;
  stroke.width = options.width;
  stroke.color = color;
  stroke.cap = options.cap;
  stroke.join = options.join;
  return stroke;
}

void push_path_node(Scene& scene, std::span<const Point> points, std::optional<Rgba8> stroke_color,
                    std::optional<Rgba8> fill_color, bool close, const StrokeOptions& stroke,
                    FillRule fill_rule) {
  PathNode node;
  node.path.reserve(points.size() + 1);
  append_polyline(node.path, points);
  if (close && !points.empty()) node.path.push_back(PathElement::close());
  if (stroke_color) node.stroke = make_stroke(*stroke_color, stroke);
  node.fill = fill_color;
  node.fill_rule = fill_rule;
  append_node(scene, std::move(node));
}

void PolylineRunWriter::grow(Path& path) {
  const std::size_t capacity = std::max<std::size_t>(2 * path.capacity(), 256);
  Path larger;
  larger.reserve(capacity);
  advise_huge_pages(larger.data(), capacity * sizeof(PathElement));
  larger.insert(larger.end(), path.begin(), path.end());
  path.swap(larger);
}

void PolylineRunWriter::end_run() {
  if (thin_) {
    if (count_ >= 3) {
      thinner_.step(pending_, true);
      thinner_.finish(pending_);
    } else {
      if (count_ >= 1) Emitter{path_, &started_}(first_);
      if (count_ >= 2) Emitter{path_, &started_}(second_);
    }
  }
  count_ = 0;
  started_ = false;
}

void flush_polyline_run(bool simplify, std::vector<Point>& run, Path& path, double threshold) {
  PolylineRunWriter writer(simplify, threshold, path);
  for (const Point& p : run) writer.add(p);
  writer.end_run();
  run.clear();
}

void push_polyline(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                   const DeviceMapping& mapping, Rgba8 stroke_color, const StrokeOptions& stroke,
                   const PolylineOptions& options) {
  const std::size_t n = std::min(xs.size(), ys.size());
  PathNode node;
  // Size the path once, for every point unthinned and for half of them thinned, rather than
  // regrowing a buffer that may reach tens of megabytes: every fresh page costs a fault, and
  // pages of the reservation that are never written are never touched.
  const bool thinned = options.simplify && !(options.threshold <= 0);
  const std::size_t reserved = thinned ? n / 2 + 2 : n;
  node.path.reserve(reserved);
  advise_huge_pages(node.path.data(), reserved * sizeof(PathElement));
  PolylineRunWriter writer(options.simplify, options.threshold, node.path);
  for (std::size_t i = 0; i < n; ++i) {
    if (auto p = mapping.map(xs[i], ys[i])) {
      writer.add(*p);
    } else {
      writer.end_run();
    }
  }
  writer.end_run();
  node.stroke = make_stroke(stroke_color, stroke);
  append_node(scene, std::move(node));
}

void push_band(Scene& scene, std::span<const double> seq, std::span<const double> lo,
               std::span<const double> hi, Rgba8 fill_color, bool swap_axes,
               const DeviceMapping& mapping) {
  const std::size_t n = std::min({seq.size(), lo.size(), hi.size()});
  if (n < 2) return;
  auto map = [&](double along, double bound) {
    return swap_axes ? mapping.map(bound, along) : mapping.map(along, bound);
  };
  std::vector<Point> polygon;
  polygon.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    if (auto p = map(seq[i], lo[i])) polygon.push_back(*p);
  }
  for (std::size_t j = n; j-- > 0;) {
    if (auto p = map(seq[j], hi[j])) polygon.push_back(*p);
  }
  if (polygon.size() < 3) return;
  PathNode node;
  node.path.reserve(polygon.size() + 1);
  append_polyline(node.path, polygon);
  node.path.push_back(PathElement::close());
  node.fill = fill_color;
  append_node(scene, std::move(node));
}

}  // namespace tarnwick
