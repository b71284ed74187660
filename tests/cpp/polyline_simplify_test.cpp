#include "core/polyline_simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/path_builders.h"

namespace tarnwick {
namespace {

using Points = std::vector<Point>;

Points simplified(const Points& run, double threshold) {
  Points out;
  simplify_polyline_run(run, threshold, out);
  return out;
}

Points collinear(int count) {
  Points points;
  for (int i = 0; i < count; ++i) points.push_back({double(i), 0});
  return points;
}

TEST(PolylineSimplify, HandCheckedRuns) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Points run;
    double threshold;
    Points expected;
  };
  const std::vector<Case> cases = {
      {"collinear points collapse to the ends", collinear(11), 0.1, {{0, 0}, {10, 0}}},
      {"a fold-back in front of the origin is passed over", {{0, 0}, {10, 0}, {5, 0}}, 0.1,
       {{0, 0}, {5, 0}}},
      {"a point behind the origin keeps the turn", {{0, 0}, {10, 0}, {-1, 0}}, 0.1,
       {{0, 0}, {10, 0}, {-1, 0}}},
      {"deviations beyond t start new segments",
       {{0, 0}, {1, 0}, {2, 0.05}, {3, 0.2}, {4, 0}}, 0.1,
       {{0, 0}, {2, 0.05}, {3, 0.2}, {4, 0}}},
      {"deviations on one side stay within t", {{0, 0}, {1, 0}, {2, 0.06}, {3, 0.06}, {4, 0}}, 0.1,
       {{0, 0}, {4, 0}}},
      {"deviations on both sides add up", {{0, 0}, {1, 0}, {2, 0.06}, {3, -0.06}, {4, 0}}, 0.1,
       {{0, 0}, {2, 0.06}, {3, -0.06}, {4, 0}}},
      {"points within t of the origin do not set the direction",
       {{0, 0}, {0.05, 0.05}, {1, 0}, {2, 0}}, 0.1, {{0, 0}, {2, 0}}},
      {"a last point equal to the last kept one is not repeated", {{0, 0}, {0.01, 0}, {0, 0}}, 0.1,
       {{0, 0}}},
      {"an infinite tolerance keeps the ends", {{0, 0}, {5, 9}, {-3, 2}, {4, 4}}, inf,
       {{0, 0}, {4, 4}}},
      {"a NaN tolerance keeps only backward points", {{0, 0}, {5, 9}, {-3, -2}, {6, 1}}, nan,
       {{0, 0}, {5, 9}, {6, 1}}},
      {"a NaN tolerance passes over sideways points", {{0, 0}, {5, 9}, {-3, 2}, {6, 1}}, nan,
       {{0, 0}, {6, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(simplified(c.run, c.threshold), c.expected) << c.what;
}

TEST(PolylineSimplify, FlushThinsOnlyRunsOfThreeOrMoreWithAPositiveTolerance) {
  struct Case {
    bool simplify;
    Points run;
    double threshold;
    std::size_t elements;
  };
  const std::vector<Case> cases = {
      {true, collinear(11), 0.1, 2},   {false, collinear(11), 0.1, 11},
      {true, collinear(11), 0.0, 11},  {true, collinear(11), -1.0, 11},
      {true, collinear(2), 0.1, 2},    {true, collinear(1), 0.1, 1},
      {true, {}, 0.1, 0},
  };
  for (const auto& c : cases) {
    Points run = c.run;
    Path path;
    flush_polyline_run(c.simplify, run, path, c.threshold);
    EXPECT_TRUE(run.empty());
    ASSERT_EQ(path.size(), c.elements);
    if (!path.empty()) {
      EXPECT_EQ(path[0].verb, PathVerb::MoveTo);
      for (std::size_t i = 1; i < path.size(); ++i) EXPECT_EQ(path[i].verb, PathVerb::LineTo);
    }
  }
}

}  // namespace
}  // namespace tarnwick
