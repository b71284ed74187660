// The error budget through nested groups: the matrices, the translations and the coordinates
// inside them together move no point of the content further than the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "raster_test_support.h"
#include "svg/group_budget.h"

namespace tarnwick::svg {
namespace {

using raster::testing::filled;
using raster::testing::group;

Affine rotated(double sx, double sy, double degrees, double e, double f) {
  const double t = degrees * std::numbers::pi / 180;
  return {sx * std::cos(t), sx * std::sin(t), -sy * std::sin(t), sy * std::cos(t), e, f};
}

Affine along(double sx, double sy, double e = 10.0625, double f = -20.03125) {
  return {sx, 0, 0, sy, e, f};
}

// The chain of groups, outermost first, around a filled path through `points`.
SceneNode nested(const std::vector<Affine>& chain, const std::vector<Point>& points) {
  Path path;
  for (const Point& p : points) {
    path.push_back(path.empty() ? PathElement::move_to(p) : PathElement::line_to(p));
  }
  SceneNode node = filled(std::move(path), {0, 0, 255, 255});
  for (auto m = chain.rbegin(); m != chain.rend(); ++m) node = group({std::move(node)}, *m);
  return node;
}

struct ChainCase {
  const char* what;
  std::vector<Affine> chain;
  std::vector<Point> points;  // in the innermost group's space
};

std::vector<ChainCase> chain_cases() {
  const std::vector<Point> near = {{1.5, 2.5}, {10, -7}, {-3, 8}};
  const std::vector<Point> far = {{4781.2, 10}, {-120.5, 4000.25}, {4000.0625, -3999.5}};
  std::vector<ChainCase> cases;
  for (const double s : {0.1234, 0.4321, 0.9876, 1.2345, 3.21, 7.654321, 123.456, 0.00123}) {
    const std::vector<Point> page_edge = {{595 / s, 5}, {590 / s, 590 / s}, {4 / s, -598 / s}};
    for (const auto& points : {near, far, page_edge}) {
      cases.push_back({"on x", {along(s, 1)}, points});
      cases.push_back({"on both", {along(s, s)}, points});
      cases.push_back({"turned", {rotated(s, s, 30, 300.5, 10.25)}, points});
      cases.push_back({"around 7.654321", {along(s, s), along(7.654321, 7.654321, 3.3, 4.4)},
                       points});
      cases.push_back({"in 0.4321 in 100", {along(100, 100, 0.5, 0.5), along(0.4321, 0.4321),
                                            rotated(s, 1, -20, 7.0625, 3.125)},
                       points});
      cases.push_back({"around translations", {along(s, s), along(1, 1, 0.4444, 0.1234),
                                               along(1, 1, 12.3456, -0.0625)},
                       points});
    }
  }
  return cases;
}

Reach reach_of(const std::vector<Point>& points) {
  Reach reach;
  for (const Point& p : points) {
    reach.x = std::max(reach.x, std::abs(p.x));
    reach.y = std::max(reach.y, std::abs(p.y));
  }
  return reach;
}

TEST(SvgGroupBudget, TheChainOfMatricesAndTheCoordinatesStayWithinTheBudget) {
  for (const ChainCase& c : chain_cases()) {
    const SceneNode root = nested(c.chain, c.points);
    GroupBudget budget(std::span<const SceneNode>(&root, 1));
    std::vector<MatrixDecimals> written;
    std::vector<Affine> outside;  // the transform from each group's parent to the page
    std::vector<const GroupNode*> entered;
    const SceneNode* node = &root;
    for (std::size_t level = 0; level < c.chain.size(); ++level) {
      const auto& g = std::get<GroupNode>(*node);
      entered.push_back(&g);
      outside.push_back(budget.transform());
      const int parent_decimals = budget.decimals();
      written.push_back(budget.enter(g));
      if (linear_part_is_exact(g.transform)) {
        EXPECT_EQ(written.back().axis.x, matrix_axis_decimals(g.transform).x) << c.what;
        EXPECT_EQ(written.back().axis.y, matrix_axis_decimals(g.transform).y) << c.what;
        EXPECT_EQ(written.back().translation, parent_decimals) << c.what;
      }
      node = &g.children.front();
    }

    // The reach of each group, carried out from the innermost.
    std::vector<Reach> reaches(c.chain.size());
    Reach reach = reach_of(c.points);
    for (std::size_t level = c.chain.size(); level-- > 0;) {
      reaches[level] = reach;
      const Affine& t = c.chain[level];
      reach = {std::abs(t.a) * reach.x + std::abs(t.c) * reach.y + std::abs(t.e),
               std::abs(t.b) * reach.x + std::abs(t.d) * reach.y + std::abs(t.f)};
    }
    double moved = coordinate_error(budget.decimals(), budget.transform().largest_stretch());
    for (std::size_t level = 0; level < c.chain.size(); ++level) {
      moved += outside[level].largest_stretch() *
               matrix_error(c.chain[level], written[level], reaches[level]);
    }
    EXPECT_LE(moved, kErrorBudget) << c.what << " " << c.chain.front().a << " reaching "
                                   << reach_of(c.points).x;
    for (auto g = entered.rbegin(); g != entered.rend(); ++g) budget.leave(**g);
    EXPECT_EQ(budget.decimals(), kDocumentDecimals);
  }
}

TEST(SvgGroupBudget, OnlyBelowARoundedMatrixDoCoordinatesGiveUpHalfTheBudget) {
  struct Case {
    Affine transform;
    int inside;
  };
  // A stretch of 20: three decimals move a coordinate by 0.01 at most, which the old rule allows
  // where nothing else is rounded; under a rounded matrix the coordinates keep to half the budget.
  const Case cases[] = {
      {along(20, 20, 0.5, 0.5), 3},
      {{0, 20, -20, 0, 0, 0}, 3},  // turned a quarter
      {rotated(20, 20, 30, 0, 0), 4},
      {along(20.0001, 20), 4},
      {along(100, 100, 0, 0), 3},
      {along(150, 150, 0, 0), 4},
  };
  for (const Case& c : cases) {
    const SceneNode root = nested({c.transform}, {{1, 1}, {2, 2}});
    GroupBudget budget(std::span<const SceneNode>(&root, 1));
    budget.enter(std::get<GroupNode>(root));
    EXPECT_EQ(budget.decimals(), c.inside) << c.transform.a << " " << c.transform.b;
  }
}

TEST(SvgGroupBudget, AFarReachGivesTheMatrixTheDecimalsItNeeds) {
  // A point 4781 units out in a group scaled 0.1234: written as 0.123 it would land 1.9 pt off.
  const SceneNode far = nested({along(0.1234, 0.1234)}, {{4781.2, 10}, {10, 4781.2}});
  GroupBudget budget(std::span<const SceneNode>(&far, 1));
  const MatrixDecimals decimals = budget.enter(std::get<GroupNode>(far));
  EXPECT_EQ(decimals.axis.x, 4);
  EXPECT_EQ(decimals.axis.y, 4);
  EXPECT_EQ(decimals.translation, 3);

  // Ten units out, three decimals move it by 0.004: the matrix keeps them.
  const SceneNode near = nested({along(0.1234, 0.1234)}, {{10, 10}});
  GroupBudget near_budget(std::span<const SceneNode>(&near, 1));
  const MatrixDecimals kept = near_budget.enter(std::get<GroupNode>(near));
  EXPECT_EQ(kept.axis.x, 3);
  EXPECT_EQ(kept.axis.y, 3);
}

}  // namespace
}  // namespace tarnwick::svg
