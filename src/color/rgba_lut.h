#pragma once
// Drawing lookup tables: 256 entries of r, g, b, a (1024 bytes) made from a colormap table.

#include <array>
#include <cstdint>
#include <span>

#include "color/colorspace.h"
#include "common/error.h"

namespace tarnwick::color {

using RgbaLut = std::array<std::uint8_t, 1024>;

// The table's colours with one alpha (clamped to [0, 1], NaN as 0) for every entry. The table
// must have exactly 256 entries.
Result<RgbaLut> colormap_rgba_lut(std::span<const Rgb8> table, double alpha);

}  // namespace tarnwick::color
