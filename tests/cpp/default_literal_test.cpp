/*
 * Tests the reading of Python default-value literals as written in text signatures. It also tests
 * literal_gives, which says whether a C++ field holds what the literal converts to. Numbers are
 * compared by bit pattern, so signed zeros and rounding both count. The static_asserts at the end
 * show that both functions can run at compile time.
 */
#include "py/binding/default_literal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::py {
namespace {

using Kind = DefaultLiteral::Kind;

TEST(DefaultLiteral, ReadsTheLiteralsOfTextSignatures) {
  struct Case {
    std::string_view text;
    Kind kind;
    double number = 0;
  };
  const Case cases[] = {
      {"None", Kind::None},
      {"...", Kind::Ellipsis},
      {"True", Kind::Bool, 1},
      {"False", Kind::Bool, 0},
      {"7", Kind::Int, 7},
      {"-3", Kind::Int, -3},
      {"0", Kind::Int, 0},
      {"-0", Kind::Int, 0.0},  // an int has no negative zero
      {"200.0", Kind::Float, 200.0},
      {"0.1", Kind::Float, 0.1},
      {"3.14159", Kind::Float, 3.14159},
      {"-2.5e-3", Kind::Float, -2.5e-3},
      {"1e3", Kind::Float, 1000.0},
      {"1E+22", Kind::Float, 1e22},
      {".5", Kind::Float, 0.5},
      {"1.", Kind::Float, 1.0},
      {"0.000001", Kind::Float, 1e-6},
      {"9007199254740991.0", Kind::Float, 9007199254740991.0},
      {"100e20", Kind::Float, 1e22},
      {"0.0", Kind::Float, 0.0},
      {"1000", Kind::Int, 1000},
      {"10000000000000000000", Kind::Int, 1e19},
      {"\"body\"", Kind::Str},
      {"'body'", Kind::Str},
      {"\"\"", Kind::Str},
      // Beyond what the defaults need, and refused rather than read inexactly.
      {"1e23", Kind::Unsupported},
      {"1e-23", Kind::Unsupported},
      {"100000000000000000000", Kind::Unsupported},
      {"9007199254740993.0", Kind::Unsupported},
      {"0.30000000000000004", Kind::Unsupported},
      {"(1, 2)", Kind::Unsupported},
      {"\"a\\\"b\"", Kind::Unsupported},
      {"\"open", Kind::Unsupported},
      {"\"mixed'", Kind::Unsupported},
      {"1_000", Kind::Unsupported},
      {"0x10", Kind::Unsupported},
      {"1e", Kind::Unsupported},
      {"--1", Kind::Unsupported},
      {"-", Kind::Unsupported},
      {".", Kind::Unsupported},
      {"none", Kind::Unsupported},
      {"", Kind::Unsupported},
  };
  // Only Int and Float compare number and only Bool compares flag; the other kinds check the kind
  // alone.
  for (const Case& c : cases) {
    const DefaultLiteral literal = read_default_literal(c.text);
    EXPECT_EQ(literal.kind, c.kind) << c.text;
    if (c.kind == Kind::Int || c.kind == Kind::Float) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(literal.number),
                std::bit_cast<std::uint64_t>(c.number))
          << c.text;
    }
    if (c.kind == Kind::Bool) {
      EXPECT_EQ(literal.flag, c.number != 0) << c.text;
    }
  }
  // Quotes are stripped from string text. An int keeps its unsigned magnitude and sign apart, so
  // 10^19, beyond the signed 64-bit range, still reads exactly.
  EXPECT_EQ(read_default_literal("'body'").text, "body");
  EXPECT_EQ(read_default_literal("-3").magnitude, 3u);
  EXPECT_EQ(read_default_literal("10000000000000000000").magnitude, 10000000000000000000u);
  EXPECT_TRUE(read_default_literal("-3").negative);
  // A Float -0.0 keeps its negative zero, unlike the Int -0.
  EXPECT_TRUE(std::signbit(read_default_literal("-0.0").number));
}

