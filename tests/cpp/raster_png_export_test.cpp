#include <gtest/gtest.h>

#include <vector>

#include "raster/png_export.h"

namespace tarnwick::raster {
namespace {

TEST(PngExport, UnpremultipliesInSixtyFourBitFloats) {
  const struct {
    std::vector<std::uint8_t> premultiplied, straight;
  } cases[] = {
      {{64, 0, 0, 128}, {128, 0, 0, 128}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}},  // opaque: unchanged
      {{9, 9, 9, 0}, {0, 0, 0, 0}},            // fully transparent
      {{200, 1, 0, 100}, {255, 3, 0, 100}},  // 200 / (100 / 255) is past 255; 2.55 + 0.5 truncates
                                             // to 3
      {{1, 2, 3, 3}, {85, 170, 255, 3}},
  };
  for (const auto& c : cases) {
    // Enough pixels for several parallel jobs, every one the same.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 70'000; ++i)
      pixels.insert(pixels.end(), c.premultiplied.begin(), c.premultiplied.end());
    unpremultiply_in_place(pixels);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      ASSERT_EQ(std::vector<std::uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), c.straight)
          << i / 4;
    }
  }
}

}  // namespace
}  // namespace tarnwick::raster
