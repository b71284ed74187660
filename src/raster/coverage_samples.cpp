#include "raster/coverage_samples.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <numbers>

namespace tarnwick::raster {

HalfPlaneMasks::HalfPlaneMasks() {
  for (int a = 0; a < kAngles; ++a) {
    const double angle = 2 * std::numbers::pi * a / kAngles;
    const double nx = std::cos(angle), ny = std::sin(angle);
    // The samples in order of s · n: each offset's mask adds those up to it to the one before.
    std::array<std::pair<double, int>, kPixelSamples> order;
    for (int j = 0; j < kPixelSamples; ++j)
      order[static_cast<std::size_t>(j)] = {kSampleX[static_cast<std::size_t>(j)] * nx +
                                                kSampleY[static_cast<std::size_t>(j)] * ny,
                                            j};
    std::sort(order.begin(), order.end());
    SampleMask mask = 0;
    std::size_t next = 0;
    for (int k = 0; k <= kOffsets; ++k) {
      const double t = -kOffsetReach + k * static_cast<double>(kOffsetStep);
      for (; next < order.size() && order[next].first <= t; ++next)
        mask |= SampleMask{1} << order[next].second;
      masks_[static_cast<std::size_t>(a) * (kOffsets + 1) + static_cast<std::size_t>(k)] = mask;
    }
  }
}

const HalfPlaneMasks& HalfPlaneMasks::get() {
  static const HalfPlaneMasks table;
  return table;
}

int HalfPlaneMasks::angle_of(float nx, float ny) {
  // atan of the smaller over the larger component, by a polynomial good to 0.0015 radians (a
  // sixteenth of the table's step), turned into the octant it came from.
  const float ax = std::fabs(nx), ay = std::fabs(ny);
  const float big = std::max(ax, ay);
  if (!(big > 0)) return 0;
  const float t = std::min(ax, ay) / big;
  const float radians = 0.7853982f * t - t * (t - 1.0f) * (0.2447f + 0.0663f * t);
  float turns = radians * static_cast<float>(0.5 / std::numbers::pi);
  if (ay > ax) turns = 0.25f - turns;
  if (nx < 0) turns = 0.5f - turns;
  if (ny < 0) turns = -turns;
  // turns lies in [-0.5, 1]: rounded by truncating a positive value.
  const int step = static_cast<int>(turns * kAngles + (2 * kAngles + 0.5f)) - 2 * kAngles;
  return ((step % kAngles) + kAngles) % kAngles;
}

}  // namespace tarnwick::raster
