/*
 * Tests keyword parsing of axis scales, the forward transforms of the symlog, log and logit
 * scales, and the colour mapper that turns values into table positions and colours. Most tests run
 * tables of inputs and expected results in a loop, with each input streamed into its failure
 * message.
 */
#include "core/axis_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarnwick {
namespace {

using Kind = AxisScale::Kind;

TEST(ParseScale, Keywords) {
  struct Case {
    const char* keyword;
    Kind kind;
    double threshold;
  };
  // Keywords match exactly and case-sensitively; a near miss such as "LOG", "log10" or "symlog :2"
  // gives Linear. A symlog threshold must be a finite positive number with no spaces or trailing
  // text, else it stays 1.0; 1e400 overflows to infinity and is refused.
  const Case cases[] = {
      {"linear", Kind::Linear, 1.0},   {"log", Kind::Log, 1.0},
      {"logit", Kind::Logit, 1.0},     {"symlog", Kind::SymLog, 1.0},
      {"symlog:2.5", Kind::SymLog, 2.5}, {"symlog:1e-3", Kind::SymLog, 1e-3},
      {"symlog:.5", Kind::SymLog, 0.5}, {"symlog:+4", Kind::SymLog, 4.0},
      {"symlog:0", Kind::SymLog, 1.0}, {"symlog:-1", Kind::SymLog, 1.0},
      {"symlog:inf", Kind::SymLog, 1.0}, {"symlog:nan", Kind::SymLog, 1.0},
      {"symlog:", Kind::SymLog, 1.0},  {"symlog: 2", Kind::SymLog, 1.0},
      {"symlog:2x", Kind::SymLog, 1.0}, {"symlog:1e400", Kind::SymLog, 1.0},
      {"log10", Kind::Linear, 1.0},    {"LOG", Kind::Linear, 1.0},
      {"Log", Kind::Linear, 1.0},      {"log:", Kind::Linear, 1.0},
      {"symlogx", Kind::Linear, 1.0},  {"symlog :2", Kind::Linear, 1.0},
      {"", Kind::Linear, 1.0},
  };
  for (const auto& c : cases) {
    const AxisScale scale = parse_scale(c.keyword);
    EXPECT_EQ(scale.kind, c.kind) << c.keyword;
    if (c.kind == Kind::SymLog) {
      EXPECT_EQ(scale.threshold, c.threshold) << c.keyword;
    }
  }
  EXPECT_GT(parse_scale("symlog:4.9e-324").threshold, 0.0);  // subnormals are accepted
  EXPECT_EQ(parse_scale("symlog:4.9e-324").threshold, 4.9e-324);
}

TEST(AxisScaleForward, SymLogHalvesMeetAtTheThreshold) {
  const AxisScale s = parse_scale("symlog");
  // With threshold 1, 0.5 maps to 0.5 × 10/9 and 1 to 10/9, while 10 maps to 10/9 + log10(10) =
  // 2.111…, so the two halves meet at the threshold. Negative values mirror the positive ones.
  EXPECT_EQ(s.forward(0.5), 0.5555555555555556);
  EXPECT_EQ(s.forward(1), 1.1111111111111112);
  EXPECT_EQ(s.forward(10), 2.111111111111111);
  EXPECT_EQ(s.forward(-10), -2.111111111111111);
  EXPECT_TRUE(std::isnan(s.forward(NAN)));
}

TEST(AxisScaleForward, DomainsGiveNaNOutside) {
  const AxisScale log = parse_scale("log");
  // log10(100) is 2; zero and negative values fall outside the domain and give NaN, as 0 and 1 do
  // for logit.
  EXPECT_EQ(log.forward(100), 2);
  EXPECT_TRUE(std::isnan(log.forward(0)));
  EXPECT_TRUE(std::isnan(log.forward(-1)));
  const AxisScale logit = parse_scale("logit");
  EXPECT_EQ(logit.forward(0.5), 0);
  EXPECT_TRUE(std::isnan(logit.forward(0)));
  EXPECT_TRUE(std::isnan(logit.forward(1)));
}

// 256 RGBA entries of four bytes each: red rises with the index, green falls, blue is fixed and
// alpha is opaque, so red alone names the entry chosen.
std::vector<std::uint8_t> ramp_lut() {
  std::vector<std::uint8_t> lut(1024);
  for (int i = 0; i < 256; ++i) {
    lut[4 * i] = static_cast<std::uint8_t>(i);
    lut[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
    lut[4 * i + 2] = 7;
    lut[4 * i + 3] = 255;
  }
  return lut;
}

TEST(ColorMapper, PositionsAndIndices) {
  const auto lut = ramp_lut();
  const ColorMapper m = make_color_mapper(lut, "linear", 0, 10);
  struct Case {
    double value;
    float position;
    std::uint8_t index;
  };
  // Values outside [vmin, vmax] clamp to position 0 or 1. A value of 5 in [0, 10] lands at 0.5,
  // and 0.5 × 255 = 127.5 becomes entry 128.
  const Case cases[] = {
      {0, 0.0f, 0}, {10, 1.0f, 255}, {5, 0.5f, 128},  // 127.5 rounds away from zero
      {-3, 0.0f, 0}, {42, 1.0f, 255},
  };
  for (const auto& c : cases) {
    const auto mapped = map_value(m, c.value);
    ASSERT_TRUE(mapped.has_value()) << c.value;
    EXPECT_EQ(mapped->position, c.position) << c.value;
    EXPECT_EQ(mapped->color.r, c.index) << c.value;
    EXPECT_EQ(mapped->color.g, 255 - c.index) << c.value;
  }
  // Non-finite values get no colour at all rather than a clamped one.
  EXPECT_FALSE(map_value(m, NAN).has_value());
  EXPECT_FALSE(map_value(m, INFINITY).has_value());
}

TEST(ColorMapper, DegenerateSpansFallBackToOne) {
  const auto lut = ramp_lut();
  // An empty span (3 to 3) and a reversed one (5 to 1) both use span 1.0.
  EXPECT_EQ(make_color_mapper(lut, "linear", 3, 3).span, 1.0);
  EXPECT_EQ(make_color_mapper(lut, "linear", 5, 1).span, 1.0);
  // With vmin -1 the log of the lower limit is undefined, so tvmin is NaN, every position is NaN,
  // and the colour comes from entry 0.
  const ColorMapper log = make_color_mapper(lut, "log", -1, 100);
  EXPECT_TRUE(std::isnan(log.tvmin));
  EXPECT_EQ(log.span, 1.0);
  const auto mapped = map_value(log, 10);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_TRUE(std::isnan(mapped->position));
  EXPECT_EQ(mapped->color.r, 0);
}

TEST(ColorMapper, ShortTableIsAnInternalFault) {
  // Eight bytes hold only two RGBA entries: value 0 reads entry 0, but value 1 needs entry 255 and
  // must throw.
  const std::vector<std::uint8_t> lut(8);
  const ColorMapper m = make_color_mapper(lut, "linear", 0, 1);
  EXPECT_NO_THROW(map_value(m, 0));
  EXPECT_THROW(map_value(m, 1), std::exception);
}

}  // namespace
}  // namespace tarnwick
