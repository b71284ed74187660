/*
 * Checks how quantize_rgba turns RGBA bytes into a palette and one index per pixel. A frame of at
 * most 256 distinct opaque colours, with all alpha-0 pixels sharing one entry, gets an exact
 * palette sorted by red, green, blue. Past that the palette comes from train_network. Each index
 * is then nearest_colour's answer for the pixel. nearest_colour is checked against a brute-force
 * minimum and against a green-ordered reference search, which must agree with it even on ties.
 */
#include "gif/quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "gif/neuquant.h"

namespace tarnwick::gif {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Flattens pixels into the byte layout quantize_rgba takes: four bytes per pixel, R G B A, in
// pixel order.
std::vector<std::uint8_t> rgba_of(const std::vector<Pixel>& pixels) {
  std::vector<std::uint8_t> bytes;
  for (const Pixel& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}

// Pixel i starts at byte 4 * i, so the byte count must be at least 4 * (i + 1).
Pixel pixel_at(std::span<const std::uint8_t> rgba, std::size_t i) {
  return {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
}

// The worst error over red, green and blue only; alpha is ignored. For example, palette {10, 20,
// 30} against pixel {12, 17, 30, 0} gives 3.
int channel_error(const RgbColour& palette_colour, const Pixel& p) {
  int worst = 0;
  for (std::size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(palette_colour[c] - p[c]));
  return worst;
}

// A smooth opaque image of many more than 256 colours, as anti-aliased curves over a colour
// ramp give: a plain background with a few smooth gradients.
std::vector<std::uint8_t> gradient_frame(int width, int height) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The left half is pure white, so a large share of pixels hold one colour.
      if (x < width / 2) {
        rgba.insert(rgba.end(), {255, 255, 255, 255});
      } else {
        // The ramp varies with both x and y, and its blue channel wraps every 768 steps of x + y.
        // Together these give far more than 256 colours.
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 255 / width),
                                 static_cast<std::uint8_t>(y * 255 / height),
                                 static_cast<std::uint8_t>(((x + y) / 3) % 256), 255});
      }
    }
  }
  return rgba;
}

// A single colour uses the exact path. Its only entry is index 0, and with no alpha-0 pixel no
// transparent index is set.
TEST(GifQuantize, OneColourGivesOnePaletteEntry) {
  const auto rgba = rgba_of(std::vector<Pixel>(50, Pixel{12, 34, 56, 255}));
  const QuantizedFrame frame = quantize_rgba(rgba, kSamplingFactor).value();
  ASSERT_EQ(frame.palette.size(), 1u);
  EXPECT_EQ(frame.palette[0], (RgbColour{12, 34, 56}));
  EXPECT_EQ(frame.indices, std::vector<std::uint8_t>(50, 0));
  EXPECT_FALSE(frame.transparent.has_value());
}

// Indices follow the sorted order, not the order of first appearance. The first pixel {200, 0, 0}
// sorts last among five colours, so it gets index 4.
TEST(GifQuantize, ExactPaletteIsSortedByRedGreenBlue) {
  const std::vector<Pixel> pixels = {{200, 0, 0, 255}, {10, 50, 0, 255}, {10, 5, 9, 255},
                                     {10, 5, 3, 255},  {200, 0, 0, 255}, {0, 255, 255, 255}};
  const QuantizedFrame frame = quantize_rgba(rgba_of(pixels), kSamplingFactor).value();
  EXPECT_EQ(frame.palette, (std::vector<RgbColour>{
                               {0, 255, 255}, {10, 5, 3}, {10, 5, 9}, {10, 50, 0}, {200, 0, 0}}));
  EXPECT_EQ(frame.indices, (std::vector<std::uint8_t>{4, 3, 2, 1, 4, 0}));
}

// Alpha 1 and 128 count as fully opaque, so the three {9, 9, 9} pixels share index 0. Both alpha-0
// pixels map to one entry even though their RGB differs.
TEST(GifQuantize, AlphaCountsAsOpaqueUnlessZeroAndTransparentPixelsShareTheFirstColour) {
  const std::vector<Pixel> pixels = {{9, 9, 9, 255}, {50, 60, 70, 0}, {9, 9, 9, 1},
                                     {1, 2, 3, 0},   {9, 9, 9, 128}, {200, 0, 0, 255}};
  const QuantizedFrame frame = quantize_rgba(rgba_of(pixels), kSamplingFactor).value();
  // By red: 9, then 50 (the transparent colour, taken from the first alpha-0 pixel), then 200.
  EXPECT_EQ(frame.palette, (std::vector<RgbColour>{{9, 9, 9}, {50, 60, 70}, {200, 0, 0}}));
  EXPECT_EQ(frame.indices, (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 2}));
  ASSERT_TRUE(frame.transparent.has_value());
  EXPECT_EQ(*frame.transparent, 1);
}

