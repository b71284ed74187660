#include "plot/contour_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace tarnwick::plot {
namespace {

// A field with many closed and open lines, tall enough to be scanned in several row bands.
std::vector<double> wavy_field(std::uint64_t w, std::uint64_t h) {
  std::vector<double> values(w * h);
  for (std::uint64_t j = 0; j < h; ++j) {
    for (std::uint64_t i = 0; i < w; ++i) {
      values[j * w + i] = std::sin(static_cast<double>(i) / 7.0) * std::cos(static_cast<double>(j) / 5.0) +
                          0.01 * static_cast<double>((i * 7919 + j * 104729) % 13);
    }
  }
  return values;
}

TEST(ContourSegments, BandsJoinInCellOrder) {
  // Each pair of neighbouring rows, scanned alone, gives that row's segments; the whole grid,
  // scanned in parallel bands, must give exactly their concatenation.
  const std::uint64_t w = 700, h = 400;
  const std::vector<double> values = wavy_field(w, h);
  for (const double level : {0.0, 0.35}) {
    const std::vector<ContourSegment> whole = contour_segments(values, w, h, level);
    std::size_t next = 0;
    for (std::uint64_t j = 0; j + 1 < h; ++j) {
      const std::span<const double> rows(values.data() + j * w, 2 * w);
      for (const ContourSegment& s : contour_segments(rows, w, 2, level)) {
        ASSERT_LT(next, whole.size());
        const ContourSegment& got = whole[next++];
        const EdgeKey shift = 2 * j * w;
        EXPECT_EQ(got.key_a, s.key_a + shift);
        EXPECT_EQ(got.key_b, s.key_b + shift);
        EXPECT_EQ(got.a, (GridPoint{s.a.x, s.a.y + static_cast<double>(j)}));
        EXPECT_EQ(got.b, (GridPoint{s.b.x, s.b.y + static_cast<double>(j)}));
      }
    }
    EXPECT_EQ(next, whole.size());
  }
}

TEST(ContourSegments, EveryCrossedCellOnceInCellOrder) {
  // Levels skip the runs of cells whose finite values all lie on one side; every cell that the
  // level crosses must still give its segments (two for a saddle), in cell order. Widths around
  // the run length, missing values, ties with the level and levels beyond the data.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937_64 rng(105);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (const std::uint64_t w : {2ull, 31ull, 32ull, 33ull, 34ull, 65ull, 97ull}) {
    const std::uint64_t h = 9;
    std::vector<double> values(w * h);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const double v = std::round(uniform(rng) * 8) / 8;  // many values equal to the levels
      values[k] = k % 17 == 3 ? nan : k % 23 == 5 ? -inf : v;
    }
    for (const double level : {0.0, 0.25, -0.875, 1.0, 2.0, -2.0, nan, inf, -inf}) {
      const std::vector<ContourSegment> segments = contour_segments(values, w, h, level);
      std::size_t next = 0;
      for (std::uint64_t j = 0; j + 1 < h; ++j) {
        for (std::uint64_t i = 0; i + 1 < w; ++i) {
          const double c[4] = {values[j * w + i], values[j * w + i + 1],
                               values[(j + 1) * w + i + 1], values[(j + 1) * w + i]};
          if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) ||
              !std::isfinite(c[3])) {
            continue;
          }
          const int code = (c[0] >= level) * 8 + (c[1] >= level) * 4 + (c[2] >= level) * 2 +
                           (c[3] >= level);
          const int expected = code == 0 || code == 15 ? 0 : code == 5 || code == 10 ? 2 : 1;
          const EdgeKey edges[4] = {2 * (j * w + i), 2 * (j * w + i) + 1,
                                    2 * (j * w + i + 1) + 1, 2 * ((j + 1) * w + i)};
          for (int k = 0; k < expected; ++k, ++next) {
            ASSERT_LT(next, segments.size()) << "w " << w << " level " << level;
            for (const EdgeKey key : {segments[next].key_a, segments[next].key_b}) {
              EXPECT_NE(std::find(std::begin(edges), std::end(edges), key), std::end(edges))
                  << "w " << w << " level " << level << " cell " << i << ", " << j;
            }
          }
        }
      }
      EXPECT_EQ(next, segments.size()) << "w " << w << " level " << level;
    }
  }
}

TEST(EdgeMap, KeepsTwoSegmentsPerEdgeInOrderAcrossCollisions) {
  EdgeMap map(3);  // the smallest table, so that the keys share probe runs
  const std::vector<EdgeKey> keys = {0, 1, 1u << 20, (1u << 20) + 1, 123456789};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    map.entry(keys[i]).first = i;
    map.entry(keys[i]).second = i + 10;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(map.at(keys[i]).first, i);
    EXPECT_EQ(map.at(keys[i]).second, i + 10);
  }
  EXPECT_THROW(map.at(42), std::exception);
}

TEST(TraceContourChain, OpenChainFromItsFreeEndAndClosedLoop) {
  // Three segments forming a loop through edges 10 -> 11 -> 12 -> 10, and one open pair
  // 20 - 21 - 22 where segment 4 is stored against its direction.
  const std::vector<ContourSegment> segments = {
      {{0, 0}, {1, 0}, 10, 11}, {{1, 0}, {1, 1}, 11, 12}, {{1, 1}, {0, 0}, 12, 10},
      {{5, 0}, {6, 0}, 20, 21}, {{7, 0}, {6, 0}, 22, 21},
  };
  const EdgeMap edges = build_edge_map(segments);
  std::vector<std::uint8_t> visited(segments.size(), 0);

  auto [closed, points] = trace_contour_chain(segments, edges, 22, 4, visited);
  EXPECT_FALSE(closed);
  EXPECT_EQ(points, (std::vector<GridPoint>{{7, 0}, {6, 0}, {5, 0}}));

  std::tie(closed, points) = trace_contour_chain(segments, edges, 10, 0, visited);
  EXPECT_TRUE(closed);
  EXPECT_EQ(points, (std::vector<GridPoint>{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(visited, (std::vector<std::uint8_t>{1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace tarnwick::plot
