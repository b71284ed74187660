#pragma once
// Filled-contour pictures: a value grid resampled bilinearly at an integer factor, each sample
// classified into the band between two edges and coloured from a per-band RGBA table.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"

namespace tarnwick::plot {

struct ContourfImage {
  std::vector<std::uint8_t> pixels;  // straight RGBA, rows from the top
  std::uint64_t width = 0, height = 0;
};

// Grid row 0 is the bottom row of the picture. Samples that touch missing data, or lie outside
// the edges (with a relative tolerance of 1e-9), stay transparent. Fails for a grid with too few
// values and above the allocation ceiling. A band whose colour is missing from `band_lut` is the
// caller's fault (an internal fault). Rows are filled in parallel.
Result<ContourfImage> contourf_image(std::span<const double> values, std::uint64_t w,
                                     std::uint64_t h, std::span<const double> edges,
                                     std::span<const std::uint8_t> band_lut,
                                     std::uint64_t upsample);

}  // namespace tarnwick::plot
