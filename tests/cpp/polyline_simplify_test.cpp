/*
 * Checks the polyline thinning in three layers: simplify_polyline_run on short runs whose results
 * were worked out by hand, flush_polyline_run's choice of when to thin and the MoveTo/LineTo path
 * it writes, and push_polyline_in_pieces against a one-pass reference built from the same rules.
 * The reference cuts the mapped points into runs at unmappable ones and thins each run. The
 * piecewise walk must match it for every piece length.
 */
#include "core/polyline_simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/path_builders.h"

namespace tarnwick {
namespace {

using Points = std::vector<Point>;

// Starts from an empty vector so that the result holds only what simplify_polyline_run appends.
Points simplified(const Points& run, double threshold) {
  Points out;
  simplify_polyline_run(run, threshold, out);
  return out;
}

// Points on the x axis at 0, 1, … count-1, so every inner point lies exactly on the line through
// the ends; collinear(11) runs from (0, 0) to (10, 0).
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
  // The expected outputs treat the tolerance as a band across the segment: 0.06 above and 0.06
  // below span 0.12, past 0.1, while two points at 0.06 on one side span only 0.06.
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
  // The case's description labels any failure.
  for (const auto& c : cases) EXPECT_EQ(simplified(c.run, c.threshold), c.expected) << c.what;
}

TEST(PolylineSimplify, FlushThinsOnlyRunsOfThreeOrMoreWithAPositiveTolerance) {
  struct Case {
    bool simplify;
    Points run;
    double threshold;
    std::size_t elements;
  };
  // Thinning applies only with simplify set, a positive threshold and at least three points, so
  // collinear(11) gives 2 elements in the first case and all 11 whenever any condition fails.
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
    // The run is emptied whether or not it was thinned, ready for the next run.
    EXPECT_TRUE(run.empty());
    ASSERT_EQ(path.size(), c.elements);
    // An empty run writes nothing, so the verbs are checked only when there is a path.
    if (!path.empty()) {
      EXPECT_EQ(path[0].verb, PathVerb::MoveTo);
      for (std::size_t i = 1; i < path.size(); ++i) EXPECT_EQ(path[i].verb, PathVerb::LineTo);
    }
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The subpaths of a data line as the rule gives them: the device points cut into runs at the
// non-finite ones, a run of three or more thinned when asked, else kept whole.
Path reference_line(const std::vector<double>& xs, const std::vector<double>& ys,
                    const DeviceMapping& mapping, const PolylineOptions& options) {
  Path path;
  std::vector<Point> run;
  const auto flush = [&] {
    std::vector<Point> chosen = run;
    // Written as !(threshold <= 0) so that a NaN threshold still thins, while zero and negative
    // thresholds keep the run whole.
    if (options.simplify && !(options.threshold <= 0) && run.size() >= 3) {
      chosen.clear();
      simplify_polyline_run(run, options.threshold, chosen);
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      path.push_back(i == 0 ? PathElement::move_to(chosen[i]) : PathElement::line_to(chosen[i]));
    }
    run.clear();
  };
  // Pairs past the end of the shorter vector are ignored.
  for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
    // A point the mapping cannot place ends the current run and is itself dropped.
    if (const auto p = mapping.map(xs[i], ys[i])) {
      run.push_back(*p);
    } else {
      flush();
    }
  }
  // Emits the last run, which no unmappable point closed.
  flush();
  return path;
}

Path line_in_pieces(const std::vector<double>& xs, const std::vector<double>& ys,
                    const DeviceMapping& mapping, const PolylineOptions& options,
                    std::size_t piece_length) {
  Scene scene;
  push_polyline_in_pieces(scene, xs, ys, mapping, Rgba8{1, 2, 3, 4}, StrokeOptions{}, options,
                          piece_length);
  // Reads the path of the first root node; std::get throws if that node is not a PathNode.
  return std::get<PathNode>(scene.root.at(0)).path;
}

struct Line {
  const char* what;
  std::vector<double> xs, ys;
};

std::vector<Line> test_lines() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A fixed seed keeps the generated lines the same on every run.
  std::mt19937_64 rng(104);
  std::normal_distribution<double> noise(0, 1);
  const std::size_t n = 20000;
  std::vector<Line> lines;
  Line noisy{"a noisy sine", {}, {}};  // as the benchmark's: points far closer than the noise
  for (std::size_t i = 0; i < n; ++i) {
    noisy.xs.push_back(i * 1e-4);
    noisy.ys.push_back(std::sin(i * 1e-3) + 0.01 * noise(rng));
  }
  lines.push_back(noisy);
  Line walk{"a random walk cut into runs of every length", {}, {}};
  double y = 0;
  std::uniform_int_distribution<int> cut(0, 40);
  for (std::size_t i = 0; i < n; ++i) {
    y += noise(rng) * 0.05;
    const int c = cut(rng);
    walk.xs.push_back(c == 0 ? nan : i * 0.01);  // cuts every 40 points on average, in bursts too
    // On every third index, c == 1 also gives NaN y values, so cuts come from either coordinate.
    walk.ys.push_back(c == 1 && i % 3 == 0 ? nan : y);
  }
  lines.push_back(walk);
  Line straight{"a straight line, which thinning reduces to its ends", {}, {}};
  for (std::size_t i = 0; i < n; ++i) {
    straight.xs.push_back(i * 0.5);
    straight.ys.push_back(i * 0.25);
  }
  lines.push_back(straight);
  Line folds{"a zigzag folding back on itself", {}, {}};
  for (std::size_t i = 0; i < n; ++i) {
    // The x value steps forward and jumps back, e.g. i = 4 gives 4 - 2.5 = 1.5 and i = 5 gives 5 -
    // 5 = 0.
    folds.xs.push_back(static_cast<double>(i % 7) - static_cast<double>(i % 3) * 2.5);
    folds.ys.push_back(static_cast<double>(i % 11) * 0.03 + noise(rng) * 0.01);
  }
  lines.push_back(folds);
  return lines;
}

// A long thinned line is walked in pieces on the pool and joined: whatever the pieces, the path is
// the one a single walk gives, which is the rule's.
TEST(PolylineInPieces, EqualsOneWalkForAnyPieceLength) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const DeviceMapping linear = DeviceMapping::from_keywords("linear", "linear", 3.6, 0, -113, 125);
  const DeviceMapping log_y = DeviceMapping::from_keywords("linear", "log", 3.6, 0, -20, 125);
  for (const Line& line : test_lines()) {
    for (const DeviceMapping* mapping : {&linear, &log_y}) {
      // Zero keeps runs whole, and NaN and infinity follow the edge cases from the hand-checked
      // runs.
      for (const double threshold : {0.1, 1.0, 1e-9, 0.0, nan, inf}) {
        const PolylineOptions options{true, threshold};
        const Path expected = reference_line(line.xs, line.ys, *mapping, options);
        // Piece length 0 is checked with ASSERT, so a mismatch there stops before the other
        // lengths are tried.
        ASSERT_EQ(line_in_pieces(line.xs, line.ys, *mapping, options, 0), expected) << line.what;
        // The lengths range from a minimal run of three up to half of the 20000 points.
        for (const std::size_t piece : {3ul, 5ul, 64ul, 1000ul, 4096ul, 10000ul}) {
          EXPECT_EQ(line_in_pieces(line.xs, line.ys, *mapping, options, piece), expected)
              << line.what << ", threshold " << threshold << ", pieces of " << piece;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
