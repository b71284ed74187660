#pragma once
// One-dimensional Gaussian kernel density estimate evaluated on a grid of points.

#include <span>
#include <vector>

namespace tarnwick::plot {

// The bandwidth: `bandwidth` when > 0, else n^(-1/5) times the population standard deviation of
// the samples (Scott's rule), else 1.0 when the samples have no spread.
double kde_bandwidth(std::span<const double> samples, double bandwidth);

// One density per grid point; zeros without samples. Nothing is filtered: a non-finite sample
// or grid value propagates into the densities it touches. Grid points are evaluated in parallel;
// each one sums its kernels in sample order.
std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid,
                                 double bandwidth);

}  // namespace tarnwick::plot
