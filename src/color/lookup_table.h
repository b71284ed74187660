#pragma once
// Drawing lookup tables (256 entries of r, g, b, a: 1024 bytes) and the mapping of data values
// to their entries through a norm.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "color/colorspace.h"
#include "common/error.h"

namespace tarnwick::color {

using RgbaLut = std::array<std::uint8_t, 1024>;

// The table's colours with one alpha (clamped to [0, 1], NaN as 0) for every entry. The table
// must have exactly 256 entries.
Result<RgbaLut> colormap_rgba_lut(std::span<const Rgb8> table, double alpha);

// The result of mapping one value: an entry of the lookup table, or no colour.
inline constexpr std::int16_t kNoColor = -1;

// For each value, the lookup-table entry the norm ("linear", "log", "symlog[:t]", "logit")
// selects between vmin and vmax, or kNoColor where the transformed value is not finite. A table
// too short for an entry it needs is an internal fault.
std::vector<std::int16_t> map_values_to_entries(std::span<const double> values,
                                                std::span<const std::uint8_t> lut,
                                                std::string_view norm, double vmin, double vmax);

}  // namespace tarnwick::color
