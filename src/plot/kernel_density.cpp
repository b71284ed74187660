/*
 * Evaluates a Gaussian kernel density estimate on a grid. kde_bandwidth picks the bandwidth, and
 * gaussian_kde hands chunks of grid points to the worker pool. Each point sums one kernel per
 * sample, working through the samples in blocks.
 */
#include "plot/kernel_density.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/worker_pool.h"

namespace tarnwick::plot {

namespace {

// About this many kernel evaluations make a task worth handing to the pool.
constexpr std::size_t kKernelsPerTask = std::size_t{1} << 16;
// Samples handled per block, and the size of the stack buffer of exponents; the last block uses
// only its first m entries.
constexpr std::size_t kExponentBlock = 256;

}  // namespace

double kde_bandwidth(std::span<const double> samples, double bandwidth) {
  if (bandwidth > 0) return bandwidth;
  const double n = static_cast<double>(samples.size());
  double sum = 0;
  for (const double s : samples) sum += s;
  // With no samples the mean is 0/0, a NaN, so h fails the test below and 1.0 is returned.
  // Example: samples {1, 3} give mean 2, ss 2 and h = 2^-0.2 ≈ 0.87.
  const double mean = sum / n;
  double ss = 0;
  for (const double s : samples) ss += (s - mean) * (s - mean);
  const double h = std::pow(n, -0.2) * std::sqrt(ss / n);
  return h > 0 ? h : 1.0;
}

std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid,
                                 double bandwidth) {
  std::vector<double> densities(grid.size(), 0.0);
  if (samples.empty()) return densities;
  const double h = kde_bandwidth(samples, bandwidth);
  // c folds the 1 / (n h) factor and the kernel's constant into one multiplier, applied once per
  // grid point.
  const double c = 1 / ((h * static_cast<double>(samples.size())) * 2.5066282746310002);

  // Aims at about kKernelsPerTask kernels per task: 1000 samples give 65 points per task, and more
  // than 65536 samples give 1.
  const std::size_t points_per_task = std::max<std::size_t>(1, kKernelsPerTask / samples.size());
  pool::for_each_chunk(std::span<double>(densities), points_per_task,
                       [&](std::size_t index, std::span<double> out) {
                         // The chunk number times the chunk size gives the grid position of
                         // out[0].
                         const std::size_t first = index * points_per_task;
                         std::array<double, kExponentBlock> exponents;
                         for (std::size_t k = 0; k < out.size(); ++k) {
                           const double g = grid[first + k];
                           double sum = 0;
                           for (std::size_t b = 0; b < samples.size(); b += kExponentBlock) {
                             const std::size_t m = std::min(kExponentBlock, samples.size() - b);
                             // The exponents of a block first (this loop vectorises), then the
                             // kernels, summed in sample order.
                             for (std::size_t i = 0; i < m; ++i) {
                               const double z = (g - samples[b + i]) / h;
                               exponents[i] = z * (z * -0.5);
                             }
                             for (std::size_t i = 0; i < m; ++i) sum += std::exp(exponents[i]);
                           }
                           out[k] = c * sum;
                         }
                       });
  return densities;
}

}  // namespace tarnwick::plot
