#pragma once
// The colour quantiser of the GIF export: an RGBA frame reduced to a palette of at most 256 RGB
// colours and one palette index per pixel.
//
// Every pixel whose alpha is not 0 counts as opaque. Pixels with alpha 0 all take the colour of
// the first such pixel, and that colour (with alpha 0) is the frame's transparent colour. A frame
// of at most 256 distinct colours keeps them exactly, sorted by red, green, blue, then alpha;
// any other frame goes through NeuQuant.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"

namespace tarnwick::gif {

inline constexpr int kSamplingFactor = 10;

using RgbColour = std::array<std::uint8_t, 3>;

struct QuantizedFrame {
  std::vector<RgbColour> palette;      // 1 to 256 entries
  std::vector<std::uint8_t> indices;   // one per pixel
  std::optional<std::uint8_t> transparent;
};

// `rgba` holds 4 bytes per pixel and at least one pixel. Fails only with the MemoryError of a
// frame-sized buffer the system refuses.
Result<QuantizedFrame> quantize_rgba(std::span<const std::uint8_t> rgba, int sampling_factor);

}  // namespace tarnwick::gif
