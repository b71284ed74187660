#pragma once
// Colour-vision deficiency: simulation (Machado, Oliveira and Fernandes 2009, full severity) and
// two colormap-table metrics measured in CAM16-UCS.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "color/colorspace.h"

namespace tarnwick::color {

enum class CvdKind : std::uint8_t { Protanopia = 0, Deuteranopia = 1, Tritanopia = 2 };

// "protanopia", "deuteranopia" or "tritanopia", compared byte for byte.
std::optional<CvdKind> parse_cvd_kind(std::string_view word);

Rgb8 simulate_cvd_rgb(const Rgb8& c, CvdKind kind);

// How far the closest pair of (up to 16 sampled) table colours stays apart under the deficiency,
// relative to normal vision, in [0, 1]. NaN for fewer than two colours; 1.0 when two samples
// already look the same.
double cvd_safety_ratio(std::span<const Rgb8> table, CvdKind kind);

// Coefficient of variation of the perceptual steps between neighbouring entries; 0 for fewer
// than three entries or a constant table.
double perceptual_uniformity(std::span<const Rgb8> table);

}  // namespace tarnwick::color
