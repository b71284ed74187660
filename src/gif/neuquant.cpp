#include "gif/neuquant.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "common/avx2_clones.h"
#include "common/fault.h"

namespace tarnwick::gif {

namespace {

// The published algorithm's constants: fixed-point shifts of the network values, the learning
// rate, the bias and frequency terms and the neighbourhood radius.
constexpr int kCycles = 100;
constexpr int kNetBiasShift = 4;  // colour values are kept << 4
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kInitRadius = kNetworkSize >> 3;
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDecrement = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);
// Strides through the pixels: the first that does not divide the pixel count.
constexpr int kPrimes[4] = {499, 491, 487, 503};
// Below this many pixels every pixel is visited.
constexpr std::size_t kMinSampledPixels = 503;

using Neuron = std::array<int, 4>;  // R, G, B, A, each << kNetBiasShift

// The index of the first smallest value.
int first_minimum(const std::array<int, kNetworkSize>& values) {
  int smallest = INT_MAX;
  for (const int v : values) smallest = std::min(smallest, v);
  int index = 0;
  while (values[static_cast<std::size_t>(index)] != smallest) ++index;
  return index;
}

struct Trainer {
  // Channel c of neuron i is channels[c][i], so that the contest runs over whole arrays.
  std::array<std::array<int, kNetworkSize>, 4> channels{};
  std::array<int, kNetworkSize> bias{};
  std::array<int, kNetworkSize> freq{};
  std::array<int, kNetworkSize> distance{};
  std::array<int, kNetworkSize> biased_distance{};
  std::array<int, kInitRadius> radpower{};

  Trainer() {
    for (std::size_t i = 0; i < kNetworkSize; ++i) {
      const int grey = static_cast<int>((i << (kNetBiasShift + 8)) / kNetworkSize);
      channels[0][i] = channels[1][i] = channels[2][i] = grey;
      // Start opaque: transparency is the exception and pulls its own neuron.
      channels[3][i] = 255 << kNetBiasShift;
      freq[i] = kIntBias / kNetworkSize;
    }
  }

  // Finds the neuron nearest to `px` and, with the frequency bias, the one to move; updates
  // the frequencies and biases and returns the one to move.
  int contest(const Neuron& px) {
    for (std::size_t i = 0; i < kNetworkSize; ++i) {
      distance[i] = std::abs(channels[0][i] - px[0]) + std::abs(channels[1][i] - px[1]) +
                    std::abs(channels[2][i] - px[2]) + std::abs(channels[3][i] - px[3]);
      biased_distance[i] = distance[i] - (bias[i] >> (kIntBiasShift - kNetBiasShift));
    }
    const auto best = static_cast<std::size_t>(first_minimum(distance));
    const int best_biased = first_minimum(biased_distance);
    for (std::size_t i = 0; i < kNetworkSize; ++i) {
      const int beta_freq = freq[i] >> kBetaShift;
      freq[i] -= beta_freq;
      bias[i] += beta_freq << kGammaShift;
    }
    freq[best] += kBeta;
    bias[best] -= kBetaGamma;
    return best_biased;
  }

  // Moves neuron i towards `px` by a / scale of the difference.
  void pull(int i, int a, int scale, const Neuron& px) {
    const auto k = static_cast<std::size_t>(i);
    for (std::size_t c = 0; c < 4; ++c) channels[c][k] -= (a * (channels[c][k] - px[c])) / scale;
  }

  void move_neighbours(int radius, int i, const Neuron& px) {
    const int lo = std::max(i - radius, -1);
    const int hi = std::min(i + radius, kNetworkSize);
    int up = i + 1, down = i - 1;
    for (std::size_t step = 1; up < hi || down > lo; ++step) {
      const int a = radpower[step];
      if (up < hi) pull(up++, a, kAlphaRadBias, px);
      if (down > lo) pull(down--, a, kAlphaRadBias, px);
    }
  }

  void set_radius_power(int radius, int alpha) {
    for (int i = 0; i < radius; ++i) {
      radpower[static_cast<std::size_t>(i)] =
          alpha * (((radius * radius - i * i) * kRadBias) / (radius * radius));
    }
  }

