// How many decimals the SVG writer gives scale factors and coordinates: three for ordinary
// figures, more only where three would move the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "common/number_text.h"
#include "svg/number_precision.h"

namespace tarnwick::svg {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Affine rotated(double scale, double degrees) {
  const double t = degrees * std::numbers::pi / 180;
  return {scale * std::cos(t), scale * std::sin(t), -scale * std::sin(t), scale * std::cos(t),
          0, 0};
}

struct MatrixCase {
  const char* what;
  Affine transform;
  int x_decimals;
  int y_decimals;
};

TEST(SvgNumberPrecision, ScaleEntriesKeepSixSignificantDigitsBelowATenth) {
  const MatrixCase cases[] = {
      {"identity", {}, 3, 3},
      {"scale 0.1", {0.1, 0, 0, 0.1, 0, 0}, 3, 3},
      {"scale 0.1 turned 45 degrees", rotated(0.1, 45), 3, 3},
      {"30 degrees", rotated(1, 30), 3, 3},
      {"tiny shear in a unit scale", {0.25, 1e-4, -1e-4, 0.25, 0, 0}, 3, 3},
      {"scale 4e8", {4e8, 0, 0, 4e8, 0, 0}, 3, 3},
      {"just below a tenth", {0.0999, 0, 0, 0.0999, 0, 0}, 7, 7},
      {"scale 0.0123", {0.0123, 0, 0, 0.0123, 0, 0}, 7, 7},
      {"scale 0.01", {0.01, 0, 0, 0.01, 0, 0}, 7, 7},
      {"scale 4e-4", {4e-4, 0, 0, 4e-4, 0, 0}, 9, 9},
      {"scale 4e-4 turned 30 degrees", rotated(4e-4, 30), 9, 9},
      {"scale 1e-6", {1e-6, 0, 0, 1e-6, 0, 0}, 11, 11},
      {"data axes", {2e-4, 0, 0, -3e3, 0, 0}, 9, 3},
      {"x axis collapsed", {0, 0, 0, 1e-5, 0, 0}, 3, 10},
      {"all zero", {0, 0, 0, 0, 5, 5}, 3, 3},
      {"NaN on x", {kNaN, 0, 0, 1e-3, 0, 0}, 3, 8},
      {"infinite on y", {1e-3, 0, 0, -kInf, 0, 0}, 8, 3},
      {"far below the cap", {1e-300, 0, 0, 1e-300, 0, 0}, 43, 43},
  };
  for (const MatrixCase& c : cases) {
    const AxisDecimals decimals = matrix_axis_decimals(c.transform);
    EXPECT_EQ(decimals.x, c.x_decimals) << c.what;
    EXPECT_EQ(decimals.y, c.y_decimals) << c.what;
  }
}

TEST(SvgNumberPrecision, SmallScalesAreWrittenToWithinFiveMillionthsOfThemselves) {
  for (const double scale : {0.0999999, 0.0123456789, 4.1234567e-4, 1.00000049e-6, 7.7e-20}) {
    const int decimals = matrix_axis_decimals({scale, 0, 0, scale, 0, 0}).x;
    const double written = std::stod(format_fixed(scale, decimals));
    EXPECT_LE(std::abs(written - scale), 5e-6 * scale) << scale << " with " << decimals;
  }
}

struct StretchCase {
  double stretch;
  int decimals;
};

TEST(SvgNumberPrecision, CoordinatesGetADecimalForEachTenfoldStretchPastAHundred) {
  const StretchCase cases[] = {
      {0, 3},      {1e-6, 3},    {1, 3},       {2, 3},      {100, 3},
      {rotated(100, 30).largest_stretch(), 3},  // 100 with round-off from the rotation
      {100.1, 4},  {1000, 4},    {1000.5, 5},  {1e4, 5},    {4e8, 10},
      {kNaN, 3},   {kInf, 3},    {1e300, 43},
  };
  for (const StretchCase& c : cases) {
    EXPECT_EQ(coordinate_decimals(c.stretch), c.decimals) << c.stretch;
  }
}

TEST(SvgNumberPrecision, CoordinateDecimalsKeepTheDocumentErrorWithinFiveHundredthsOfAPoint) {
  // Half a unit in the last decimal, stretched, stays within 0.05 pt.
  for (double stretch = 1; stretch < 1e12; stretch *= 1.37) {
    const int decimals = coordinate_decimals(stretch);
    EXPECT_LE(0.5 * std::pow(10.0, -decimals) * stretch, 0.05 * (1 + 1e-9)) << stretch;
  }
}

}  // namespace
}  // namespace tarnwick::svg
