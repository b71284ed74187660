// The rules by which the back ends leave out what cannot be drawn: the raster's path builder
// refuses exactly the paths the shared rule calls undrawable, and the other rules draw the line
// between unusable values and ordinary ones (0, negative zero, NaN opacity).
#include "core/drawable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "raster/raster_path.h"

namespace tarnwick {
namespace {

// These make the NaN and infinite inputs that every rule below must reject.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

PathElement move(double x, double y) { return PathElement::move_to({x, y}); }
PathElement line(double x, double y) { return PathElement::line_to({x, y}); }

// The expected point count and finiteness that path_shape should report for path.
struct PathCase {
  std::string name;
  Path path;
  std::size_t points;
  bool finite;
};

// One list feeds both path tests, so the raster builder is checked on exactly the inputs whose
// shape is checked. The "NaN point" case still counts all 3 points, so counting does not stop at a
// bad value. In "extent past the float range" each coordinate fits in a float, whose limit is
// about 3.4e38, but the 6e38 span between them does not.
std::vector<PathCase> path_cases() {
  return {
      {"empty", {}, 0, true},
      {"lone move", {move(1, 2)}, 1, true},
      {"move and close", {move(1, 2), PathElement::close()}, 1, true},
      {"line", {move(0, 0), line(1, 1)}, 2, true},
      {"line without a move opens at the origin", {line(1, 1)}, 2, true},
      {"NaN point", {move(0, 0), line(kNaN, 5), line(3, 3)}, 3, false},
      {"infinite point", {move(0, 0), line(kInf, 5)}, 2, false},
      {"point past the float range", {move(0, 0), line(1e39, 5)}, 2, false},
      {"extent past the float range", {move(-3e38, 0), line(3e38, 0)}, 2, false},
      {"NaN control point", {move(0, 0), PathElement::quad_to({kNaN, 1}, {2, 2})}, 3, false},
      // The move a second move replaces is no part of the path.
      {"replaced NaN move", {move(kNaN, kNaN), move(0, 0), line(1, 1)}, 2, true},
      {"NaN move after a close", {move(0, 0), line(1, 1), PathElement::close(), move(kNaN, 0)},
       3, false},
  };
}

TEST(Drawable, PathShapeCountsPointsAndFindsValuesThatCannotBeDrawn) {
  for (const PathCase& c : path_cases()) {
    const PathShape shape = path_shape(c.path);
    EXPECT_EQ(shape.points, c.points) << c.name;
    EXPECT_EQ(shape.finite, c.finite) << c.name;
  }
}

// For every case the raster builder must succeed exactly when path_shape calls the path drawable.
// This includes the replaced NaN move, which must be accepted, and the NaN move after a close,
// which must be refused.
TEST(Drawable, TheRasterBuildsExactlyTheDrawablePaths) {
  for (const PathCase& c : path_cases()) {
    EXPECT_EQ(raster::raster_path_from_elements(c.path).has_value(), path_shape(c.path).drawable())
        << c.name;
  }
}

// Each of the six entries is set in turn to each bad value while the rest stay at the identity.
// 1e39 is a finite double but exceeds the float range.
TEST(Drawable, TransformsMustBeFiniteInThirtyTwoBits) {
  EXPECT_TRUE(transform_is_drawable(Affine{}));
  // Invertibility does not matter; only finiteness of each entry in 32 bits does.
  EXPECT_TRUE(transform_is_drawable(Affine{0, 0, 0, 0, -0.0, 3e38}));  // singular, yet finite
  for (int entry = 0; entry < 6; ++entry) {
    for (const double bad : {kNaN, kInf, -kInf, 1e39}) {
      double m[6] = {1, 0, 0, 1, 0, 0};
      m[entry] = bad;
      EXPECT_FALSE(transform_is_drawable(Affine{m[0], m[1], m[2], m[3], m[4], m[5]}))
          << entry << " " << bad;
    }
  }
}

// A width is usable if it can be accepted at all, and it paints if a visible stroke results. 0,
// -0.0 and widths that vanish in float are usable but paint nothing. Negative, NaN, infinite and
// out-of-float-range widths are neither.
TEST(Drawable, StrokeWidths) {
  struct Case {
    double width;
    bool usable, paints;
  };
  const Case cases[] = {
      {1, true, true},        {0.001, true, true},   {0, true, false},  {-0.0, true, false},
      {1e-50, true, false},  // rounds to 0 in 32 bits
      {-1, false, false},     {kNaN, false, false},  {kInf, false, false},
      {1e39, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stroke_width_is_usable(c.width), c.usable) << c.width;
    EXPECT_EQ(stroke_width_paints(c.width), c.paints) << c.width;
  }
}

TEST(Drawable, ImagesAndText) {
  // A zero-sized destination is still drawable; only non-finite or out-of-float-range fields are
  // refused.
  EXPECT_TRUE(image_destination_is_drawable({1, 2, 0, 0}));
  EXPECT_FALSE(image_destination_is_drawable({kNaN, 2, 3, 4}));
  EXPECT_FALSE(image_destination_is_drawable({1, 2, kInf, 4}));
  EXPECT_FALSE(image_destination_is_drawable({1, 2, 3, 1e39}));

  ShapedRun run;
  run.size = 12;
  // The two numbers after the first field of TextNode are checked for NaN and float range, and so
  // is the run's size.
  EXPECT_TRUE(text_run_is_drawable(TextNode{{}, 5, 5, {}}, run));
  EXPECT_FALSE(text_run_is_drawable(TextNode{{}, kNaN, 5, {}}, run));
  EXPECT_FALSE(text_run_is_drawable(TextNode{{}, 5, -1e39, {}}, run));
  run.size = NAN;
  EXPECT_FALSE(text_run_is_drawable(TextNode{{}, 5, 5, {}}, run));
  run.size = 0;  // draws nothing, but is an ordinary size
  EXPECT_TRUE(text_run_is_drawable(TextNode{{}, 5, 5, {}}, run));
}

}  // namespace
}  // namespace tarnwick