TEST(DefaultLiteral, TellsWhetherAFieldHoldsWhatTheConverterMakesOfIt) {
  const auto gives = [](const auto& value, std::string_view text) {
    return literal_gives(value, read_default_literal(text));
  };
  // Doubles are compared bit for bit.
  EXPECT_TRUE(gives(200.0, "200.0"));
  // An int literal gives a double field when the values are equal, so 200 matches 200.0.
  EXPECT_TRUE(gives(200.0, "200"));
  EXPECT_TRUE(gives(0.1, "0.1"));
  // The single-precision 0.1 widened to double differs in its bits from the double 0.1.
  EXPECT_FALSE(gives(static_cast<double>(0.1f), "0.1"));
  EXPECT_FALSE(gives(200.0, "300.0"));
  // 0.0 and -0.0 differ in the sign bit, so they do not match.
  EXPECT_FALSE(gives(0.0, "-0.0"));
  EXPECT_FALSE(gives(1.0, "True"));
  EXPECT_FALSE(gives(0.0, "None"));
  // A single-precision field holds the double rounded to single precision.
  EXPECT_TRUE(gives(0.1f, "0.1"));
  EXPECT_TRUE(gives(1.0f, "1.0"));
  EXPECT_FALSE(gives(0.5f, "1.0"));
  // Integers need an int literal of the same value.
  EXPECT_TRUE(gives(std::uint64_t{7}, "7"));
  EXPECT_FALSE(gives(std::uint64_t{7}, "7.0"));
  EXPECT_FALSE(gives(std::uint64_t{7}, "8"));
  // A negative literal never gives an unsigned field, and a signed field must match in sign as
  // well as in magnitude.
  EXPECT_FALSE(gives(std::uint32_t{3}, "-3"));
  EXPECT_TRUE(gives(-3, "-3"));
  EXPECT_FALSE(gives(3, "-3"));
  EXPECT_FALSE(gives(-3, "3"));
  // Booleans need True or False, never a number.
  EXPECT_TRUE(gives(true, "True"));
  EXPECT_TRUE(gives(false, "False"));
  EXPECT_FALSE(gives(true, "False"));
  EXPECT_FALSE(gives(false, "0"));
  // Text.
  EXPECT_TRUE(gives(std::string_view("body"), "\"body\""));
  EXPECT_TRUE(gives(std::string_view("body"), "'body'"));
  EXPECT_FALSE(gives(std::string_view("body"), "\"body-bold\""));
  EXPECT_FALSE(gives(std::string_view(""), "None"));
  // None is an empty optional; another literal a present one holding it.
  EXPECT_TRUE(gives(std::optional<double>(), "None"));
  EXPECT_FALSE(gives(std::optional<double>(1.0), "None"));
  EXPECT_TRUE(gives(std::optional<double>(1.0), "1.0"));
  EXPECT_FALSE(gives(std::optional<double>(), "1.0"));
  EXPECT_TRUE(gives(std::optional<std::vector<float>>(), "None"));
  EXPECT_TRUE(gives(std::optional<std::string_view>("x"), "'x'"));
  // An object the body reads itself: only its absence is checked.
  int object = 0;
  // A null pointer matches even an unsupported tuple literal, while a non-null one fails against
  // None.
  EXPECT_TRUE(gives(static_cast<int*>(nullptr), "(1, (2, 3))"));
  EXPECT_FALSE(gives(&object, "None"));
  // No literal gives a value of another type.
  struct Colour {
    int r, g, b;
  };
  EXPECT_FALSE(gives(Colour{0, 0, 0}, "None"));
  EXPECT_FALSE(gives(std::vector<double>(), "None"));
}

// Both are usable where the parameter tables are checked: at compile time.
static_assert(literal_gives(0.1, read_default_literal("0.1")));
// 0.1000000000000001 reads as a different double from 0.1, so literal_gives is false.
static_assert(!literal_gives(0.1, read_default_literal("0.1000000000000001")));
static_assert(literal_gives(std::string_view("linear"), read_default_literal("\"linear\"")));

}  // namespace
}  // namespace tarnwick::py
