#include "plot/layout_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace tarnwick::plot {
namespace {

TEST(SplitTracks, SizesAndOffsets) {
  struct Case {
    std::uint64_t count;
    double total, gap;
    std::optional<std::vector<double>> ratios;
    std::vector<double> sizes, offsets;
  };
  const Case cases[] = {
      {1, 100, 7, std::nullopt, {100}, {0}},
      {2, 390, 10, std::nullopt, {190, 190}, {0, 200}},
      {2, 390, 10, std::vector<double>{1, 3}, {95, 285}, {0, 105}},
      {3, 90, 0, std::vector<double>{1, 1, 1}, {30, 30, 30}, {0, 30, 60}},
      // Gaps wider than the total leave tracks of size 0; the offsets still step by the gap.
      {3, 10, 20, std::nullopt, {0, 0, 0}, {0, 20, 40}},
      // A NaN total counts as 0.
      {2, NAN, 0, std::nullopt, {0, 0}, {0, 0}},
      // Negative gaps overlap the tracks.
      {2, 100, -10, std::nullopt, {55, 55}, {0, 45}},
      // Ratios of the wrong count or with a non-positive entry are ignored.
      {2, 100, 0, std::vector<double>{1}, {50, 50}, {0, 50}},
      {2, 100, 0, std::vector<double>{2, -0.0}, {50, 50}, {0, 50}},
  };
  for (const Case& c : cases) {
    const TrackSplit split = split_tracks(c.count, c.total, c.gap, c.ratios);
    EXPECT_EQ(split.sizes, c.sizes) << c.count << " " << c.total << " " << c.gap;
    EXPECT_EQ(split.offsets, c.offsets) << c.count << " " << c.total << " " << c.gap;
  }
}

TEST(SolveLayout, SpansNeverIndexPastTheGrid) {
  LayoutRequest request;
  request.width = 400;
  request.height = 300;
  request.nrows = 3;
  request.ncols = 2;
  const std::uint64_t huge = UINT64_MAX;
  request.spans = std::vector<GridSpan>{{huge, huge, huge, huge}, {2, 1, huge - 1, 2}, {1, 0, 1, huge}};
  const auto layout = solve_layout(request);
  ASSERT_TRUE(layout.ok());
  ASSERT_EQ(layout->axes.size(), 3u);
  const LayoutRect bottom_right{200, 5 + 2 * 290.0 / 3, 195, 290.0 / 3};
  EXPECT_DOUBLE_EQ(layout->axes[0].cell.x, bottom_right.x);
  EXPECT_DOUBLE_EQ(layout->axes[0].cell.y, bottom_right.y);
  EXPECT_DOUBLE_EQ(layout->axes[0].cell.w, bottom_right.w);
  EXPECT_DOUBLE_EQ(layout->axes[0].cell.h, bottom_right.h);
  EXPECT_EQ(layout->axes[1].cell, layout->axes[0].cell);
  EXPECT_DOUBLE_EQ(layout->axes[2].cell.w, 390);
}

}  // namespace
}  // namespace tarnwick::plot
