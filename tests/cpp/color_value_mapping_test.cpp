#include "color/value_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/fault.h"
#include "core/axis_scale.h"

namespace tarnwick::color {
namespace {

// The rule the fast loops must reproduce value for value.
std::int16_t entry_by_map_value(const ColorMapper& mapper, double v) {
  const auto mapped = map_value(mapper, v);
  return mapped ? static_cast<std::int16_t>(lut_index(mapped->position)) : kNoColor;
}

// Random values over the norm's range and beyond, special values, and values within a few ulps
// of every entry boundary (where a bucketed or reordered computation would slip first).
std::vector<double> probe_values(const ColorMapper& mapper, double low, double high) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {NAN, -NAN, inf, -inf, 0.0, -0.0, -1.0, 1e-320, 5e-324,
                                1e-300, 1e300, std::numeric_limits<double>::max(), 0.5, 1.0};
  std::mt19937_64 rng(106);
  std::uniform_real_distribution<double> uniform(low, high);
  for (int i = 0; i < 20000; ++i) values.push_back(uniform(rng));
  if (mapper.scale.kind == AxisScale::Kind::Log) {
    std::uniform_real_distribution<double> exponent(-310, 310);
    for (int i = 0; i < 5000; ++i) values.push_back(std::pow(10.0, exponent(rng)));
  }
  // Boundaries: invert the transform at (k + 0.5) / 255 of the span by bisection on values.
  for (int k = 0; k < 255; ++k) {
    double a = low, b = high;
    for (int step = 0; step < 200 && a < b; ++step) {
      const double mid = a + (b - a) / 2;
      if (mid == a || mid == b) break;
      (entry_by_map_value(mapper, mid) > k ? b : a) = mid;
    }
    double v = a;
    for (int ulp = 0; ulp < 3; ++ulp) v = std::nextafter(v, -inf);
    for (int ulp = 0; ulp < 7; ++ulp, v = std::nextafter(v, inf)) values.push_back(v);
  }
  return values;
}

// Long enough for several chunks on the pool and for the log norm's bucket table, and of a
// length that no chunk size divides.
std::vector<double> long_probe(const ColorMapper& mapper, double low, double high) {
  const std::vector<double> probe = probe_values(mapper, low, high);
  std::vector<double> values(3 * 65536 + 17);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = probe[(i * 7919) % probe.size()];
  return values;
}

TEST(MapValuesToEntries, MatchesMapValueForEveryNorm) {
  struct Case {
    const char* norm;
    double vmin, vmax, low, high;
  };
  const Case cases[] = {
      {"linear", -3, 7, -5, 9},
      {"linear", 2, 2, 0, 4},  // span falls back to 1
      {"log", 1, 1000, 0.5, 2000},
      {"log", 1e-300, 1e300, 1e-305, 1e305},
      {"log", 1, 1.0001, 0.99999, 1.00011},  // a narrow range: fine buckets
      {"log", 5, 2, 1, 60},                   // reversed limits: span 1
      {"log", 0, 100, 0.5, 200},              // vmin <= 0: NaN positions
      {"log", 1e-320, 1e-310, 1e-322, 1e-308},  // subnormal limits
      {"symlog", -50, 80, -100, 100},
      {"symlog:0.01", -5, 5, -10, 10},
      {"logit", 0.05, 0.9, -0.1, 1.1},
      {"Log", 1, 10, 0, 12},  // not a log keyword: linear
  };
  const std::vector<std::uint8_t> lut(1024, 0);
  for (const Case& c : cases) {
    const ColorMapper mapper = make_color_mapper(lut, c.norm, c.vmin, c.vmax);
    // Short arrays map on one thread without the log norm's bucket table, long ones in chunks
    // on the pool with it.
    for (const std::vector<double>& values :
         {probe_values(mapper, c.low, c.high), long_probe(mapper, c.low, c.high)}) {
      const std::vector<std::int16_t> entries =
          map_values_to_entries(values, lut, c.norm, c.vmin, c.vmax);
      ASSERT_EQ(entries.size(), values.size());
      int mismatches = 0;
      for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int16_t expected = entry_by_map_value(mapper, values[i]);
        if (entries[i] != expected && ++mismatches <= 5) {
          ADD_FAILURE() << c.norm << " [" << c.vmin << ", " << c.vmax << "] value "
                        << values[i] << ": " << entries[i] << " != " << expected;
        }
      }
      EXPECT_EQ(mismatches, 0) << c.norm << ", " << values.size() << " values";
    }
  }
}

TEST(EntryMapper, PartsMapAsTheWhole) {
  const std::vector<std::uint8_t> lut(1024, 0);
  const ColorMapper rule = make_color_mapper(lut, "log", 1, 1000);
  const std::vector<double> values = long_probe(rule, 0.5, 2000);
  // Prepared for the whole array (with its bucket table), used on parts of any length.
  const EntryMapper mapper(lut, "log", 1, 1000, values.size());
  std::vector<std::int16_t> whole(values.size()), parts(values.size(), 99);
  mapper.map(values, whole);
  std::size_t begin = 0;
  for (std::size_t length = 1; begin < values.size(); length = length * 3 + 1) {
    const std::size_t n = std::min(length, values.size() - begin);
    mapper.map(std::span(values).subspan(begin, n), std::span(parts).subspan(begin, n));
    begin += n;
  }
  EXPECT_EQ(parts, whole);
  EXPECT_EQ(whole, map_values_to_entries(values, lut, "log", 1, 1000));
}

TEST(MapValuesToEntries, ShortTableFaultsAtTheFirstValueBeyondIt) {
  const std::vector<std::uint8_t> lut(8, 0);  // entries 0 and 1
  const std::vector<double> fits = {0.0, 1.0 / 255, NAN};
  EXPECT_EQ(map_values_to_entries(fits, lut, "linear", 0, 1),
            (std::vector<std::int16_t>{0, 1, kNoColor}));
  const std::vector<double> beyond = {0.0, 0.5, 1.0};
  try {
    map_values_to_entries(beyond, lut, "linear", 0, 1);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    // The entry of 0.5 (128) is the first one missing: bytes 512..515.
    EXPECT_EQ(std::string(fault.what()), "index out of bounds: the len is 8 but the index is 515");
  }
}

}  // namespace
}  // namespace tarnwick::color
