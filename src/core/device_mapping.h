#pragma once
// The data-to-device mapping of the data-driven builders: each coordinate goes through its axis
// scale, then through an affine map, dx = bx + ax·X and dy = by + ay·Y, rounded after the product
// and again after the sum (never fused), so results match bit for bit wherever they are computed.

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/axis_scale.h"
#include "core/geometry.h"

namespace tarnwick {

struct DeviceMapping {
  AxisScale x_scale;
  AxisScale y_scale;
  double ax = 1, bx = 0, ay = 1, by = 0;

  // Parses both scale keywords once.
  static DeviceMapping from_keywords(std::string_view x_scale, std::string_view y_scale, double ax,
                                     double bx, double ay, double by);

  // The device point, or nothing when either coordinate is NaN or infinite.
  std::optional<Point> map(double x, double y) const {
    // Linear scales, by far the most common, skip the call.
    const double tx = x_scale.kind == AxisScale::Kind::Linear ? x : x_scale.forward(x);
    const double ty = y_scale.kind == AxisScale::Kind::Linear ? y : y_scale.forward(y);
    const double px = ax * tx;
    const double py = ay * ty;
    const Point p{bx + px, by + py};
    if (!(std::abs(p.x) <= kLargest) || !(std::abs(p.y) <= kLargest)) return std::nullopt;
    return p;
  }

 private:
  static constexpr double kLargest = 1.7976931348623157e308;
};

// A cursor over the finite device points of (xs[i], ys[i]) for i below min(len(xs), len(ys)).
class DevicePointCursor {
 public:
  DevicePointCursor(const DeviceMapping& mapping, std::span<const double> xs,
                    std::span<const double> ys)
      : mapping_(&mapping), xs_(xs), ys_(ys), count_(std::min(xs.size(), ys.size())) {}

  // The next finite device point and its data index, or nothing at the end.
  std::optional<std::pair<std::size_t, Point>> next_device_point() {
    while (index_ < count_) {
      const std::size_t i = index_++;
      if (auto p = mapping_->map(xs_[i], ys_[i])) return std::pair{i, *p};
    }
    return std::nullopt;
  }

 private:
  const DeviceMapping* mapping_;
  std::span<const double> xs_;
  std::span<const double> ys_;
  std::size_t count_;
  std::size_t index_ = 0;
};

}  // namespace tarnwick
