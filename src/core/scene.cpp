/*
 * Turns keyword strings into stroke and fill options, keeps the scene's stack of open groups, and
 * appends cubic-arc circles to a path. A group node moves from the stack into its parent only when
 * it is ended.
 */
#include "core/scene.h"

#include <cmath>

namespace tarnwick {

LineCap parse_line_cap(std::string_view keyword) {
  if (keyword == "round") return LineCap::Round;
  if (keyword == "square") return LineCap::Square;
  return LineCap::Butt;
}

LineJoin parse_line_join(std::string_view keyword) {
  if (keyword == "miter") return LineJoin::Miter;
  if (keyword == "bevel") return LineJoin::Bevel;
  return LineJoin::Round;
}

FillRule parse_fill_rule(std::string_view keyword) {
  return keyword == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
}

void append_node(Scene& scene, SceneNode node) {
  if (scene.groups.empty()) {
    scene.root.push_back(std::move(node));
  } else {
    scene.groups.back().children.push_back(std::move(node));
  }
}

void push_group(Scene& scene, GroupFrame frame) { scene.groups.push_back(std::move(frame)); }

void end_group(Scene& scene) {
  if (scene.groups.empty()) return;
  // The group is moved out before pop_back destroys its stack slot. It is appended after the pop,
  // so it lands in its parent rather than in itself.
  GroupNode closed = std::move(scene.groups.back());
  scene.groups.pop_back();
  append_node(scene, SceneNode(std::move(closed)));
}

namespace {

std::uint64_t circle_arc_count(double r, double tolerance, double* arm) {
  const double q = std::fabs(r) / tolerance;
  // A NaN ratio, from a NaN radius or tolerance or from 0 / 0, gives no arcs. A zero tolerance
  // with a nonzero radius gives an infinite ratio and four arcs.
  if (std::isnan(q)) return 0;
  if (q < 5099.959200326397 || std::isinf(q)) {
    *arm = 0.551915024494;
    return 4;
  }
  const double n = std::ceil(std::pow(q * 1.1163, 0.16666666666666666));
  const std::uint64_t count =
      n >= static_cast<double>(kMaxCircleArcs) ? kMaxCircleArcs : static_cast<std::uint64_t>(n);
  *arm = std::tan(1.5707963267948966 / static_cast<double>(count)) * 1.3333333333333333;
  return count;
}

}  // namespace

void append_circle(Path& path, double cx, double cy, double r, double tolerance) {
  double k = 0;
  const std::uint64_t n = circle_arc_count(r, tolerance, &k);
  // One MoveTo, n curves and one Close.
  path.reserve(path.size() + n + 2);
  path.push_back(PathElement::move_to({cx + r, cy}));
  if (n > 0) {
    const double step = 6.283185307179586 / static_cast<double>(n);
    for (std::uint64_t i = 1; i <= n; ++i) {
      const double a1 = step * static_cast<double>(i);
      const double a0 = a1 - step;
      const double c0 = std::cos(a0), s0 = std::sin(a0);
      double c1 = 1.0, s1 = 0.0;
      // The last arc ends on exactly (1, 0) rather than on the cosine and sine of 2π, so it closes
      // onto the MoveTo point.
      if (i != n) {
        c1 = std::cos(a1);
        s1 = std::sin(a1);
      }
      path.push_back(PathElement::curve_to({cx + (c0 - k * s0) * r, cy + (s0 + k * c0) * r},
                                           {cx + (c1 + k * s1) * r, cy + (s1 - k * c1) * r},
                                           {cx + c1 * r, cy + s1 * r}));
    }
  }
  path.push_back(PathElement::close());
}

}  // namespace tarnwick
