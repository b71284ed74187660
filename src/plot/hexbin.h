#pragma once
// Hexagonal binning as two interleaved rectangular lattices: the corner lattice A with
// (nx + 1) x (ny + 1) centres at (x0 + sx * ix, y0 + sy * iy) and the centre lattice B with
// nx x ny centres half a cell further on. A point goes to the lattice whose nearest centre is
// closer in the metric du^2 + 3 dv^2 (cell units), which makes the cells hexagons.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"

namespace tarnwick::plot {

struct HexbinBounds {
  double xlo, xhi, ylo, yhi;
};

struct HexbinGrid {
  std::uint64_t nx = 1, ny = 1;
  double x0 = 0, sx = 1, y0 = 0, sy = 1;
  std::vector<double> corner_counts;  // lattice A, (ix, iy) at ix * (ny + 1) + iy
  std::vector<double> centre_counts;  // lattice B, (ix, iy) at ix * ny + iy
};

// nx = max(gridsize, 1) columns and ny = nx / sqrt(3) rows over the bounds (swapped when
// reversed, widened when empty). Pairs with a non-finite coordinate, or outside their lattice,
// are dropped. Fails only above the allocation ceiling.
Result<HexbinGrid> hexbin(std::span<const double> xs, std::span<const double> ys,
                          std::uint64_t gridsize, const HexbinBounds& bounds);

}  // namespace tarnwick::plot
