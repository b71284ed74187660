// Cutting paths to a box: fills keep the winding number of every point inside the box, strokes
// keep the segments inside with the dash phase each run starts at, contours inside come out as
// they went in, and curves are split only where they cross the box.
#include "core/path_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tarnwick {
namespace {

const CutBox kBox{-100, -50, 300, 250};
const Affine kIdentity{};

Path polygon(const std::vector<Point>& points) {
  Path path{PathElement::move_to(points[0])};
  for (std::size_t i = 1; i < points.size(); ++i) path.push_back(PathElement::line_to(points[i]));
  path.push_back(PathElement::close());
  return path;
}

// Appends the cubic's points after p0, halving it until its control points lie within a
// hundredth of a unit of its chord (so parts far out are coarse and parts near the box fine).
void flatten_cubic(std::vector<Point>& out, Point p0, Point c1, Point c2, Point p3, int depth) {
  const auto off_chord = [&](Point c) {
    const double dx = p3.x - p0.x, dy = p3.y - p0.y, len = std::hypot(dx, dy);
    if (len == 0) return std::hypot(c.x - p0.x, c.y - p0.y);
    return std::abs(dx * (c.y - p0.y) - dy * (c.x - p0.x)) / len;
  };
  if (depth == 0 || (off_chord(c1) < 0.01 && off_chord(c2) < 0.01)) {
    out.push_back(p3);
    return;
  }
  const auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const Point p01 = mid(p0, c1), p12 = mid(c1, c2), p23 = mid(c2, p3);
  const Point p012 = mid(p01, p12), p123 = mid(p12, p23), half = mid(p012, p123);
  flatten_cubic(out, p0, p01, p012, half, depth - 1);
  flatten_cubic(out, half, p123, p23, p3, depth - 1);
}

// Every contour as a closed polyline, curves flattened finely, in the space `m` maps to.
std::vector<std::vector<Point>> flattened(const Path& path, const Affine& m) {
  std::vector<std::vector<Point>> contours;
  Point current{0, 0}, start{0, 0};
  bool open = false;
  const auto add = [&](Point p) { contours.back().push_back(m.apply(p)); };
  for (const PathElement& e : path) {
    if (e.verb == PathVerb::MoveTo) {
      contours.push_back({});
      current = start = e.points[0];
      add(current);
      open = true;
      continue;
    }
    if (e.verb == PathVerb::Close) {
      open = false;
      current = start;
      continue;
    }
    if (!open) {
      contours.push_back({});
      start = current;
      add(current);
      open = true;
    }
    const Point p0 = current;
    if (e.verb == PathVerb::LineTo) {
      add(e.points[0]);
    } else {
      // Raised to a cubic when quadratic.
      Point c1 = e.points[0], c2 = e.points[1], p3 = e.points[2];
      if (e.verb == PathVerb::QuadTo) {
        p3 = e.points[1];
        c1 = {p0.x + 2.0 / 3 * (e.points[0].x - p0.x), p0.y + 2.0 / 3 * (e.points[0].y - p0.y)};
        c2 = {p3.x + 2.0 / 3 * (e.points[0].x - p3.x), p3.y + 2.0 / 3 * (e.points[0].y - p3.y)};
      }
      std::vector<Point> points;
      flatten_cubic(points, m.apply(p0), m.apply(c1), m.apply(c2), m.apply(p3), 60);
      contours.back().insert(contours.back().end(), points.begin(), points.end());
    }
    current = e.points[static_cast<std::size_t>(e.point_count() - 1)];
  }
  return contours;
}

// Edges crossing the ray from q towards +x, counted by direction. The crossing is found from the
// edge's ends by interpolation, which stays exact enough for ends of any size.
int winding(const std::vector<std::vector<Point>>& contours, Point q) {
  int w = 0;
  for (const auto& c : contours) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      const Point a = c[i], b = c[(i + 1) % c.size()];
      if ((a.y <= q.y) == (b.y <= q.y)) continue;
      const double x = a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (x > q.x) w += b.y > a.y ? 1 : -1;
    }
  }
  return w;
}

bool inside(Point p, const CutBox& box, double slack = 1e-6) {
  return p.x >= box.left - slack && p.x <= box.right + slack && p.y >= box.top - slack &&
         p.y <= box.bottom + slack;
}

// The fill's winding at points spread over the box (a grid slightly off the integers so that no
// point sits on an edge) is the same before and after cutting.
void expect_same_winding(const Path& path, const Affine& m, const char* what) {
  const Path cut = cut_fill_to_box(path, m, kBox);
  for (const PathElement& e : cut) {
    for (int k = 0; k < e.point_count(); ++k) {
      EXPECT_TRUE(inside(m.apply(e.points[static_cast<std::size_t>(k)]), kBox, 1e-3)) << what;
    }
  }
  const auto before = flattened(path, m), after = flattened(cut, m);
  int differing = 0, nonzero = 0;
  for (double y = kBox.top + 0.37; y < kBox.bottom; y += 7.3) {
    for (double x = kBox.left + 0.41; x < kBox.right; x += 7.1) {
      const int w = winding(before, {x, y});
      nonzero += w != 0;
      differing += w != winding(after, {x, y});
    }
  }
  EXPECT_EQ(differing, 0) << what;
  EXPECT_GT(nonzero, 0) << what;
}