// Red is 255 - i, so all 256 colours differ and the exact path just fits.
TEST(GifQuantize, ExactlyTwoHundredFiftySixColoursStayExactAndOneMoreUsesTheNetwork) {
  std::vector<Pixel> pixels;
  for (int i = 0; i < 256; ++i) {
    pixels.push_back({static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2), 7, 255});
  }
  // Repeat them so that the frame is large enough for sampling.
  std::vector<Pixel> repeated;
  // Eight copies give 2048 pixels, which is enough for the network's sampling when the next colour
  // is added.
  for (int k = 0; k < 8; ++k) repeated.insert(repeated.end(), pixels.begin(), pixels.end());
  const QuantizedFrame exact = quantize_rgba(rgba_of(repeated), kSamplingFactor).value();
  ASSERT_EQ(exact.palette.size(), 256u);
  EXPECT_TRUE(std::is_sorted(exact.palette.begin(), exact.palette.end()));
  for (std::size_t i = 0; i < repeated.size(); ++i) {
    EXPECT_EQ(channel_error(exact.palette[exact.indices[i]], repeated[i]), 0);
  }

  // A 257th distinct colour moves quantization from the exact path to the network.
  repeated.push_back({1, 2, 3, 255});
  const auto rgba = rgba_of(repeated);
  const QuantizedFrame network = quantize_rgba(rgba, kSamplingFactor).value();
  EXPECT_EQ(network.palette.size(), 256u);
  ASSERT_EQ(network.indices.size(), repeated.size());
  // The palette is the network's, not the frame's colours, and close to them on average (a
  // few hundred samples train the network here; the lone extra colour may not be among them).
  EXPECT_NE(network.palette, exact.palette);
  double total = 0;
  for (std::size_t i = 0; i < repeated.size(); ++i) {
    total += channel_error(network.palette[network.indices[i]], repeated[i]);
  }
  // The mean error is taken over every pixel, the lone extra colour included.
  EXPECT_LT(total / static_cast<double>(repeated.size()), 8.0);
}

// A 400 x 300 gradient frame needs the network. The bounds are on the mean error and on the worst
// single pixel.
TEST(GifQuantize, NetworkPaletteStaysCloseToSmoothImages) {
  const int width = 400, height = 300;
  const auto rgba = gradient_frame(width, height);
  const QuantizedFrame frame = quantize_rgba(rgba, kSamplingFactor).value();
  ASSERT_EQ(frame.palette.size(), 256u);
  double total = 0;
  int worst = 0;
  const std::size_t n = rgba.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    const int error = channel_error(frame.palette[frame.indices[i]], pixel_at(rgba, i));
    total += error;
    worst = std::max(worst, error);
  }
  // The white half is reproduced almost exactly; the ramp within a few levels.
  EXPECT_LE(channel_error(frame.palette[frame.indices[0]], {255, 255, 255, 255}), 2);
  EXPECT_LT(total / static_cast<double>(n), 6.0);
  EXPECT_LE(worst, 40);
}

// Training here uses the same sampling factor as quantize_rgba, so both calls are expected to
// build the same network. The palette must be its colours without alpha, and the indices its
// nearest colours.
TEST(GifQuantize, ParallelIndicesAreTheNetworksNearestColours) {
  const auto rgba = gradient_frame(700, 300);  // several index jobs
  const ColourNetwork network = train_network(rgba, kSamplingFactor);
  const QuantizedFrame frame = quantize_rgba(rgba, kSamplingFactor).value();
  for (std::size_t i = 0; i < network.colours.size(); ++i) {
    const auto& c = network.colours[i];
    EXPECT_EQ(frame.palette[i], (RgbColour{c[0], c[1], c[2]}));
  }
  // Every 37th pixel is sampled, which spreads the checks across the whole frame.
  for (std::size_t i = 0; i < rgba.size() / 4; i += 37) {
    const Pixel p = pixel_at(rgba, i);
    ASSERT_EQ(frame.indices[i], nearest_colour(network, p[0], p[1], p[2], p[3])) << i;
  }
}

// Only the winning distance is compared, not the index, so a tie between equally near neurons
// passes whichever one is returned. Odd trials are opaque; even trials take a random alpha, and
// alpha counts in the distance.
TEST(GifNeuQuant, SearchFindsTheNearestColourByAbsoluteDifferences) {
  const auto rgba = gradient_frame(300, 200);
  const ColourNetwork network = train_network(rgba, kSamplingFactor);
  std::mt19937 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    const Pixel p = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                     static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(trial % 2 ? 255 : rng())};
    int best = INT32_MAX;
    for (const auto& c : network.colours) {
      int d = 0;
      for (std::size_t k = 0; k < 4; ++k) d += std::abs(c[k] - p[k]);
      best = std::min(best, d);
    }
    const auto& found = network.colours[nearest_colour(network, p[0], p[1], p[2], p[3])];
    int d = 0;
    for (std::size_t k = 0; k < 4; ++k) d += std::abs(found[k] - p[k]);
    EXPECT_EQ(d, best);
  }
}

