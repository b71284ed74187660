/*
 * These tests check the group stack, circle building, keyword parsing and colour packing of the
 * scene core. push_group opens a frame, append_node adds to the innermost open frame or to the
 * root when none is open, and end_group turns the frame into a GroupNode placed in its parent. The
 * append_circle tests fix the arc count against radius and tolerance, including negative, huge,
 * infinite and NaN radii.
 */
#include "core/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick {
namespace {

// A lone move_to at (x, 0) is enough for first_x to tell the nodes apart.
PathNode path_node(double x) {
  PathNode node;
  node.path.push_back(PathElement::move_to({x, 0}));
  return node;
}

double first_x(const SceneNode& node) { return std::get<PathNode>(node).path[0].points[0].x; }

TEST(SceneGroups, NodesGoToTheInnermostOpenGroup) {
  Scene scene;
  push_group(scene, GroupFrame{});  // A
  push_group(scene, GroupFrame{});  // B
  append_node(scene, path_node(1));  // P
  // Closing B places it in A before Q arrives, so A's children are B, then Q.
  end_group(scene);
  append_node(scene, path_node(2));  // Q
  EXPECT_TRUE(scene.root.empty()) << "nothing enters the tree before its group ends";
  end_group(scene);

  ASSERT_EQ(scene.root.size(), 1u);
  const auto& a = std::get<GroupNode>(scene.root[0]);
  ASSERT_EQ(a.children.size(), 2u);
  const auto& b = std::get<GroupNode>(a.children[0]);
  ASSERT_EQ(b.children.size(), 1u);
  EXPECT_EQ(first_x(b.children[0]), 1);
  EXPECT_EQ(first_x(a.children[1]), 2);
  EXPECT_TRUE(scene.groups.empty());
}

TEST(SceneGroups, EndGroupWithoutOpenGroupDoesNothing) {
  Scene scene;
  end_group(scene);
  append_node(scene, path_node(1));
  end_group(scene);
  EXPECT_EQ(scene.root.size(), 1u);
  EXPECT_TRUE(scene.groups.empty());
}

TEST(SceneGroups, GroupKeepsTransformClipAndOpacityAsGiven) {
  Scene scene;
  GroupFrame frame;
  frame.transform = Affine{2, 0, 0, 2, 5, 6};
  // 1.5 lies outside 0..1, so the check shows the frame's opacity is neither clamped nor rescaled.
  frame.opacity = 1.5f;
  push_group(scene, frame);
  end_group(scene);
  const auto& group = std::get<GroupNode>(scene.root[0]);
  EXPECT_EQ(group.transform, (Affine{2, 0, 0, 2, 5, 6}));
  EXPECT_EQ(group.opacity, 1.5f);
  EXPECT_FALSE(group.clip.has_value());
}

std::size_t curve_count(const Path& path) {
  std::size_t n = 0;
  // The comparison yields a bool that adds 0 or 1.
  for (const auto& e : path) n += e.verb == PathVerb::CurveTo;
  return n;
}

TEST(AppendCircle, SmallCircleHasFourClockwiseArcs) {
  Path path;
  append_circle(path, 5, 5, 3, 0.05);
  // Six elements: one move_to, four curve_to arcs and the close.
  ASSERT_EQ(path.size(), 6u);
  EXPECT_EQ(path.front(), PathElement::move_to({8, 5}));
  EXPECT_EQ(path.back().verb, PathVerb::Close);
  // The first arc ends below the centre: angles grow clockwise on the y-down page.
  const Point end = path[1].points[2];
  EXPECT_NEAR(end.x, 5, 1e-12);
  EXPECT_NEAR(end.y, 8, 1e-12);
  // The last arc ends exactly at the start point.
  EXPECT_EQ(path[4].points[2], (Point{8, 5}));
  // Arm length of the first arc: k·r along +y from the start.
  EXPECT_DOUBLE_EQ(path[1].points[0].y, 5 + 0.551915024494 * 3);
}

TEST(AppendCircle, ArcCountGrowsWithTheSixthRootOfRadiusOverTolerance) {
  struct Case {
    double r, tolerance;
    std::size_t arcs;
  };
  const Case cases[] = {
      {254, 0.05, 4},
      {300, 0.05, 5},     // ceil((6000 · 1.1163)^(1/6))
      {1e6, 0.2, 14},
      {-300, 0.05, 5},    // the count uses |r|
  };
  // The 1e6 case follows the same formula: 1e6 / 0.2 · 1.1163 ≈ 5.58e6, whose sixth root ≈ 13.3
  // rounds up to 14.
  for (const auto& c : cases) {
    Path path;
    append_circle(path, 0, 0, c.r, c.tolerance);
    EXPECT_EQ(curve_count(path), c.arcs) << c.r;
  }
}

TEST(AppendCircle, UnboundedRadiiStayBounded) {
  Path huge;
  append_circle(huge, 0, 0, 1e300, 0.2);
  // The count is capped at kMaxCircleArcs however large r / tolerance grows.
  EXPECT_EQ(curve_count(huge), kMaxCircleArcs);

  Path infinite;
  append_circle(infinite, 0, 0, INFINITY, 0.2);
  // An infinite radius falls back to four arcs, and the points stay infinite.
  EXPECT_EQ(curve_count(infinite), 4u);
  EXPECT_TRUE(std::isinf(infinite.front().points[0].x));

  Path nan;
  append_circle(nan, 1, 2, NAN, 0.2);
  // A NaN radius gives only a move_to and a close, with no arcs; the centre's y of 2 survives in
  // the start point.
  ASSERT_EQ(nan.size(), 2u);
  EXPECT_TRUE(std::isnan(nan[0].points[0].x));
  EXPECT_EQ(nan[0].points[0].y, 2);
  EXPECT_EQ(nan[1].verb, PathVerb::Close);
}

TEST(Keywords, UnknownWordsSelectTheDefaults) {
  EXPECT_EQ(parse_line_cap("round"), LineCap::Round);
  EXPECT_EQ(parse_line_cap("square"), LineCap::Square);
  // Matching is case-sensitive, so "Round" is unknown and falls back to Butt.
  EXPECT_EQ(parse_line_cap("Round"), LineCap::Butt);
  EXPECT_EQ(parse_line_join("miter"), LineJoin::Miter);
  EXPECT_EQ(parse_line_join("bevel"), LineJoin::Bevel);
  // The fallbacks differ by keyword: Butt for caps, Round for joins and NonZero for fill rules.
  EXPECT_EQ(parse_line_join("butt"), LineJoin::Round);
  EXPECT_EQ(parse_fill_rule("evenodd"), FillRule::EvenOdd);
  EXPECT_EQ(parse_fill_rule("even-odd"), FillRule::NonZero);
}

TEST(Rgba8, PacksRedInTheLowByte) {
  const Rgba8 c{1, 2, 3, 4};
  // Red sits in the low byte and alpha in the high byte.
  EXPECT_EQ(c.packed(), 0x04030201u);
  EXPECT_EQ(Rgba8::from_packed(0x04030201u), c);
}

}  // namespace
}  // namespace tarnwick
