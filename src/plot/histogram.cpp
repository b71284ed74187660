#include "plot/histogram.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/worker_pool.h"
#include "plot/data_ranges.h"
#include "plot/parallel_counts.h"
#include "plot/size_guards.h"

namespace tarnwick::plot {

namespace {

// trunc(q) as an unsigned bin number: negative and NaN give 0, and the result is at most `last`
// (a value exactly at the upper bound lands in the last bin).
std::uint64_t bin_index(double q, std::uint64_t last) {
  if (!(q > 0)) return 0;
  if (q >= static_cast<double>(last)) return last;
  return std::min(static_cast<std::uint64_t>(q), last);
}

}  // namespace

Result<Histogram> histogram(std::span<const double> values, std::uint64_t bins,
                            std::optional<std::pair<double, double>> range, bool density,
                            const RangeScan& extent) {
  const std::uint64_t n = std::max<std::uint64_t>(bins, 1);
  // The bin count comes straight from the caller: refuse lists that could not be held.
  const double bytes = (2 * static_cast<double>(n) + 1) * sizeof(double);
  if (Status fits = check_allocation("histogram", std::to_string(n) + " bins", bytes); !fits) {
    return std::move(fits).error();
  }

  double lo = 0, hi = 1;
  if (range) {
    std::tie(lo, hi) = *range;
  } else if (extent.any) {
    lo = extent.min;
    hi = extent.max;
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0;
    hi = 1;
  }
  if (lo == hi) hi = lo + 1;
  const double width = (hi - lo) / static_cast<double>(n);

  Histogram result;
  result.edges.resize(n + 1);
  for (std::uint64_t i = 0; i <= n; ++i) result.edges[i] = lo + static_cast<double>(i) * width;

  const std::uint64_t last = n - 1;
  result.counts = count_in_parallel(values.size(), n, [&](std::size_t begin, std::size_t end,
                                                          double* counts) {
    for (std::size_t i = begin; i < end; ++i) {
      const double v = values[i];
      // lo and hi are finite here, so this also skips NaN and the infinities.
      if (!(v >= lo && v <= hi)) continue;
      counts[bin_index((v - lo) / width, last)] += 1.0;
    }
  });

  if (density) {
    double total = 0;
    for (const double c : result.counts) total += c;
    const double norm = width * total;
    if (norm != 0) {
      for (double& c : result.counts) c /= norm;
    }
  }
  return result;
}

Result<std::vector<double>> hist2d(std::span<const double> xs, std::span<const double> ys,
                                   std::uint64_t nx, std::uint64_t ny, const Hist2dBounds& b) {
  if (nx == 0 || ny == 0) {
    return Error::value("hist2d needs at least one bin on each axis; got nx=0 or ny=0");
  }
  const double bytes = static_cast<double>(nx) * static_cast<double>(ny) * 8;
  if (Status fits = check_allocation(
          "hist2d", std::to_string(nx) + " x " + std::to_string(ny) + " bins", bytes);
      !fits) {
    return std::move(fits).error();
  }
  const double sx = b.xlo < b.xhi ? b.xhi - b.xlo : 1.0;
  const double sy = b.ylo < b.yhi ? b.yhi - b.ylo : 1.0;
  const double fx = static_cast<double>(nx), fy = static_cast<double>(ny);
  const std::size_t pairs = std::min(xs.size(), ys.size());
  return count_in_parallel(pairs, nx * ny, [&](std::size_t begin, std::size_t end,
                                               double* counts) {
    for (std::size_t i = begin; i < end; ++i) {
      const double x = xs[i], y = ys[i];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      // A NaN bound excludes nothing: each test is a plain comparison that NaN fails.
      if (x < b.xlo || x > b.xhi || y < b.ylo || y > b.yhi) continue;
      const std::uint64_t ix = bin_index((x - b.xlo) / sx * fx, nx - 1);
      const std::uint64_t iy = bin_index((y - b.ylo) / sy * fy, ny - 1);
      counts[ix + nx * iy] += 1.0;
    }
  });
}

}  // namespace tarnwick::plot
