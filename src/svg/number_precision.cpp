#include "svg/number_precision.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::svg {

namespace {

constexpr int kMaxDecimals = kDocumentDecimals + kMaxExtraDecimals;

// A scale factor's rounding error moves a local coordinate x by error × x, and the content of a
// group scaled by m spans about (page size) / m local units. Six significant digits keep that
// within 0.05 pt for pages up to 10,000 pt.
constexpr int kMatrixSignificantDigits = 6;

// The stretch up to which three decimals keep the document error within 0.05 pt. The slack
// keeps a stretch of exactly 100 (or 1000, ...) that picked up round-off while being composed
// from rotated entries on the side of fewer decimals.
constexpr double kThreeDecimalStretch = 100 * (1 + 1e-9);

}  // namespace

int matrix_entry_decimals(const Affine& transform) {
  double largest = 0;
  for (const double entry : {transform.a, transform.b, transform.c, transform.d}) {
    if (!std::isfinite(entry)) return kDocumentDecimals;
    largest = std::max(largest, std::abs(entry));
  }
  if (largest == 0 || largest >= 0.1) return kDocumentDecimals;
  // The position of the largest entry's first significant digit after the point.
  int leading = 2;
  for (double unit = 0.01; largest < unit && leading < kMaxDecimals; unit /= 10) ++leading;
  return std::min(leading - 1 + kMatrixSignificantDigits, kMaxDecimals);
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
