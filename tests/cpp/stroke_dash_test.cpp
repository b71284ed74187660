// The one dash rule and the back ends that follow it: the raster renderer and the PDF writer draw
// a pattern dashed exactly when the rule draws it, and solid otherwise (odd counts included).
#include "core/stroke_dash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pdf/pdf_backend.h"
#include "raster/raster_path.h"

namespace tarnwick {
namespace {

// Each case pairs a pattern with whether the shared rule draws it dashed; `what` is printed with
// any failed expectation, so the loop below reports which case broke.
struct DashCase {
  const char* what;
  std::vector<float> dash;
  bool drawn;
};

// Non-finite entries must make a pattern solid even where the count and the signs would pass.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Read as a set, the cases put the smallest drawn gap total at 1/512: two gaps of half that,
// summing to exactly 1/512, are drawn, while a single 0.0019 gap or two 0.0009 gaps are not. The
// last case has only finite entries, but their total overflows a float.
const DashCase kCases[] = {
    {"a dash and a gap", {6, 3}, true},
    {"two dashes and two gaps", {1, 2, 5, 2}, true},
    {"dots: dashes of no length", {0, 3}, true},
    {"gaps of 1/512 add up to enough", {2, 0.001953125f}, true},
    {"gaps adding up to 1/512 between them", {2, 0.0009765625f, 1, 0.0009765625f}, true},
    {"nothing", {}, false},
    {"one entry", {5}, false},
    {"an odd count", {4, 2, 1}, false},
    {"five entries", {1, 2, 3, 4, 5}, false},
    {"a negative entry", {-1, 2}, false},
    {"nothing to repeat", {0, 0}, false},
    {"no gaps", {3, 0}, false},
    {"gaps shorter than 1/512", {2, 0.0019f}, false},
    {"gaps adding up to less than 1/512", {2, 0.0009f, 1, 0.0009f}, false},
    {"a NaN dash", {kNaN, 2}, false},
    {"a NaN gap", {3, kNaN}, false},
    {"an infinite dash", {kInf, 1}, false},
    {"a sum beyond the largest float", {3e38f, 1e38f, 3e38f, 1e38f}, false},
};

// The raster back end signals a solid stroke with an empty vector and the PDF back end with an
// absent optional, so both are checked against the rule's own answer for every case.
TEST(StrokeDash, OnePatternRuleForEveryBackEnd) {
  for (const DashCase& c : kCases) {
    EXPECT_EQ(dash_is_drawn(c.dash), c.drawn) << c.what;
    // Only the dash differs between cases; the width, colour, cap and join stay fixed.
    const StrokeSpec spec{c.dash, 2, {0, 0, 0, 255}, LineCap::Butt, LineJoin::Miter};
    const std::vector<double> raster = raster::raster_stroke_from_spec(spec).dash;
    EXPECT_EQ(!raster.empty(), c.drawn) << c.what;
    if (c.drawn) {
      // Widening each float to double is exact, so an exact comparison holds when the entries pass
      // through unchanged.
      EXPECT_EQ(raster, std::vector<double>(c.dash.begin(), c.dash.end())) << c.what;
    }
    const std::optional<std::vector<float>> pdf = pdf::pdf_stroke_from_spec(spec).dash;
    EXPECT_EQ(pdf.has_value(), c.drawn) << c.what;
    if (c.drawn) {
      EXPECT_EQ(*pdf, c.dash) << c.what;
    }
  }
}

}  // namespace
}  // namespace tarnwick
