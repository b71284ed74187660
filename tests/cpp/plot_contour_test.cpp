#include "plot/contour_lines.h"

#include <gtest/gtest.h>

#include <cmath>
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
