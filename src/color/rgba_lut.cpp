/*
 * Packs a 256-colour table into 1024 bytes of r, g, b, a, with one alpha byte shared by all
 * entries.
 */
#include "color/rgba_lut.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::color {

Result<RgbaLut> colormap_rgba_lut(std::span<const Rgb8> table, double alpha) {
  if (table.size() != 256) return Error::value("colormap_rgba_lut needs exactly 256 entries");
  std::uint8_t alpha_byte = 0;
  // Alpha 0.5 gives round(127.5) = 128. NaN and non-positive alpha fail the test and keep 0.
  if (alpha > 0) alpha_byte = static_cast<std::uint8_t>(std::round(std::min(alpha, 1.0) * 255.0));
  RgbaLut lut{};
  for (std::size_t i = 0; i < 256; ++i) {
    lut[4 * i] = table[i][0];
    lut[4 * i + 1] = table[i][1];
    lut[4 * i + 2] = table[i][2];
    lut[4 * i + 3] = alpha_byte;
  }
  return lut;
}

}  // namespace tarnwick::color
