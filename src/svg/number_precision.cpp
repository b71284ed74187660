#include "svg/number_precision.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::svg {

namespace {

constexpr int kMaxDecimals = kDocumentDecimals + kMaxExtraDecimals;

// A scale factor's rounding error moves a local coordinate u by error × u, and content that a
// group scales by s spans about (page size) / s local units. Six significant digits of s keep
// that within 0.05 pt on pages up to 10,000 pt.
constexpr int kScaleSignificantDigits = 6;

// The slack keeps a length of exactly 0.1 or a stretch of exactly 100 that picked up round-off
// on the way (composed from rotated entries) on the side of three decimals.
constexpr double kSlack = 1e-9;
constexpr double kThreeDecimalScale = 0.1 * (1 - kSlack);
constexpr double kThreeDecimalStretch = 100 * (1 + kSlack);

int scale_decimals(double x, double y) {
  const double length = std::hypot(x, y);
  if (!std::isfinite(length) || length == 0 || length >= kThreeDecimalScale) {
    return kDocumentDecimals;
  }
  // The position after the point of the length's first significant digit.
  int leading = 2;
  for (double unit = 0.01 * (1 - kSlack); length < unit && leading < kMaxDecimals; unit /= 10) {
    ++leading;
  }
  return std::min(leading - 1 + kScaleSignificantDigits, kMaxDecimals);
}

}  // namespace

AxisDecimals matrix_axis_decimals(const Affine& transform) {
  return {scale_decimals(transform.a, transform.b), scale_decimals(transform.c, transform.d)};
}

int coordinate_decimals(double stretch) {
  if (!std::isfinite(stretch)) return kDocumentDecimals;
  int decimals = kDocumentDecimals;
  for (double reach = kThreeDecimalStretch; stretch > reach && decimals < kMaxDecimals;
       reach *= 10) {
    ++decimals;
  }
  return decimals;
}

}  // namespace tarnwick::svg