  // The contest over 256 neurons is most of a frame's quantisation; it vectorises twice as wide
  // with AVX2 where the processor has it.
  TARNWICK_AVX2_CLONES
  void learn(std::span<const std::uint8_t> rgba, int sampling_factor) {
    const std::size_t pixels = rgba.size() / 4;
    if (pixels < kMinSampledPixels || sampling_factor < 1) sampling_factor = 1;
    const std::size_t samples = pixels / static_cast<std::size_t>(sampling_factor);
    const std::size_t delta = std::max<std::size_t>(samples / kCycles, 1);
    const int alpha_decrement = 30 + (sampling_factor - 1) / 3;
    int alpha = kInitAlpha;
    int radius = kInitRadius * kRadiusBias;
    auto neighbourhood = [&] {
      const int rad = radius >> kRadiusBiasShift;
      return rad <= 1 ? 0 : rad;
    };
    int rad = neighbourhood();
    set_radius_power(rad, alpha);

    std::size_t stride = static_cast<std::size_t>(kPrimes[3]);
    for (const int prime : kPrimes) {
      if (pixels % static_cast<std::size_t>(prime) != 0) {
        stride = static_cast<std::size_t>(prime);
        break;
      }
    }
    stride %= pixels;
    if (stride == 0) stride = 1;

    std::size_t position = 0;
    for (std::size_t i = 1; i <= samples; ++i) {
      const std::uint8_t* p = rgba.data() + position * 4;
      const Neuron px = {p[0] << kNetBiasShift, p[1] << kNetBiasShift, p[2] << kNetBiasShift,
                         p[3] << kNetBiasShift};
      const int winner = contest(px);
      pull(winner, alpha, kInitAlpha, px);
      if (rad != 0) move_neighbours(rad, winner, px);
      position += stride;
      if (position >= pixels) position -= pixels;
      if (i % delta == 0) {
        alpha -= alpha / alpha_decrement;
        radius -= radius / kRadiusDecrement;
        rad = neighbourhood();
        set_radius_power(rad, alpha);
      }
    }
  }
};

std::uint8_t unbias(int value) {
  return static_cast<std::uint8_t>(std::clamp(value >> kNetBiasShift, 0, 255));
}

// The green index of the search: neurons sorted by green and, for every green value, the
// position to start from (the middle of the neurons with that green, or the first greener one).
void build_green_index(ColourNetwork& network) {
  for (int i = 0; i < kNetworkSize; ++i) {
    const auto& c = network.colours[static_cast<std::size_t>(i)];
    network.by_green[static_cast<std::size_t>(i)] = {c[0], c[1], c[2], c[3], i};
  }
  std::stable_sort(network.by_green.begin(), network.by_green.end(),
                   [](const auto& a, const auto& b) { return a[1] < b[1]; });
  int previous = 0, start = 0;
  for (int i = 0; i < kNetworkSize; ++i) {
    const int green = network.by_green[static_cast<std::size_t>(i)][1];
    if (green != previous) {
      network.green_start[static_cast<std::size_t>(previous)] = (start + i) >> 1;
      for (int g = previous + 1; g < green; ++g) network.green_start[static_cast<std::size_t>(g)] = i;
      previous = green;
      start = i;
    }
  }
  network.green_start[static_cast<std::size_t>(previous)] = (start + kNetworkSize - 1) >> 1;
  for (int g = previous + 1; g < 256; ++g) {
    network.green_start[static_cast<std::size_t>(g)] = kNetworkSize - 1;
  }
  for (std::size_t i = 0; i < kNetworkSize; ++i) {
    for (std::size_t k = 0; k < 5; ++k) network.sorted_channels[k][i] = network.by_green[i][k];
  }
}

}  // namespace

ColourNetwork train_network(std::span<const std::uint8_t> rgba, int sampling_factor) {
  if (rgba.size() < 4) raise_fault("NeuQuant needs at least one pixel");
  const auto trainer = std::make_unique<Trainer>();
  trainer->learn(rgba, sampling_factor);
  ColourNetwork network;
  for (std::size_t i = 0; i < kNetworkSize; ++i) {
    for (std::size_t c = 0; c < 4; ++c) network.colours[i][c] = unbias(trainer->channels[c][i]);
  }
  build_green_index(network);
  return network;
}

// Every neuron is measured (a branch-free loop that vectorises) and ranked by its distance, then
// by when the green-ordered search would meet it: step k up from the start position comes
// before step k down, which comes before step k + 1 up. That search finds the same neuron: the
// first neuron it would meet at the least distance is never passed over, since a direction stops
// only at a neuron whose green difference alone reaches a distance already found, and so does
// every neuron beyond it.
TARNWICK_AVX2_CLONES
std::uint8_t nearest_colour(const ColourNetwork& network, std::uint8_t r, std::uint8_t g,
                            std::uint8_t b, std::uint8_t a) {
  const auto& c = network.sorted_channels;
  const int start = network.green_start[g];
  // Distance (at most 4 × 255) above a 9-bit rank (at most 2 × 255).
  std::uint32_t best = UINT32_MAX;
  for (int j = 0; j < kNetworkSize; ++j) {
    const int distance = std::abs(c[0][static_cast<std::size_t>(j)] - r) +
                         std::abs(c[1][static_cast<std::size_t>(j)] - g) +
                         std::abs(c[2][static_cast<std::size_t>(j)] - b) +
                         std::abs(c[3][static_cast<std::size_t>(j)] - a);
    const int rank = j >= start ? 2 * (j - start) : 2 * (start - 1 - j) + 1;
    best = std::min(best, static_cast<std::uint32_t>(distance) << 9 | static_cast<std::uint32_t>(rank));
  }
  const int rank = static_cast<int>(best & 0x1FF);
  const int j = rank % 2 == 0 ? start + rank / 2 : start - 1 - rank / 2;
  return static_cast<std::uint8_t>(c[4][static_cast<std::size_t>(j)]);
}

}  // namespace tarnwick::gif
