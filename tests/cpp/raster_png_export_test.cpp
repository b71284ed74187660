/*
 * Checks PNG export against direct computation. Un-premultiplying turns premultiplied RGBA bytes
 * back into straight colour, and the test checks each pixel of a long uniform buffer against the
 * expected bytes. The banding test builds a scene costly enough to be split into bands, then
 * requires render_png to produce exactly the file made by encoding the finished render_pixmap
 * raster, for both an opaque and a transparent background.
 */
#include <gtest/gtest.h>

#include <vector>

#include "png/png_file.h"
#include "raster/png_export.h"
#include "raster/render_pixmap.h"
#include "raster_test_support.h"

namespace tarnwick::raster {
namespace {

TEST(PngExport, UnpremultipliesInSixtyFourBitFloats) {
  const struct {
    std::vector<std::uint8_t> premultiplied, straight;
  } cases[] = {
      {{64, 0, 0, 128}, {128, 0, 0, 128}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}},  // opaque: unchanged
      {{9, 9, 9, 0}, {0, 0, 0, 0}},            // fully transparent
      {{200, 1, 0, 100}, {255, 3, 0, 100}},  // 200 / (100 / 255) is past 255; 2.55 + 0.5 truncates
                                             // to 3
      {{1, 2, 3, 3}, {85, 170, 255, 3}},
  };
  for (const auto& c : cases) {
    // Enough pixels for several parallel jobs, every one the same.
    std::vector<std::uint8_t> pixels;
    // 70,000 copies of one pixel, so any pixel that differs points to a job boundary mishandled
    // rather than to the arithmetic; the message gives the pixel index.
    for (int i = 0; i < 70'000; ++i)
      pixels.insert(pixels.end(), c.premultiplied.begin(), c.premultiplied.end());
    unpremultiply_in_place(pixels);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      ASSERT_EQ(std::vector<std::uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), c.straight)
          << i / 4;
    }
  }
}

using namespace testing;

TEST(PngExport, BandsEncodedAsTheyFinishGiveTheFileOfTheFinishedRaster) {
  // Large and costly enough to be banded: translucent stripes and rings over 900 x 700 points.
  Scene scene;
  scene.width = 900;
  scene.height = 700;
  for (int k = 0; k < 40; ++k) {
    scene.root.push_back(filled(rect_path(10 + 20 * k, 5 + 15 * k, 300, 40),
                                Rgba8{static_cast<std::uint8_t>(6 * k), 90, 200, 140}));
    scene.root.push_back(stroked(circle_path(450, 350, 8.0 * k + 3),
                                 stroke_spec(Rgba8{200, static_cast<std::uint8_t>(5 * k), 40, 90}, 3)));
  }
  // A zigzag of 2,000 points over the whole height makes the scene costly.
  Path zigzag;
  for (int i = 0; i < 2000; ++i) {
    zigzag.push_back(PathElement::line_to({5 + 0.445 * i, i % 2 == 0 ? 10.0 : 690.0}));
  }
  // Every element was made as a line_to; the first becomes the starting move.
  zigzag.front().verb = PathVerb::MoveTo;
  scene.root.push_back(stroked(zigzag, stroke_spec(Rgba8{0, 0, 0, 200}, 0.7)));
  const PixelSize size = raster_device_size(scene.width, scene.height, 1.0);
  // Without more than one band, render_png would not take its band-by-band encoding path, and the
  // comparison would prove nothing about it.
  ASSERT_GT(plan_bands(size.width, size.height,
                       estimate_render_cost(scene.root, Affine{1, 0, 0, 1, 0, 0}))
                .bands,
            1u);
  for (const bool transparent : {false, true}) {
    auto raster = render_pixmap(scene.root, scene.width, scene.height, transparent, 1.0);
    ASSERT_TRUE(raster);
    // For a transparent background the expected file holds straight alpha, so the premultiplied
    // raster is converted before it is encoded.
    if (transparent) unpremultiply_in_place(raster->pixels());
    const auto expected =
        png::encode_rgba_png(raster->pixels(), raster->width, raster->height, 2835).value();
    // A render at 72 dpi is compared with render_pixmap at scale 1.
    const auto file = render_png(scene, 72, transparent);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, expected) << transparent;
  }
}

}  // namespace
}  // namespace tarnwick::raster