TEST(PathCut, FillsKeepTheWindingOfEveryPointInsideTheBox) {
  struct Case {
    const char* what;
    Path path;
    Affine m;
  };
  const Affine turned{0.8, 0.6, -0.6, 0.8, 40, -20};
  const std::vector<Case> cases = {
      {"a triangle with a vertex far off", polygon({{0, 0}, {1e30, 100}, {0, 200}}), kIdentity},
      {"a spike through the box and back", polygon({{50, 100}, {1e12, -1e12}, {-1e12, -1e12},
                                                    {150, 100}, {100, 1e15}}),
       kIdentity},
      {"a self-crossing star reaching out on every side",
       polygon({{100, -1e9}, {1e9, 200}, {-1e9, 50}, {1e9, 50}, {-1e9, 200}}), kIdentity},
      {"two contours winding twice where they overlap",
       [] {
         Path p = polygon({{-1e20, -1e20}, {1e20, -1e20}, {1e20, 1e20}, {-1e20, 1e20}});
         const Path q = polygon({{0, 0}, {200, 0}, {200, 200}, {0, 200}});
         p.insert(p.end(), q.begin(), q.end());
         return p;
       }(),
       kIdentity},
      {"an open contour is closed", {PathElement::move_to({0, 0}), PathElement::line_to({1e10, 0}),
                                     PathElement::line_to({1e10, 100}), PathElement::line_to({0, 100})},
       kIdentity},
      {"a curve looping far out and back",
       {PathElement::move_to({0, 100}), PathElement::curve_to({1e8, -1e8}, {1e8, 1e8}, {200, 100}),
        PathElement::quad_to({100, -1e7}, {0, 100}), PathElement::close()},
       kIdentity},
      {"a polygon under a rotation and shift", polygon({{0, 0}, {1e9, 1e9}, {0, 150}}), turned},
      {"a shrinking transform with far user coordinates",
       polygon({{0, 0}, {1e12, 0}, {1e12, 2e4}, {0, 2e4}}), Affine{0.01, 0, 0, 0.01, 0, 0}},
  };
  for (const Case& c : cases) expect_same_winding(c.path, c.m, c.what);
}

TEST(PathCut, RandomFarPolygonsKeepTheirWinding) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> near(-150, 350), exponent(2, 14), unit(0, 1);
  for (int n = 0; n < 40; ++n) {
    std::vector<Point> points;
    for (int k = 0; k < 3 + n % 7; ++k) {
      if (unit(random) < 0.4) {
        const double r = std::pow(10.0, exponent(random)), a = 6.283 * unit(random);
        points.push_back({100 + r * std::cos(a), 100 + r * std::sin(a)});
      } else {
        points.push_back({near(random), near(random)});
      }
    }
    expect_same_winding(polygon(points), kIdentity, "random polygon");
  }
}

TEST(PathCut, ContoursInsideComeOutAsTheyWentIn) {
  const Path inside_path = {PathElement::move_to({1, 2}), PathElement::quad_to({3, 4}, {5, 6}),
                            PathElement::curve_to({7, 8}, {9, 10}, {11, 12}),
                            PathElement::close()};
  Path mixed = inside_path;
  mixed.push_back(PathElement::move_to({0, 0}));
  mixed.push_back(PathElement::line_to({1e9, 0}));
  EXPECT_TRUE(path_within_box(inside_path, kIdentity, kBox));
  EXPECT_FALSE(path_within_box(mixed, kIdentity, kBox));
  // The contour inside keeps its quadratic, its cubic and its close, element for element.
  const Path fill = cut_fill_to_box(mixed, kIdentity, kBox);
  ASSERT_GE(fill.size(), inside_path.size());
  EXPECT_EQ(Path(fill.begin(), fill.begin() + 4), inside_path);
  const std::vector<StrokeRun> runs = cut_stroke_to_box(mixed, kIdentity, kBox);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].path, inside_path);
  EXPECT_EQ(runs[1].dash_offset, 0);
  EXPECT_EQ(runs[0].path, (Path{PathElement::move_to({0, 0}), PathElement::line_to({300, 0})}));
}

TEST(PathCut, APathOpeningWithASegmentStartsAtTheOrigin) {
  const Path path = {PathElement::line_to({10, 10})};
  EXPECT_TRUE(path_within_box(path, kIdentity, kBox));
  // The origin is mapped far off: the segment from it crosses the box edge.
  const Affine far{1, 0, 0, 1, 1e9, 0};
  const Path moved = {PathElement::line_to({-1e9 + 10, 10})};
  EXPECT_FALSE(path_within_box(moved, far, kBox));
  const std::vector<StrokeRun> runs = cut_stroke_to_box(moved, far, kBox);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].path.size(), 2u);
  EXPECT_NEAR(far.apply(runs[0].path[0].points[0]).x, kBox.right, 1e-3);
  EXPECT_NEAR(runs[0].dash_offset, 1e9 - 300, 1e-3);
}

