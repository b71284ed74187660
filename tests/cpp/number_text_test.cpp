/*
 * Checks the number-to-text functions against exact strings. format_shortest writes the shortest
 * digits that read back to the same double or float, always positional, padding with zeros where
 * an exponent could stand. format_fixed rounds the exact binary value to the given decimals with
 * ties to even. Both keep the minus sign of negative zero, drop it from NaN, and write NaN, inf
 * and -inf. The append forms write the same text onto an existing string.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnwick {
namespace {

struct ShortestCase {
  double value;
  const char* text;
};

TEST(NumberText, ShortestDoubleIsPositionalAndRoundTrips) {
  const ShortestCase cases[] = {
      {0.1, "0.1"},
      {3.0, "3"},
      {-2.5, "-2.5"},
      {1e20, "100000000000000000000"},
      // The shortest digits padded with zeros, not the binary value's exact expansion
      // (99999999999999991611392 for 1e23).
      {1e23, "100000000000000000000000"},
      {1e39, "1000000000000000000000000000000000000000"},
      {-1.5e25, "-15000000000000000000000000"},
      {1.2345e-10, "0.00000000012345"},
      {1e-7, "0.0000001"},
      {123456.789, "123456.789"},
      {0.30000000000000004, "0.30000000000000004"},
      {-0.0, "-0"},
      {0.0, "0"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_shortest(c.value), c.text) << c.value;
}

TEST(NumberText, ShortestDoubleExtremesHaveNoExponent) {
  const std::string smallest = format_shortest(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(smallest.substr(0, 2), "0.");
  EXPECT_EQ(smallest.back(), '5');
  EXPECT_EQ(smallest.size(), 2u + 324u);  // "0." then 323 zeros and the 5
  const std::string largest = format_shortest(std::numeric_limits<double>::max());
  // The largest double has 17 significant digits followed by 292 zeros, 309 digits in all.
  EXPECT_EQ(largest, "17976931348623157" + std::string(292, '0'));
}

TEST(NumberText, ShortestFloatUsesSinglePrecisionDigits) {
  EXPECT_EQ(format_shortest(0.1f), "0.1");
  EXPECT_EQ(format_shortest(12.5f), "12.5");
  EXPECT_EQ(format_shortest(16777216.0f), "16777216");
  EXPECT_EQ(format_shortest(1e10f), "10000000000");
  EXPECT_EQ(format_shortest(3e38f), "300000000000000000000000000000000000000");
  EXPECT_EQ(format_shortest(-0.0f), "-0");
  // A float made from 1/3 prints eight digits, the shortest for single precision, not the digits
  // of the double.
  EXPECT_EQ(format_shortest(static_cast<float>(1.0 / 3.0)), "0.33333334");
}

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

// Expectations follow the exact stored value: 1.005 is stored slightly below and rounds down,
// while 0.0005 is stored slightly above and rounds up.
TEST(NumberText, FixedRoundsTheExactBinaryValueTiesToEven) {
  const FixedCase cases[] = {
      {0.125, 2, "0.12"},   // exact tie, even digit kept
      {0.375, 2, "0.38"},   // exact tie, rounds up to the even digit
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {1.005, 2, "1.00"},   // 1.00499999999999989...
      {100.25, 2, "100.25"},
      {10.0, 2, "10.00"},
      {-3.0, 2, "-3.00"},
      {-0.001, 2, "-0.00"},
      {-0.0, 3, "-0.000"},
      {0.0005, 3, "0.001"},  // 0.000500000000000000010...
      {1e21, 3, "1000000000000000000000.000"},
      {1.23456789, 3, "1.235"},
      {4e-4, 9, "0.000400000"},
      {1e-40, 43, "0.0000000000000000000000000000000000000001000"},  // 9.99999999999999929e-41
      {-1e-50, 43, "-0.0000000000000000000000000000000000000000000"},
      {0.1, 12, "0.100000000000"},  // 0.1000000000000000055...
      {std::nan(""), 2, "NaN"},
      {INFINITY, 3, "inf"},
      {-INFINITY, 3, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
  }
}

// The append forms keep the existing text and write after it.
TEST(NumberText, AppendFormsExtendTheBuffer) {
  std::string out = "x=";
  append_fixed(out, 1.5, 3);
  out += ",";
  append_shortest(out, 2.0);
  EXPECT_EQ(out, "x=1.500,2");
}

}  // namespace
}  // namespace tarnwick
