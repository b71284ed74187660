#pragma once
// NeuQuant, Dekker's self-organising (Kohonen) network colour quantiser, over RGBA pixels: a
// one-dimensional ring of 256 neurons is trained on a sample of the pixels (every
// `sampling_factor`-th pixel, visited in a prime stride so that the sample spreads over the
// image), with a learning rate and a neighbourhood radius that shrink over 100 cycles and a
// frequency bias that pulls rarely winning neurons towards the data. The trained neurons are
// the palette; a pixel's palette index is the neuron nearest to it (sum of absolute channel
// differences), found through an index on the green channel.

#include <array>
#include <cstdint>
#include <span>

namespace tarnwick::gif {

inline constexpr int kNetworkSize = 256;

struct ColourNetwork {
  // The trained colours (R, G, B, A), in palette order.
  std::array<std::array<std::uint8_t, 4>, kNetworkSize> colours{};
  // The neurons sorted by green, each with its palette index, and for every green value the
  // position in that order where the search starts.
  std::array<std::array<int, 5>, kNetworkSize> by_green{};
  std::array<int, 256> green_start{};
  // The same order channel by channel (R, G, B, A, palette index), for a search that measures
  // every neuron at once.
  std::array<std::array<std::int32_t, kNetworkSize>, 5> sorted_channels{};
};

// Trains the network on `rgba` (4 bytes per pixel, at least one pixel). A factor of 1 visits
// every pixel; images too small for sampling are always visited whole.
ColourNetwork train_network(std::span<const std::uint8_t> rgba, int sampling_factor);

// The palette index of the colour nearest to (r, g, b, a): of the nearest neurons, the one the
// published green-ordered search meets first (it walks up and down the green order from the
// colour's start position, one step each way in turn, and keeps only strictly nearer neurons).
std::uint8_t nearest_colour(const ColourNetwork& network, std::uint8_t r, std::uint8_t g,
                            std::uint8_t b, std::uint8_t a);

}  // namespace tarnwick::gif
