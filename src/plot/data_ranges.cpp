/*
 * Computes finite value extents for autoscaling. Each function feeds the values it accepts into a
 * RangeScan and returns its result, which is empty when nothing was accepted.
 */
#include "plot/data_ranges.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::plot {

RangeScan scan_finite(std::span<const double> values) {
  RangeScan scan;
  for (const double v : values) {
    if (std::isfinite(v)) scan.add(v);
  }
  return scan;
}

std::optional<ValueRange> data_range(std::span<const double> values) {
  return scan_finite(values).result();
}

std::optional<ValueRange> positive_range(std::span<const double> values) {
  RangeScan scan;
  for (const double v : values) {
    if (std::isfinite(v) && v > 0) scan.add(v);
  }
  return scan.result();
}

std::optional<std::pair<ValueRange, ValueRange>> paired_range(std::span<const double> xs,
                                                              std::span<const double> ys) {
  RangeScan x_scan, y_scan;
  const std::size_t n = std::min(xs.size(), ys.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A vertex with one missing coordinate is dropped whole.
    if (std::isfinite(xs[i]) && std::isfinite(ys[i])) {
      x_scan.add(xs[i]);
      y_scan.add(ys[i]);
    }
  }
  // Both scans take exactly the same vertices, so x_scan.any alone decides whether both results
  // exist.
  if (!x_scan.any) return std::nullopt;
  return std::pair{*x_scan.result(), *y_scan.result()};
}

std::optional<ValueRange> offset_range(std::span<const double> values,
                                       std::span<const double> offsets, bool two_sided) {
  RangeScan scan;
  const std::size_t n = std::min(values.size(), offsets.size());
  // Pairs run to the shorter array. A sum or difference that is NaN or overflows to infinity is
  // skipped on its own, while the other side still counts. Example: value 1 with offset 0.5,
  // two-sided, adds 0.5 and 1.5.
  for (std::size_t i = 0; i < n; ++i) {
    if (two_sided) {
      const double d = values[i] - offsets[i];
      if (std::isfinite(d)) scan.add(d);
    }
    const double s = values[i] + offsets[i];
    if (std::isfinite(s)) scan.add(s);
  }
  return scan.result();
}

}  // namespace tarnwick::plot
