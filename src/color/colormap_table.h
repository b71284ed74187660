#pragma once
// The colormap table format shared by the registries, the tables built from colour stops and the
// drawing lookup tables made from them.

#include <array>

#include "color/colorspace.h"

namespace tarnwick::color {

// 256 entries of (r, g, b); entry 0 is the low end of the map.
using ColormapTable = std::array<Rgb8, 256>;

}  // namespace tarnwick::color
