#pragma once
// Colormap tables built from colour stops interpolated in one of four colour spaces.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "color/colormap_table.h"

namespace tarnwick::color {

enum class InterpolationSpace : std::uint8_t { Oklab = 0, Lab = 1, Linear = 2, Srgb = 3 };

// "lab", "linear", "srgb"; every other word (with "oklab") selects Oklab.
InterpolationSpace parse_interpolation_space(std::string_view word);

struct ColorStop {
  double position;
  Rgb8 color;
};

// Stable sort by position under the IEEE-754 total order (-NaN < -inf < ... < -0 < +0 < ... <
// +inf < +NaN); stops at equal positions keep their order.
void sort_color_stops(std::vector<ColorStop>& stops);

// Entry k is the stops' colour at k / 255. At least one stop is required (an internal fault
// otherwise: the caller checks).
ColormapTable table_from_stops(std::span<const ColorStop> stops, InterpolationSpace space);

}  // namespace tarnwick::color
