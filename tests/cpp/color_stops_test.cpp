/*
 * Tests the ordering of colour stops, building a 256-entry table from stops, and parsing
 * interpolation space names.
 */
#include "color/table_from_stops.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace tarnwick::color {
namespace {

TEST(SortColorStops, TotalOrderAndStability) {
  // A NaN with its sign bit set sorts before negative infinity, while the default NaN sorts after
  // positive infinity.
  const double neg_nan = std::bit_cast<double>(0xFFF8000000000000ull);
  const double inf = std::numeric_limits<double>::infinity();
  const double denormal = std::numeric_limits<double>::denorm_min();
  // The colour's first byte records the input order.
  std::vector<ColorStop> stops = {
      {NAN, {0, 0, 0}},   {1.0, {1, 0, 0}},     {-0.0, {2, 0, 0}}, {0.0, {3, 0, 0}},
      {-inf, {4, 0, 0}},  {neg_nan, {5, 0, 0}}, {1.0, {6, 0, 0}},  {denormal, {7, 0, 0}},
      {inf, {8, 0, 0}},   {-0.0, {9, 0, 0}},    {-1.0, {10, 0, 0}}, {1.0, {11, 0, 0}},
  };
  sort_color_stops(stops);
  std::vector<int> order;
  for (const ColorStop& stop : stops) order.push_back(stop.color[0]);
  // -NaN, -inf, -1, -0 (twice, in input order), +0, denormal, 1 (three times, in input order),
  // +inf, +NaN.
  EXPECT_EQ(order, (std::vector<int>{5, 4, 10, 2, 9, 3, 7, 1, 6, 11, 8, 0}));
}

TEST(TableFromStops, SegmentsMeetAtEqualPositions) {
  // Two stops at 0.5 make a hard edge. Entry 127 (position 0.498) is near the end of black-to-red,
  // giving red 254. Entry 128 (position 0.502) has just started blue-to-white, giving 1, 1, 255.
  const std::vector<ColorStop> stops = {
      {0.0, {0, 0, 0}}, {0.5, {255, 0, 0}}, {0.5, {0, 0, 255}}, {1.0, {255, 255, 255}}};
  const ColormapTable table = table_from_stops(stops, InterpolationSpace::Srgb);
  EXPECT_EQ(table[0], (Rgb8{0, 0, 0}));
  EXPECT_EQ(table[127], (Rgb8{254, 0, 0}));
  EXPECT_EQ(table[128], (Rgb8{1, 1, 255}));
  EXPECT_EQ(table[255], (Rgb8{255, 255, 255}));
}

TEST(ParseInterpolationSpace, ExactWordsElseOklab) {
  EXPECT_EQ(parse_interpolation_space("lab"), InterpolationSpace::Lab);
  EXPECT_EQ(parse_interpolation_space("linear"), InterpolationSpace::Linear);
  EXPECT_EQ(parse_interpolation_space("srgb"), InterpolationSpace::Srgb);
  // Only the exact lowercase words are recognised; case variants, empty text and trailing spaces
  // all give Oklab.
  for (const char* word : {"oklab", "Lab", "sRGB", "", "linear "}) {
    EXPECT_EQ(parse_interpolation_space(word), InterpolationSpace::Oklab) << word;
  }
}

}  // namespace
}  // namespace tarnwick::color
