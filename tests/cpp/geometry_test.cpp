// Transforms and strokes as every back end measures them.
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/stroke_reach.h"

namespace tarnwick {
namespace {

TEST(Affine, IsIdentityOnlyWhenEveryEntryIsExactlyTheIdentity) {
  EXPECT_TRUE(Affine{}.is_identity());
  EXPECT_TRUE((Affine{1, -0.0, -0.0, 1, -0.0, 0}.is_identity()));
  const Affine others[] = {{1, 0, 0, 1, 1e-300, 0}, {1, 0, 0, 1, 0, -5},   {1, 0, 1e-17, 1, 0, 0},
                           {-1, 0, 0, 1, 0, 0},     {1, 0, 0, 1 + 1e-15, 0, 0},
                           {1, NAN, 0, 1, 0, 0}};
  for (const Affine& m : others) EXPECT_FALSE(m.is_identity()) << m.a << " " << m.b << " " << m.e;
}

TEST(Affine, LargestStretchIsTheLargerSingularValue) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  const struct {
    Affine m;
    double stretch;
  } cases[] = {
      {{}, 1},
      {{3, 0, 0, 3, 100, -7}, 3},                   // the translation plays no part
      {{2, 0, 0, -5, 0, 0}, 5},                     // a mirrored axis stretches by its size
      {{2.5 * c, 2.5 * s, -2.5 * s, 2.5 * c, 0, 0}, 2.5},  // a rotation stretches nothing
      {{1, 0, 1, 1, 0, 0}, (1 + std::sqrt(5.0)) / 2},       // a shear: the golden ratio
      {{1, 2, 2, 4, 0, 0}, 5},                      // singular: everything lands on one line
      {{0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& t : cases) {
    EXPECT_NEAR(t.m.largest_stretch(), t.stretch, 1e-14 * t.stretch)
        << t.m.a << " " << t.m.b << " " << t.m.c << " " << t.m.d;
    // No unit vector comes out longer, and some come out that long.
    double longest = 0;
    for (int k = 0; k < 3600; ++k) {
      const double a = k * std::numbers::pi / 1800;
      const Point p = Affine{t.m.a, t.m.b, t.m.c, t.m.d, 0, 0}.apply({std::cos(a), std::sin(a)});
      longest = std::max(longest, std::hypot(p.x, p.y));
    }
    EXPECT_LE(longest, t.m.largest_stretch() * (1 + 1e-12));
    EXPECT_GE(longest, t.m.largest_stretch() * (1 - 1e-5));
  }
}

TEST(StrokeReach, HalfTheWidthOrTheMiterTipOrTheSquareCorner) {
  const struct {
    LineJoin join;
    LineCap cap;
    double miter_limit;
    double per_width;
  } cases[] = {
      {LineJoin::Round, LineCap::Butt, 10, 0.5},
      {LineJoin::Bevel, LineCap::Round, 10, 0.5},
      {LineJoin::Round, LineCap::Square, 10, std::sqrt(0.5)},
      {LineJoin::Miter, LineCap::Butt, 4, 2},
      {LineJoin::Miter, LineCap::Square, 10, 5},
      {LineJoin::Miter, LineCap::Round, 1, 0.5},  // a miter limit of 1 cuts every miter off
      {LineJoin::Miter, LineCap::Square, 1, std::sqrt(0.5)},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(stroke_reach(3, c.join, c.cap, c.miter_limit), 3 * c.per_width)
        << static_cast<int>(c.join) << " " << static_cast<int>(c.cap) << " " << c.miter_limit;
  }
}

}  // namespace
}  // namespace tarnwick
