/*
 * Tests reduction of degrees into [0, 360) and the sRGB byte encoder, covering special values and
 * a decode-then-encode round trip over all 256 bytes.
 */
#include "color/colorspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwick::color {
namespace {

TEST(ReduceDegrees, IntoZeroTo360WithTheWrapAndTinyResultsAtZero) {
  struct Case {
    double in, out;
  };
  // -720.25 plus 360 × 3 gives 359.75; results that round to exactly 360, or that are subnormal,
  // come out as 0.
  const Case cases[] = {
      {0.0, 0.0},   {90.0, 90.0},   {-90.0, 270.0}, {720.0, 0.0}, {359.5, 359.5},
      {-1e-20, 0.0},  // 360 - 1e-20 rounds to 360: wrapped to 0
      {5e-324, 0.0},  // subnormal
      {-720.25, 359.75},
  };
  for (const Case& c : cases) EXPECT_EQ(reduce_degrees(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(reduce_degrees(NAN)));
}

TEST(SrgbEncodeByte, ClampsRoundsHalfAwayAndSendsNaNToZero) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double linear;
    int byte;
  };
  // 0.5 linear encodes to 188, and 0.0031308, where the curve's linear and power parts join,
  // encodes to 10.
  const Case cases[] = {{-1.0, 0},  {0.0, 0},     {NAN, 0},  {-inf, 0}, {inf, 255},
                        {2.0, 255}, {1.0, 255},   {0.5, 188}, {0.0031308, 10}};
  for (const Case& c : cases) EXPECT_EQ(int{srgb_encode_byte(c.linear)}, c.byte) << c.linear;
  // Decoding then encoding gives every byte back, across both branches of the curve.
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(int{srgb_encode_byte(srgb_decode(static_cast<std::uint8_t>(c)))}, c);
  }
}

}  // namespace
}  // namespace tarnwick::color
