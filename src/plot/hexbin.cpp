/*
 * Counts points into a hexagonal binning made of two interleaved rectangular lattices of centres
 * in scaled coordinates. Lattice A has a centre at every integer point, nx + 1 by ny + 1 of them;
 * lattice B has one at every half-integer point, nx by ny. Each finite point goes to whichever of
 * its nearest A and B centres is closer, under a distance that weights the squared v difference by
 * three. Worker counts are merged into one array, which is then split into corner_counts and
 * centre_counts.
 */
#include "plot/hexbin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "plot/parallel_counts.h"
#include "plot/size_guards.h"

namespace tarnwick::plot {

namespace {

// Orders the limits, and widens an empty or NaN interval by 10% of each end (+-0.1 around 0).
std::pair<double, double> axis_limits(double lo, double hi) {
  double min = lo, max = hi;
  if (hi < lo) std::swap(min, max);
  // The test is also true when either end is NaN. Example: limits (5, 5) become (4.5, 5.5).
  if (!(max > min)) {
    if (min == 0 && max == 0) return {-0.1, 0.1};
    min = min - std::fabs(min) * 0.1;
    max = max + std::fabs(max) * 0.1;
  }
  return {min, max};
}

}  // namespace

Result<HexbinGrid> hexbin(std::span<const double> xs, std::span<const double> ys,
                          std::uint64_t gridsize, const HexbinBounds& bounds) {
  HexbinGrid grid;
  grid.nx = std::max<std::uint64_t>(gridsize, 1);
  const double rows = static_cast<double>(grid.nx) / 1.7320508075688772;
  // Row counts of 2^64 or more would overflow the cast, so they saturate; a small gridsize still
  // gets at least one row.
  grid.ny = rows >= 0x1p64 ? UINT64_MAX : std::max<std::uint64_t>(static_cast<std::uint64_t>(rows), 1);

  // The grid size comes straight from the caller: refuse lattices that could not be held.
  const double fnx = static_cast<double>(grid.nx), fny = static_cast<double>(grid.ny);
  // Lattice A plus lattice B counters, estimated in double so that huge sizes cannot wrap before
  // the check.
  const double counters = (fnx + 1) * (fny + 1) + fnx * fny;
  if (Status fits = check_allocation(
          "hexbin", std::to_string(grid.nx) + " x " + std::to_string(grid.ny) + " cells",
          counters * sizeof(double));
      !fits) {
    return std::move(fits).error();
  }

  const auto [xmin, xmax] = axis_limits(bounds.xlo, bounds.xhi);
  const auto [ymin, ymax] = axis_limits(bounds.ylo, bounds.yhi);
  const double pad = (xmax - xmin) * 1e-9;  // only x is padded
  grid.x0 = xmin - pad;
  // sx divides the padded x range into nx cells, so the largest x maps to a u just below nx.
  grid.sx = ((xmax + pad) - grid.x0) / fnx;
  grid.y0 = ymin;
  grid.sy = (ymax - ymin) / fny;

  const std::uint64_t nx = grid.nx, ny = grid.ny;
  const std::size_t corner_total = (nx + 1) * (ny + 1);
  const std::size_t pairs = std::min(xs.size(), ys.size());
  const HexbinGrid& g = grid;
  // Both lattices are counted into one array: lattice A first, then lattice B.
  std::vector<double> counts = count_in_parallel(
      pairs, corner_total + nx * ny, [&](std::size_t begin, std::size_t end, double* bins) {
        for (std::size_t i = begin; i < end; ++i) {
          const double x = xs[i], y = ys[i];
          if (!std::isfinite(x) || !std::isfinite(y)) continue;
          const double u = (x - g.x0) / g.sx;
          const double v = (y - g.y0) / g.sy;
          const double ru = std::round(u), rv = std::round(v);
          const double fu = std::floor(u), fv = std::floor(v);
          const double du1 = u - ru, dv1 = v - rv;
          const double du2 = u - fu - 0.5, dv2 = v - fv - 0.5;
          const double d1 = du1 * du1 + 3 * (dv1 * dv1);
          const double d2 = du2 * du2 + 3 * (dv2 * dv2);
          // Ties go to lattice A. A point whose chosen centre lies outside its lattice is not
          // counted.
          if (d1 <= d2) {
            if (ru >= 0 && ru < fnx + 1 && rv >= 0 && rv < fny + 1) {
              bins[static_cast<std::uint64_t>(ru) * (ny + 1) + static_cast<std::uint64_t>(rv)] += 1.0;
            }
          } else if (fu >= 0 && fu < fnx && fv >= 0 && fv < fny) {
            bins[corner_total + static_cast<std::uint64_t>(fu) * ny + static_cast<std::uint64_t>(fv)] += 1.0;
          }
        }
      });
  grid.centre_counts.assign(counts.begin() + static_cast<std::ptrdiff_t>(corner_total), counts.end());
  counts.resize(corner_total);
  grid.corner_counts = std::move(counts);
  return grid;
}

}  // namespace tarnwick::plot
