/*
 * Checks how embedded_raster_size picks the pixel size for an embedded image from its own pixels,
 * its destination in points, the transform and a dpi. A destination side of 100 pt at 144 dpi
 * targets 100 * 144 / 72 = 200 px. Images coarser than one pixel per point are enlarged to the
 * target, and finer ones are reduced to it. The pixel count is capped at 16e6. Empty, zero-width
 * or NaN inputs keep the image as it is.
 */
#include "core/embedded_raster_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tarnwick {
namespace {

TEST(EmbeddedRasterSize, ChoosesPixelsForTheDpiWithoutNeedlessEnlarging) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Affine identity;
  struct Case {
    const char* what;
    PixelSize image;
    double width_pt, height_pt;
    Affine ctm;
    double dpi;
    PixelSize expected;
  };
  // Any dpi that is not a positive finite number falls back to 200. For example, 100 pt gives 100
  // * 200 / 72 = 277.8, which rounds to 278. Under the identity, 10000 pt at 72 dpi asks for 10000
  // x 10000 = 1e8 pixels. The cap of 16e6 cuts this to 4000 x 4000, keeping the aspect.
  const std::vector<Case> cases = {
      {"coarser than a pixel per point: enlarged", {50, 50}, 100, 100, identity, 144, {200, 200}},
      {"at least a pixel per point: kept", {150, 150}, 100, 100, identity, 144, {150, 150}},
      {"finer than the target: reduced", {4000, 4000}, 100, 100, identity, 144, {200, 200}},
      {"one pixel wide is never enlarged", {1, 50}, 100, 100, identity, 144, {1, 200}},
      {"dpi 0 means 200", {50, 50}, 100, 100, identity, 0, {278, 278}},
      {"NaN dpi means 200", {50, 50}, 100, 100, identity, nan, {278, 278}},
      {"negative dpi means 200", {50, 50}, 100, 100, identity, -72, {278, 278}},
      {"infinite dpi means 200", {50, 50}, 100, 100, identity, inf, {278, 278}},
      {"the transform scales the extent", {50, 50}, 100, 100, {2, 0, 0, 3, 7, 9}, 72, {200, 300}},
      {"a rotation keeps the extents", {50, 50}, 100, 60, {0, 1, -1, 0, 0, 0}, 72, {100, 60}},
      {"capped at 16e6 pixels", {100, 100}, 10000, 10000, identity, 72, {4000, 4000}},
      {"an empty image is used unchanged", {0, 7}, 100, 100, identity, 72, {0, 7}},
      {"a zero-width destination keeps the image", {50, 50}, 0, 100, identity, 72, {50, 50}},
      {"a NaN destination keeps the image", {50, 50}, nan, 100, identity, 72, {50, 50}},
      {"a tiny destination still gets one pixel", {50, 50}, 0.1, 0.1, identity, 72, {1, 1}},
      // The cap scales the height below one pixel; raised back to one, the width is cut to the
      // cap instead of staying at tens of millions of pixels.
      {"the cap holds after a side is raised to one", {4, 3}, 4294967296.0, 1, identity, 200,
       {16000000, 1}},
      {"the same for a tall image", {3, 4}, 1, 4294967296.0, identity, 200, {1, 16000000}},
  };
  // Each case runs independently; the message names the failing rule.
  for (const auto& c : cases) {
    EXPECT_EQ(embedded_raster_size(c.image, c.width_pt, c.height_pt, c.ctm, c.dpi), c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace tarnwick
