#include "raster/node_reach.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace tarnwick::raster {

namespace {

// Far more than the relative error of the 32-bit roundings between scene values and the device
// box the rasteriser tests: points converted to 32-bit floats (or a glyph pen's product and sum,
// fused or not), and the device box's own conversion to 32-bit floats.
constexpr double kRelativeSlack = 0x1p-18;

double largest_magnitude(std::initializer_list<double> values) {
  double m = 0;
  for (const double v : values) m = std::max(m, std::fabs(v));
  return m;
}

}  // namespace

BoundsF unite(const BoundsF& a, const BoundsF& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

void PointBox::add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    finite = false;
    return;
  }
  left = std::min(left, x);
  right = std::max(right, x);
  top = std::min(top, y);
  bottom = std::max(bottom, y);
  magnitude = std::max({magnitude, std::fabs(x), std::fabs(y)});
}

BoundsF reach_of(const PointBox& box, double spread, const cairo_matrix_t& m) {
  // Points beyond the 32-bit range, like those that are not finite, are the drawing's to refuse.
  if (!box.finite || !(box.magnitude <= FLT_MAX) || !std::isfinite(spread))
    return kReachesEverything;
  if (box.empty()) return kReachesNothing;
  const double point_slack = kRelativeSlack * box.magnitude;
  const DeviceWindow d = mapped_box(box.left - point_slack, box.top - point_slack,
                                    box.right + point_slack, box.bottom + point_slack, m);
  const double grow = spread * (1 + kRelativeSlack) + kReachMargin +
                      kRelativeSlack * largest_magnitude({d.left, d.top, d.right, d.bottom});
  const double edges[] = {d.left - grow, d.top - grow, d.right + grow, d.bottom + grow};
  for (const double v : edges) {
    if (!(std::fabs(v) <= FLT_MAX)) return kReachesEverything;
  }
  return {static_cast<float>(edges[0]), static_cast<float>(edges[1]),
          static_cast<float>(edges[2]), static_cast<float>(edges[3])};
}

BoundsF path_reach(const PathNode& node, const cairo_matrix_t& m) {
  if (!node.fill && !node.stroke) return kReachesNothing;
  double spread = 0;
  if (node.stroke) {
    const RasterStroke stroke = raster_stroke_from_spec(*node.stroke);
    spread = std::isfinite(stroke.width)
                 ? std::max(stroke_reach(stroke), 0.0) * affine_of(m).largest_stretch()
                 : INFINITY;
  }
  PointBox box;
  bool moved = false;
  for (const PathElement& element : node.path) {
    // The path builder opens a contour that starts without a move at the origin.
    if (element.verb == PathVerb::MoveTo) {
      moved = true;
    } else if (!moved && element.verb != PathVerb::Close) {
      box.add(0, 0);
    }
    for (int k = 0; k < element.point_count(); ++k) {
      const Point& p = element.points[static_cast<std::size_t>(k)];
      box.add(p.x, p.y);
    }
  }
  return reach_of(box, spread, m);
}

}  // namespace tarnwick::raster
