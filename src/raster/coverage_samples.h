#pragma once
// Coverage by 64 samples per pixel. A pixel's coverage by a shape is the share of its 64 sample
// points inside the shape, kept as a 64-bit mask, so that the coverage of a union of shapes is
// the OR of their masks: where shapes overlap inside a pixel the overlap counts once, whatever
// the order in which they were drawn.

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarnwick::raster {

using SampleMask = std::uint64_t;
inline constexpr SampleMask kAllSamples = ~SampleMask{0};
inline constexpr int kPixelSamples = 64;

// Sample j lies at (kSampleX[j], kSampleY[j]) from the pixel's centre: one sample in each
// sixty-fourth of the pixel's width and one in each sixty-fourth of its height, the rows permuted
// so that the share of samples on one side of a straight edge, at any angle and offset, differs
// from the share of the pixel's area by at most 0.045 (0.011 on average).
inline constexpr std::array<std::uint8_t, kPixelSamples> kSampleRows = {
    14, 37, 5,  50, 23, 54, 20, 61, 39, 43, 32, 6,  60, 9,  19, 49, 34, 16, 26, 1,  45, 58,
    35, 10, 51, 27, 4,  42, 15, 59, 22, 52, 33, 2,  40, 12, 47, 24, 63, 31, 7,  56, 38, 18,
    46, 3,  28, 11, 21, 55, 62, 41, 13, 48, 25, 30, 0,  53, 36, 8,  57, 44, 17, 29};

namespace detail {
// The centres of the 64 sixty-fourths of a pixel, in the order `index` gives them.
constexpr std::array<float, kPixelSamples> sixty_fourths(bool permuted) {
  std::array<float, kPixelSamples> offsets{};
  for (std::size_t j = 0; j < kPixelSamples; ++j) {
    const float index = static_cast<float>(permuted ? kSampleRows[j] : j);
    offsets[j] = (index + 0.5f) / 64.0f - 0.5f;
  }
  return offsets;
}
}  // namespace detail

inline constexpr std::array<float, kPixelSamples> kSampleX = detail::sixty_fourths(false);
inline constexpr std::array<float, kPixelSamples> kSampleY = detail::sixty_fourths(true);

constexpr int sample_count(SampleMask mask) {
  mask = mask - (mask >> 1 & 0x5555555555555555ull);
  mask = (mask & 0x3333333333333333ull) + (mask >> 2 & 0x3333333333333333ull);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((mask * 0x0101010101010101ull) >> 56);
}

// The 8-bit coverage of a mask: samples inside × 255 / 64, rounded.
constexpr std::uint32_t mask_coverage(SampleMask mask) {
  return (static_cast<std::uint32_t>(sample_count(mask)) * 255 + 32) / 64;
}

// The samples on one side of straight lines, tabulated: for a unit normal n at one of kAngles
// directions round the circle and an offset t, the samples s with s · n ≤ t. Offsets are steps of
// kOffsetStep from -kOffsetReach; every sample lies within kOffsetReach of the centre along any
// normal, so an offset below the table's range holds no sample and one above it holds them all.
class HalfPlaneMasks {
 public:
  static constexpr int kAngles = 256;
  static constexpr int kOffsets = 128;
  static constexpr float kOffsetReach = 0.7072f;
  static constexpr float kOffsetStep = 2 * kOffsetReach / kOffsets;

  // The table, built on first use.
  static const HalfPlaneMasks& get();

  // The direction of the table nearest to the unit normal (nx, ny).
  static int angle_of(float nx, float ny);

  // The masks of one direction: below(t) holds the samples with s · n ≤ t, the offset rounded to
  // the table's step.
  class Row {
   public:
    Row() = default;
    explicit Row(const SampleMask* masks) : masks_(masks) {}
    SampleMask below(float t) const { return at_step((t + kOffsetReach) * (1.0f / kOffsetStep) + 0.5f); }
    // The mask of an offset already in the table's steps from -kOffsetReach, plus a half for
    // rounding: the offsets beyond either end of the table take its end.
    SampleMask at_step(double step) const {
      return masks_[static_cast<std::size_t>(std::clamp(step, 0.0, static_cast<double>(kOffsets)))];
    }

   private:
    const SampleMask* masks_;
  };
  Row row(int angle) const {
    return Row(masks_.data() + static_cast<std::size_t>(angle) * (kOffsets + 1));
  }

 private:
  HalfPlaneMasks();
  std::array<SampleMask, static_cast<std::size_t>(kAngles) * (kOffsets + 1)> masks_;
};

}  // namespace tarnwick::raster
