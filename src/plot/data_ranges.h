#pragma once
// Finite extents of data for autoscaling: one pass each, non-finite values skipped. Of two
// equal extremes the first met is kept (which decides between -0.0 and 0.0).

#include <cmath>
#include <optional>
#include <span>
#include <utility>

namespace tarnwick::plot {

struct ValueRange {
  double min, max;
  bool operator==(const ValueRange&) const = default;
};

// A running extent: starts empty and takes only strictly smaller or greater values.
struct RangeScan {
  double min = HUGE_VAL, max = -HUGE_VAL;
  bool any = false;

  void add(double v) {
    if (v < min) min = v;
    if (v > max) max = v;
    any = true;
  }
  // Appends the extent of a later stretch of the same data.
  void add(const RangeScan& later) {
    if (!later.any) return;
    add(later.min);
    add(later.max);
  }
  std::optional<ValueRange> result() const {
    if (!any) return std::nullopt;
    return ValueRange{min, max};
  }
};

// The scan of the finite values, in order.
RangeScan scan_finite(std::span<const double> values);

// Over the finite values.
std::optional<ValueRange> data_range(std::span<const double> values);
// Over the finite values greater than 0.
std::optional<ValueRange> positive_range(std::span<const double> values);
// Over the vertices (up to the shorter array) whose x and y are both finite.
std::optional<std::pair<ValueRange, ValueRange>> paired_range(std::span<const double> xs,
                                                              std::span<const double> ys);
// Over the finite values[i] + offsets[i] and, when two-sided, values[i] - offsets[i].
std::optional<ValueRange> offset_range(std::span<const double> values,
                                       std::span<const double> offsets, bool two_sided);

}  // namespace tarnwick::plot
