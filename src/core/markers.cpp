/*
 * Builds marker nodes for scatters. Each node holds a template outline around the origin, at half
 * the diameter, plus the device positions that DevicePointCursor yields. push_markers gives the
 * shape one fill and an optional stroke; the open shapes "+" and "x" get only a stroke.
 * push_colored_markers keeps one colour per surviving point, picked by the source index the cursor
 * reports.
 */
#include "core/markers.h"

#include <algorithm>
#include <cmath>

#include "common/huge_pages.h"

namespace tarnwick {

namespace {

// Negated coordinates are 0 − v and the others v + 0, so that no template holds a −0.0.
double neg(double v) { return 0.0 - v; }
// Adding +0.0 turns a −0.0 input into +0.0 and leaves every other value unchanged.
double pos(double v) { return v + 0.0; }

// Every marker stroke gets round caps and joins, so the arm ends of "+" and "x" are rounded.
StrokeSpec marker_stroke(Rgba8 color, double width) {
  StrokeSpec stroke;
  stroke.width = width;
  stroke.color = color;
  stroke.cap = LineCap::Round;
  stroke.join = LineJoin::Round;
  return stroke;
}

// Scatters run to millions of points: the positions are sized once, on huge pages when large.
void reserve_positions(std::vector<Point>& positions, std::size_t count) {
  // Reserving first means data() points at room for at least count points when the pages are
  // advised.
  positions.reserve(count);
  advise_huge_pages(positions.data(), count * sizeof(Point));
}

// Only these two shapes are open strokes with no area to fill.
bool is_line_marker(std::string_view marker) { return marker == "+" || marker == "x"; }

}  // namespace

void marker_template(Path& path, std::string_view name, double r) {
  using E = PathElement;
  // For r = 5, the diamond's points are (0, −5), (4, 0), (0, 5) and (−4, 0). Each triangle has its
  // base 4 from the centre and a half width of 4.75.
  const double r8 = r * 0.8, rm8 = r * -0.8, r95 = r * 0.95;
  if (name == "+") {
    path.insert(path.end(), {E::move_to({neg(r), 0.0}), E::line_to({pos(r), 0.0}),
                             E::move_to({0.0, neg(r)}), E::line_to({0.0, pos(r)})});
  } else if (name == "x") {
    path.insert(path.end(), {E::move_to({neg(r), neg(r)}), E::line_to({pos(r), pos(r)}),
                             E::move_to({neg(r), pos(r)}), E::line_to({pos(r), neg(r)})});
  } else if (name == "s") {
    path.insert(path.end(), {E::move_to({neg(r), neg(r)}), E::line_to({pos(r), neg(r)}),
                             E::line_to({pos(r), pos(r)}), E::line_to({neg(r), pos(r)}), E::close()});
  } else if (name == "D") {
    path.insert(path.end(), {E::move_to({0.0, neg(r)}), E::line_to({pos(r8), 0.0}),
                             E::line_to({0.0, pos(r)}), E::line_to({pos(rm8), 0.0}), E::close()});
  } else if (name == "^") {
    // The apex sits at −r on y and the base at +0.8 r; "v" is the same triangle mirrored in y.
    path.insert(path.end(), {E::move_to({0.0, neg(r)}), E::line_to({pos(r95), pos(r8)}),
                             E::line_to({neg(r95), pos(r8)}), E::close()});
  } else if (name == "v") {
    path.insert(path.end(), {E::move_to({0.0, pos(r)}), E::line_to({neg(r95), pos(rm8)}),
                             E::line_to({pos(r95), pos(rm8)}), E::close()});
  } else {
    // Any name not matched above draws a circle of radius r.
    append_circle(path, 0.0, 0.0, r, 0.2);
  }
}

void push_markers(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                  const DeviceMapping& mapping, std::string_view marker, double diameter,
                  Rgba8 fill_color, std::optional<Rgba8> edge_color, double edge_width) {
  MarkersNode node;
  // Half the diameter is the radius, so a diameter of 10 puts the corners of "s" at (±5, ±5).
  marker_template(node.template_path, marker, diameter * 0.5);
  DevicePointCursor cursor(mapping, xs, ys);
  // The shorter span bounds the count, and the cursor may yield fewer points, so this is an upper
  // bound.
  reserve_positions(node.positions, std::min(xs.size(), ys.size()));
  while (auto next = cursor.next_device_point()) node.positions.push_back(next->second);
  if (is_line_marker(marker)) {
    // Lines have no inside: they are stroked in the fill colour unless an edge colour is given,
    // at least one point wide (a NaN width gives 1).
    const double width = std::max(edge_width, 1.0);
    node.stroke = marker_stroke(edge_color.value_or(fill_color), std::isnan(width) ? 1.0 : width);
  } else {
    // A filled marker is stroked only when an edge colour is given, and then with edge_width as
    // passed, without the one-point minimum.
    if (edge_color) node.stroke = marker_stroke(*edge_color, edge_width);
    node.fill = fill_color;
  }
  append_node(scene, std::move(node));
}

void push_colored_markers(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                          const DeviceMapping& mapping, std::string_view marker, double diameter,
                          std::span<const Rgba8> colors, std::optional<Rgba8> edge_color,
                          double edge_width) {
  MarkersNode node;
  marker_template(node.template_path, marker, diameter * 0.5);
  // n caps all three spans: with 4 xs, 4 ys and 3 colours, only the first three points are placed.
  const std::size_t n = std::min({xs.size(), ys.size(), colors.size()});
  DevicePointCursor cursor(mapping, xs.first(n), ys.first(n));
  std::vector<Rgba8> kept;
  reserve_positions(node.positions, n);
  kept.reserve(n);
  while (auto next = cursor.next_device_point()) {
    node.positions.push_back(next->second);
    // next->first is the source index, so if point 1 is dropped, positions 0 and 1 take colours 0
    // and 2.
    kept.push_back(colors[next->first]);
  }
  // fill takes the first kept colour, and is left unset when no point survives.
  if (!kept.empty()) node.fill = kept.front();
  node.colors = std::move(kept);
  if (edge_color) node.stroke = marker_stroke(*edge_color, edge_width);
  append_node(scene, std::move(node));
}

}  // namespace tarnwick
