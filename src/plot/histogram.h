#pragma once
// 1-D and 2-D histograms with equal-width bins. Non-finite values are skipped; counts are
// doubles. Both run on the worker pool for large inputs and touch no Python state.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/error.h"
#include "plot/data_ranges.h"

namespace tarnwick::plot {

struct Histogram {
  std::vector<double> edges;   // bins + 1
  std::vector<double> counts;  // bins
};

// `bins` 0 counts as 1. Bounds: `range` when given, else `extent`, the finite extent of the
// values (scan_finite of them, usually taken while they are copied in), else (0, 1); non-finite
// bounds become (0, 1) and equal ones (lo, lo + 1). A value at hi falls into the last bin. With
// `density` the counts are divided by width x total.
Result<Histogram> histogram(std::span<const double> values, std::uint64_t bins,
                            std::optional<std::pair<double, double>> range, bool density,
                            const RangeScan& extent);

struct Hist2dBounds {
  double xlo, xhi, ylo, yhi;
};

// Counts of the pairs (up to the shorter array) inside the bounds; cell (ix, iy) at index
// ix + nx * iy. Fails for a zero bin count and above the allocation ceiling.
Result<std::vector<double>> hist2d(std::span<const double> xs, std::span<const double> ys,
                                   std::uint64_t nx, std::uint64_t ny, const Hist2dBounds& bounds);

}  // namespace tarnwick::plot
