#pragma once
// Counting passes over large arrays on the worker pool. Each slice of the items is counted into
// private bins which are added up at the end; the counts are whole numbers held in doubles, so
// the sum is exact whatever order the slices finish in.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/worker_pool.h"

namespace tarnwick::plot {

// A slice is worth a task only when it is large; private bins are worth their memory and their
// final sum only when they are small next to the slice.
inline constexpr std::size_t kMinItemsPerSlice = std::size_t{1} << 16;

// Several slices per thread, so that a thread the machine runs late holds up only a small one.
inline std::size_t count_slices(std::size_t items, std::size_t bins) {
  std::size_t slices = std::min(4 * pool::concurrency(), items / kMinItemsPerSlice);
  if (bins > 0) slices = std::min(slices, items / bins);
  return std::max<std::size_t>(slices, 1);
}

// count_slice(begin, end, bins) adds the items [begin, end) into `bins` (a double* of `bin_count`
// zeros). Returns the totals.
template <class CountSlice>
std::vector<double> count_in_parallel(std::size_t items, std::size_t bin_count,
                                      CountSlice&& count_slice) {
  std::vector<double> counts(bin_count, 0.0);
  const std::size_t slices = count_slices(items, bin_count);
  if (slices == 1) {
    count_slice(std::size_t{0}, items, counts.data());
    return counts;
  }
  std::vector<std::vector<double>> partial(slices);
  pool::for_each_index(slices, [&](std::size_t s) {
    partial[s].assign(bin_count, 0.0);
    count_slice(items * s / slices, items * (s + 1) / slices, partial[s].data());
  });
  for (const auto& bins : partial) {
    for (std::size_t b = 0; b < bin_count; ++b) counts[b] += bins[b];
  }
  return counts;
}

}  // namespace tarnwick::plot
