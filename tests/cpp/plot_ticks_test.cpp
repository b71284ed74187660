/*
 * Checks two tick helpers: nice_step, which turns a data span and an interval count into a step,
 * and tick_label_decimals, which says how many decimals a label needs to write that step.
 */
#include "plot/ticks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick::plot {
namespace {

TEST(NiceStep, PicksTheFirstMultipleThatFits) {
  struct Case {
    double span;
    std::uint64_t count;
    double step;
  };
  // Degenerate spans (zero, infinite or NaN) all fall back to a step of 1.
  const Case cases[] = {
      {1, 7, 0.2},     {100, 7, 20},   {4444, 7, 1000}, {10, 4, 5},     {1, 3, 0.5},
      {1, 2, 1},       {0.08, 7, 0.02}, {7, 7, 2},      {0.004, 2, 0.005},
      {9.5, 2, 10},    // no candidate gives one interval: ten times the magnitude
      {0, 7, 1},       {INFINITY, 7, 1}, {NAN, 7, 1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(nice_step(c.span, c.count), c.step) << c.span << " / " << c.count;
  }
}

TEST(TickLabelDecimals, FewestDecimalsThatWriteTheStep) {
  struct Case {
    double step;
    int decimals;
  };
  // A negative step needs as many decimals as its magnitude; the two tiny steps are capped at 17,
  // and zero, NaN and infinity need none.
  const Case cases[] = {
      {1, 0},     {20, 0},     {1000, 0}, {0.2, 1},  {0.5, 1},      {0.25, 2},
      {0.02, 2},  {0.005, 3},  {2.5, 1},  {-0.2, 1}, {1e-20, 17},   {2e-21, 17},
      {0, 0},     {NAN, 0},    {INFINITY, 0},
      {0.3333333333, 6},  // 333333.3333 is within 1e-6 relative of an integer
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tick_label_decimals(c.step), c.decimals) << c.step;
  }
}

}  // namespace
}  // namespace tarnwick::plot
