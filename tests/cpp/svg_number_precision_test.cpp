// How many decimals the SVG writer gives scale factors and coordinates: three for ordinary
// figures, more only where three would move the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "svg/number_precision.h"

namespace tarnwick::svg {
namespace {

// Each function below gets NaN and infinity as edge cases. The expectations show three decimals,
// or an offset of zero, for a non-finite input.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A uniform scale turned by `degrees` with no translation. Turning brings in sines and cosines,
// such as cos 30° ≈ 0.866025…, which no short decimal holds.
Affine rotated(double scale, double degrees) {
  const double t = degrees * std::numbers::pi / 180;
  return {scale * std::cos(t), scale * std::sin(t), -scale * std::sin(t), scale * std::cos(t),
          0, 0};
}

// `x_decimals` covers the a and b entries and `y_decimals` covers c and d; the last test pairs
// them the same way.
struct MatrixCase {
  const char* what;
  Affine transform;
  int x_decimals;
  int y_decimals;
};

// Per the cases, an axis whose larger entry is at least 0.1 keeps three decimals. Below that, it
// gets enough decimals for six significant digits. For 4e-4 the first significant digit is the
// fourth decimal, and five more give 9. For 1e-6 that is 6 + 5 = 11. Counts stop at 43. A zero or
// non-finite axis falls back to 3, while the other axis is counted by its own entries.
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

// The written text is read back and compared with the scale. For 1.00000049e-6 with 11 decimals,
// "0.00000100000" is off by 4.9e-13, which is under 5e-12.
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

// The cases fit 3 + ceil(log10(stretch / 100)) past a hundred, capped at 43. For 4e8: 4e8 / 100 =
// 4e6, log10 ≈ 6.6, rounded up to 7, so 10 decimals. The rotated case has a stretch a hair above
// 100 and must still get 3.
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

// At a stretch of exactly 100 with three decimals the bound is met exactly (0.0005 × 100 = 0.05),
// so the check allows a relative slack of 1e-9. Multiplying by 1.37 from 1 to 1e12 visits about 88
// stretches.
TEST(SvgNumberPrecision, CoordinateDecimalsKeepTheDocumentErrorWithinFiveHundredthsOfAPoint) {
  // Half a unit in the last decimal, stretched, stays within 0.05 pt.
  for (double stretch = 1; stretch < 1e12; stretch *= 1.37) {
    const int decimals = coordinate_decimals(stretch);
    EXPECT_LE(0.5 * std::pow(10.0, -decimals) * stretch, 0.05 * (1 + 1e-9)) << stretch;
  }
}

struct OffsetCase {
  double value;
  int decimals;
  double offset;
};

// The comparison is exact, so each expected offset is written as the same double subtraction the
// function is expected to make. For 0.1234 with three decimals that is 0.123 − 0.1234, about
// −0.0004. Values that four or six decimals hold give 0.
TEST(SvgNumberPrecision, RoundingOffsetIsWhatTheWrittenFormAddsToTheValue) {
  // The offsets are the written values, read back, less the value.
  const OffsetCase cases[] = {
      {2, 3, 0},
      {0.5, 3, 0},
      {123.456, 3, 0},  // reads back as itself
      {0.1234, 4, 0},
      {7.654321, 6, 0},
      {0.1234, 3, 0.123 - 0.1234},
      {-0.1234, 3, -0.123 + 0.1234},
      {10.0625, 3, 10.062 - 10.0625},  // an exact tie goes to the even digit
      {-20.03125, 3, -20.031 + 20.03125},
      {7.654321, 3, 7.654 - 7.654321},
      {kNaN, 3, 0},
      {-kInf, 3, 0},
  };
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(rounding_offset(c.value, c.decimals), c.offset) << c.value << " with " << c.decimals;
  }
}

// Each entry is tested at the decimals its own axis would get from matrix_axis_decimals. That is
// why 0.0123 counts as exact (seven decimals) while 0.1234 at three does not.
TEST(SvgNumberPrecision, ALinearPartIsExactWhenItsEntriesReadBackAsThemselves) {
  const std::pair<Affine, bool> cases[] = {
      {{}, true},
      {{1, 0, 0, 1, 12.3456, -7.0625}, true},  // the translation is not part of it
      {{2, 0, 0, 3, 0, 0}, true},
      {{0, -1, 1, 0, 24, 300}, true},
      {{-4, 0, 0, 4, 0, 0}, true},
      {{123.456, 0, 0, 0.5, 0, 0}, true},
      {{0.0123, 0, 0, 0.0123, 0, 0}, true},  // within the six significant digits of the floor
      {{0.1234, 0, 0, 1, 0, 0}, false},
      {{1, 0, 0, 0.9876, 0, 0}, false},
      {rotated(1, 30), false},
      {{0.25, 1e-4, -1e-4, 0.25, 0, 0}, false},
  };
  for (const auto& [transform, exact] : cases) {
    EXPECT_EQ(linear_part_is_exact(transform), exact)
        << transform.a << " " << transform.b << " " << transform.c << " " << transform.d;
  }
}

// Going by the cases, the step from three to four decimals falls between stretches 17.6 and 17.7,
// and the next one between 176 and 177.
TEST(SvgNumberPrecision, BudgetedCoordinatesLeaveHalfTheBudgetToTheMatrices) {
  const StretchCase cases[] = {
      {0, 3},     {1, 3},     {17.6, 3},  {17.7, 4},  {100, 4},   {176, 4},
      {177, 5},   {1000, 5},  {4e8, 11},  {kNaN, 3},  {kInf, 3},  {1e300, 43},
  };
  for (const StretchCase& c : cases) {
    EXPECT_EQ(budgeted_coordinate_decimals(c.stretch), c.decimals) << c.stretch;
  }
  // For each stretch the budgeted count is checked three ways. It is never below the unbudgeted
  // count. It keeps the coordinate error within half of kErrorBudget. And whenever it is above
  // kDocumentDecimals, one decimal fewer would break that half.
  for (double stretch = 1e-3; stretch < 1e12; stretch *= 1.37) {
    const int decimals = budgeted_coordinate_decimals(stretch);
    EXPECT_GE(decimals, coordinate_decimals(stretch)) << stretch;
    EXPECT_LE(coordinate_error(decimals, stretch), kErrorBudget / 2) << stretch;
    if (decimals > kDocumentDecimals) {
      EXPECT_GT(coordinate_error(decimals - 1, stretch), kErrorBudget / 2) << stretch;
    }
  }
}

// Tracing m at three decimals: with no reach only the translation counts, giving 0.0005. At x
// reach 4000 the x error is 4000 × 0.0004 + 0.0005 = 1.6005. Adding a y reach of 3000 brings 3000
// × 0.0001 = 0.3 in y, and the result is their hypotenuse. The last matrix's entries all read back
// exactly, so even a reach of a million moves nothing.
TEST(SvgNumberPrecision, AMatrixMovesItsContentAtMostAsFarAsTheCornersOfItsReach) {
  const Affine m{0.1234, 0, 0, 0.4321, 10.0625, 1};
  // As the expected errors show, a default MatrixDecimals writes each part with three decimals.
  const MatrixDecimals three;
  // x by -0.0004 per unit, y by -0.0001 per unit, the translation by -0.0005 in x.
  EXPECT_NEAR(matrix_error(m, three, {}), 0.0005, 1e-12);
  EXPECT_NEAR(matrix_error(m, three, {4000, 0}), 1.6005, 1e-9);
  EXPECT_NEAR(matrix_error(m, three, {4000, 3000}), std::hypot(1.6005, 0.3), 1e-9);
  EXPECT_EQ(matrix_error({2, 0, 0, 3, 0.5, 0.25}, three, {1e6, 1e6}), 0);
}

// A matrix together with how far its content reaches on each axis.
struct BudgetCase {
  const char* what;
  Affine transform;
  Reach reach;
};

// Scales no short decimal holds, on one axis and on both, turned, with content from a few units
// out to far past a page.
std::vector<BudgetCase> budget_cases() {
  std::vector<BudgetCase> cases;
  for (const double s : {0.1234, 0.4321, 0.9876, 1.2345, 3.21, 7.654321, 123.456, 0.00123}) {
    // The middle reach, 600 / s, places content about a page out once the scale is applied.
    for (const double reach : {10.0, 600 / s, 4000.0}) {
      cases.push_back({"on x", {s, 0, 0, 1, 10.0625, -20.03125}, {reach, reach}});
      cases.push_back({"on both", {s, 0, 0, s, 10.0625, -20.03125}, {reach, reach}});
      const Affine turned = rotated(s, 30);
      // The turned cases reach only 1 unit in y, so most of the error comes from the x reach.
      cases.push_back({"turned", {turned.a, turned.b, turned.c, turned.d, 0.4444, 7}, {reach, 1}});
    }
  }
  return cases;
}

// Each case is tried under three allowances, from loose to nearly nothing.
TEST(SvgNumberPrecision, MatrixDecimalsKeepTheContentWithinTheAllowance) {
  for (const BudgetCase& c : budget_cases()) {
    for (const double allowance : {0.05, 0.0125, 1e-4}) {
      const MatrixDecimals decimals = matrix_decimals(c.transform, c.reach, 3, allowance);
      const std::string what = std::string(c.what) + " " + std::to_string(c.transform.a) +
                               " reach " + std::to_string(c.reach.x) + " within " +
                               std::to_string(allowance);
      EXPECT_LE(matrix_error(c.transform, decimals, c.reach), allowance) << what;
      // Never below the floors.
      const AxisDecimals floor = matrix_axis_decimals(c.transform);
      EXPECT_GE(decimals.axis.x, floor.x) << what;
      EXPECT_GE(decimals.axis.y, floor.y) << what;
      EXPECT_GE(decimals.translation, 3) << what;
      // Every decimal added is needed: one fewer on any part raised above its floor breaks the
      // allowance.
      const int floors[] = {floor.x, floor.y, 3};
      // Each part above its floor gets its own trial. `fewer` is copied fresh per part, and
      // `count` points into that copy, so each trial lowers only one part by one decimal.
      for (int part = 0; part < 3; ++part) {
        MatrixDecimals fewer = decimals;
        int* count[] = {&fewer.axis.x, &fewer.axis.y, &fewer.translation};
        if (*count[part] == floors[part]) continue;
        --*count[part];
        EXPECT_GT(matrix_error(c.transform, fewer, c.reach), allowance) << what << " part " << part;
      }
    }
  }
}

// Far out, 4000 × 0.0004 = 1.6 breaks the allowance, and four decimals hold 0.1234 exactly. In
// `one_axis`, the y axis reaches only 10, so 10 × 0.0001 = 0.001 leaves it at three.
TEST(SvgNumberPrecision, MatrixDecimalsKeepTheFloorsWhereTheyMeetTheAllowance) {
  // Three decimals of 0.1234 move a point 10 units out by 0.004.
  const MatrixDecimals near = matrix_decimals({0.1234, 0, 0, 0.1234, 5, 5}, {10, 10}, 3, 0.05);
  EXPECT_EQ(near.axis.x, 3);
  EXPECT_EQ(near.axis.y, 3);
  EXPECT_EQ(near.translation, 3);
  // 4000 units out, four decimals write it exactly.
  const MatrixDecimals far = matrix_decimals({0.1234, 0, 0, 0.1234, 5, 5}, {4000, 4000}, 3, 0.05);
  EXPECT_EQ(far.axis.x, 4);
  EXPECT_EQ(far.axis.y, 4);
  EXPECT_EQ(far.translation, 3);
  // Only the axis that reaches far gets more.
  const MatrixDecimals one_axis =
      matrix_decimals({0.1234, 0, 0, 0.4321, 5, 5}, {4000, 10}, 3, 0.05);
  EXPECT_EQ(one_axis.axis.x, 4);
  EXPECT_EQ(one_axis.axis.y, 3);
  // With nothing allowed every part reads back as itself.
  const Affine turned = rotated(0.9876, 30);
  const MatrixDecimals exact = matrix_decimals({turned.a, turned.b, turned.c, turned.d, 0.1, 3},
                                               {600, 600}, 3, 0);
  // a and b are checked at the x axis's count, c and d at the y axis's count, and the translation
  // at its own count.
  for (const auto& [value, decimals] :
       {std::pair{turned.a, exact.axis.x}, std::pair{turned.b, exact.axis.x},
        std::pair{turned.c, exact.axis.y}, std::pair{turned.d, exact.axis.y},
        std::pair{0.1, exact.translation}}) {
    EXPECT_EQ(rounding_offset(value, decimals), 0) << value << " with " << decimals;
  }
}

}  // namespace
}  // namespace tarnwick::svg
