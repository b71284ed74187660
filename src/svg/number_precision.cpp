#include "svg/number_precision.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/number_text.h"

namespace tarnwick::svg {

namespace {

constexpr int kMaxDecimals = kDocumentDecimals + kMaxExtraDecimals;

// Six significant digits of a scale s keep its content within 0.05 pt on pages up to 10,000 pt
// (content that s brings onto such a page spans up to 10,000 / s local units); the budget adds
// more where the content reaches further.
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

// What the rounding adds to one column of the matrix (or to its translation).
Point column_offset(double x, double y, int decimals) {
  return {rounding_offset(x, decimals), rounding_offset(y, decimals)};
}

double length(Point p) { return std::hypot(p.x, p.y); }

}  // namespace

AxisDecimals matrix_axis_decimals(const Affine& transform) {
  return {scale_decimals(transform.a, transform.b), scale_decimals(transform.c, transform.d)};
}

double rounding_offset(double value, int decimals) {
  // Whole numbers (most matrices hold nothing else) are written exactly at any count.
  if (!std::isfinite(value) || value == std::trunc(value)) return 0;
  const std::string text = format_fixed(value, decimals);
  double written = 0;
  std::from_chars(text.data(), text.data() + text.size(), written);
  return written - value;
}

bool linear_part_is_exact(const Affine& transform) {
  const AxisDecimals axis = matrix_axis_decimals(transform);
  return length(column_offset(transform.a, transform.b, axis.x)) == 0 &&
         length(column_offset(transform.c, transform.d, axis.y)) == 0;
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

double coordinate_error(int decimals, double stretch) {
  // Two half units on each axis: one unit, times the square root of two for the two axes.
  return std::sqrt(2.0) * std::pow(10.0, -decimals) * stretch;
}

int budgeted_coordinate_decimals(double stretch) {
  int decimals = coordinate_decimals(stretch);
  if (!std::isfinite(stretch)) return decimals;
  while (decimals < kMaxDecimals && coordinate_error(decimals, stretch) > kErrorBudget / 2) {
    ++decimals;
  }
  return decimals;
}

double matrix_error(const Affine& transform, MatrixDecimals decimals, Reach reach) {
  const Point x = column_offset(transform.a, transform.b, decimals.axis.x);
  const Point y = column_offset(transform.c, transform.d, decimals.axis.y);
  const Point t = column_offset(transform.e, transform.f, decimals.translation);
  // The offset is affine in the point, so its length over the box of the reach is largest at a
  // corner.
  double worst = 0;
  for (const double u : {-reach.x, reach.x}) {
    for (const double v : {-reach.y, reach.y}) {
      worst = std::max(worst, length({x.x * u + y.x * v + t.x, x.y * u + y.y * v + t.y}));
    }
  }
  return worst;
}

MatrixDecimals matrix_decimals(const Affine& transform, Reach reach, int translation_floor,
                               double allowance) {
  const AxisDecimals floor = matrix_axis_decimals(transform);
  MatrixDecimals decimals{floor, translation_floor};
  int* const parts[] = {&decimals.axis.x, &decimals.axis.y, &decimals.translation};
  const int floors[] = {floor.x, floor.y, translation_floor};
  const auto within = [&] { return matrix_error(transform, decimals, reach) <= allowance; };
  while (!within()) {
    const double moves[] = {
        length(column_offset(transform.a, transform.b, decimals.axis.x)) * reach.x,
        length(column_offset(transform.c, transform.d, decimals.axis.y)) * reach.y,
        length(column_offset(transform.e, transform.f, decimals.translation))};
    int* most = nullptr;
    double largest = 0;
    for (int i = 0; i < 3; ++i) {
      if (*parts[i] < kMaxDecimals && moves[i] > largest) {
        largest = moves[i];
        most = parts[i];
      }
    }
    if (most == nullptr) return decimals;
    ++*most;
  }
  // A part raised early may need fewer decimals once the others have been raised.
  for (int i = 0; i < 3; ++i) {
    while (*parts[i] > floors[i]) {
      --*parts[i];
      if (!within()) {
        ++*parts[i];
        break;
      }
    }
  }
  return decimals;
}

}  // namespace tarnwick::svg