// The published search: up and down the green order from the colour's start position, one step
// each way in turn, each direction stopping once its green difference alone reaches the best
// distance found, keeping only strictly nearer neurons.
std::uint8_t green_ordered_search(const ColourNetwork& network, int r, int g, int b, int a) {
  // Each neuron n holds r, g, b, a in n[0..3] and its palette index in n[4]. The search starts at
  // green_start[g] going up and just below it going down.
  int best_distance = INT32_MAX, best = 0;
  int up = network.green_start[static_cast<std::size_t>(g)], down = up - 1;
  const auto consider = [&](const std::array<int, 5>& n) {
    const int d = std::abs(n[0] - r) + std::abs(n[1] - g) + std::abs(n[2] - b) + std::abs(n[3] - a);
    // Only a strictly smaller distance replaces the best. On a tie the neuron visited first wins,
    // so the visiting order decides ties, and nearest_colour must follow the same order.
    if (d < best_distance) {
      best_distance = d;
      best = n[4];
    }
  };
  // The walk alternates one step up and one step down until both directions have stopped or run
  // off the table.
  while (up < kNetworkSize || down >= 0) {
    if (up < kNetworkSize) {
      const auto& n = network.by_green[static_cast<std::size_t>(up)];
      // Upward the green gap is n[1] - g, which alone is a lower bound on the full distance. Once
      // it reaches the best distance, nothing further in that direction can be strictly nearer.
      if (n[1] - g >= best_distance) {
        up = kNetworkSize;
      } else {
        ++up;
        consider(n);
      }
    }
    if (down >= 0) {
      const auto& n = network.by_green[static_cast<std::size_t>(down)];
      if (g - n[1] >= best_distance) {
        down = -1;
      } else {
        --down;
        consider(n);
      }
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Index equality is checked here, not just distance, so the tie-breaking order matters.
TEST(GifNeuQuant, NearestColourIsTheOneTheGreenOrderedSearchFinds) {
  // Networks with many equally distant neurons (few colours, repeated greens) and smooth ones;
  // colours at random and on a coarse grid, where ties are common.
  std::vector<Pixel> blocks;
  // The value v changes every 997 pixels, so the frame holds a few dozen flat blocks. Green v / 2
  // * 2 drops the low bit, so colours repeat greens. Every third pixel is transparent.
  for (int i = 0; i < 40'000; ++i) {
    const auto v = static_cast<std::uint8_t>((i / 997) * 37);
    blocks.push_back({v, static_cast<std::uint8_t>(v / 2 * 2), static_cast<std::uint8_t>(255 - v),
                      static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 255)});
  }
  std::mt19937 rng(11);
  for (const auto& rgba : {gradient_frame(300, 200), rgba_of(blocks)}) {
    const ColourNetwork network = train_network(rgba, kSamplingFactor);
    for (int trial = 0; trial < 20'000; ++trial) {
      const Pixel p = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                       static_cast<std::uint8_t>(rng()),
                       static_cast<std::uint8_t>(trial % 2 ? 255 : rng())};
      ASSERT_EQ(nearest_colour(network, p[0], p[1], p[2], p[3]),
                green_ordered_search(network, p[0], p[1], p[2], p[3]))
          << trial;
    }
    // The grid steps are red 15, green 5 and blue 51, at alpha 0 and 255. Coarse grids hit equal
    // distances often.
    for (int r = 0; r < 256; r += 15) {
      for (int g = 0; g < 256; g += 5) {
        for (int b = 0; b < 256; b += 51) {
          for (const int a : {0, 255}) {
            ASSERT_EQ(nearest_colour(network, static_cast<std::uint8_t>(r),
                                     static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                                     static_cast<std::uint8_t>(a)),
                      green_ordered_search(network, r, g, b, a))
                << r << " " << g << " " << b << " " << a;
          }
        }
      }
    }
  }
}

// Red i % 256 with green i / 2 makes all 300 pixels distinct. That is above 256, so the network
// path runs on a frame smaller than its sampling strides.
TEST(GifNeuQuant, TinyImagesAreLearnedWhole) {
  // Fewer pixels than the sampling strides: every pixel is visited, and nothing divides by zero.
  std::vector<Pixel> pixels;
  for (int i = 0; i < 300; ++i) {
    pixels.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 2), 0, 255});
  }
  const auto rgba = rgba_of(pixels);
  const QuantizedFrame frame = quantize_rgba(rgba, kSamplingFactor).value();
  EXPECT_EQ(frame.palette.size(), 256u);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_LE(channel_error(frame.palette[frame.indices[i]], pixels[i]), 24) << i;
  }
}

}  // namespace
}  // namespace tarnwick::gif