TEST(PathCut, StrokeRunsKeepTheSegmentsInsideAndTheirDashPhase) {
  struct Case {
    const char* what;
    Path path;
    std::vector<Path> runs;
    std::vector<double> offsets;
  };
  const auto line = [](Point a, Point b) {
    return Path{PathElement::move_to(a), PathElement::line_to(b)};
  };
  const std::vector<Case> cases = {
      {"a line leaving the box ends at its edge", line({0, 0}, {1e6, 0}), {line({0, 0}, {300, 0})},
       {0}},
      {"a line entering the box starts at its edge", line({-1000, 100}, {0, 100}),
       {line({-100, 100}, {0, 100})}, {900}},
      {"a line passing through the box is cut at both ends", line({-1100, 0}, {1e6, 0}),
       {line({-100, 0}, {300, 0})}, {1000}},
      {"a line passing by the box leaves nothing", line({-1000, -1000}, {1000, -1000}), {}, {}},
      {"a polyline leaving and coming back gives two runs",
       {PathElement::move_to({0, 0}), PathElement::line_to({0, 1000}),
        PathElement::line_to({100, 1000}), PathElement::line_to({100, 0})},
       {line({0, 0}, {0, 250}), line({100, 250}, {100, 0})},
       {0, 1000 + 100 + 750}},
      {"a closed contour crossing the box runs through its close",
       polygon({{0, 0}, {1000, 0}, {0, 100}}),
       {line({0, 0}, {300, 0}),
        Path{PathElement::move_to({300, 70}), PathElement::line_to({0, 100}),
             PathElement::line_to({0, 0})}},
       {0, 1000 + std::hypot(700, 70)}},
  };
  for (const Case& c : cases) {
    const std::vector<StrokeRun> runs = cut_stroke_to_box(c.path, kIdentity, kBox);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ASSERT_EQ(runs[i].path.size(), c.runs[i].size()) << c.what;
      for (std::size_t k = 0; k < runs[i].path.size(); ++k) {
        EXPECT_EQ(runs[i].path[k].verb, c.runs[i][k].verb) << c.what;
        EXPECT_NEAR(runs[i].path[k].points[0].x, c.runs[i][k].points[0].x, 1e-9) << c.what;
        EXPECT_NEAR(runs[i].path[k].points[0].y, c.runs[i][k].points[0].y, 1e-9) << c.what;
      }
      EXPECT_NEAR(runs[i].dash_offset, c.offsets[i], 1e-6) << c.what;
    }
  }
}

TEST(PathCut, CurvesAreSplitOnlyWhereTheyCrossTheBox) {
  // A cubic from inside the box out to 10^9 and back in: what is kept lies inside the box and
  // follows the curve (points of the curve inside the box lie on the kept pieces).
  const Path curve = {PathElement::move_to({0, 0}),
                      PathElement::curve_to({1e9, 0}, {1e9, 200}, {0, 200})};
  const std::vector<StrokeRun> runs = cut_stroke_to_box(curve, kIdentity, kBox);
  ASSERT_EQ(runs.size(), 2u);
  std::vector<Point> kept;
  for (const StrokeRun& run : runs) {
    for (const auto& c : flattened(run.path, kIdentity)) {
      for (const Point p : c) {
        EXPECT_TRUE(inside(p, kBox, 1e-3));
        kept.push_back(p);
      }
    }
  }
  const auto original = flattened(curve, kIdentity)[0];
  int checked = 0;
  for (const Point p : original) {
    if (!inside(p, kBox, -1)) continue;
    double nearest = INFINITY;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
      const Point a = kept[i], b = kept[i + 1];
      const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
      const double t = len2 > 0
                           ? std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2, 0.0, 1.0)
                           : 0.0;
      nearest = std::min(nearest, std::hypot(a.x + t * (b.x - a.x) - p.x, a.y + t * (b.y - a.y) - p.y));
    }
    EXPECT_LT(nearest, 0.05);
    ++checked;
  }
  EXPECT_GT(checked, 0);
  // The second run starts where the curve comes back in, far along it.
  EXPECT_GT(runs[1].dash_offset, 1e9);
}

TEST(PathCut, StrokedLengthCountsClosingSegments) {
  EXPECT_DOUBLE_EQ(stroked_length(polygon({{0, 0}, {30, 0}, {30, 40}})), 120);
  EXPECT_DOUBLE_EQ(stroked_length({PathElement::move_to({0, 0}), PathElement::line_to({3, 4}),
                                   PathElement::move_to({10, 10}), PathElement::line_to({10, 12})}),
                   7);
  EXPECT_DOUBLE_EQ(stroked_length({}), 0);
}

}  // namespace
}  // namespace tarnwick
