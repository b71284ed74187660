#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "raster/stroke_route.h"
#include "raster_test_support.h"
#include "stroke_comparison.h"

namespace tarnwick::raster {
namespace {

using namespace testing;

// Which rasteriser draws a stroke: the sampled stroke for long straight strokes and for straight
// strokes wider than cairo can draw, whatever the transform; cairo for the others and for every
// curve; nothing where no back end draws.
TEST(StrokeRoute, IsDecidedByLengthWidthAndCurves) {
  const auto straight = [](int segments) {
    std::vector<Point> points;
    for (int i = 0; i <= segments; ++i) points.push_back({i * 0.5, (i % 2) * 3.0});
    return polyline(points);
  };
  Path curved = straight(400);
  curved.push_back(PathElement::curve_to({1, 1}, {2, 2}, {3, 0}));
  const RasterStroke thin = raster_stroke(LineJoin::Round, 1, LineCap::Butt);
  const RasterStroke wide = raster_stroke(LineJoin::Miter, 1e6, LineCap::Butt);
  const struct {
    const char* what;
    Path path;
    RasterStroke stroke;
    Affine transform;
    StrokeRoute route;
  } cases[] = {
      {"255 segments", straight(255), thin, {}, StrokeRoute::Cairo},
      {"256 segments", straight(256), thin, {}, StrokeRoute::Sampled},
      {"256 segments with y scaled by 1 + 1e-6", straight(256), thin, {1, 0, 0, 1 + 1e-6, 0, 0},
       StrokeRoute::Sampled},
      {"256 segments skewed", straight(256), thin, {1, 0, 1e-6, 1, 0, 0}, StrokeRoute::Sampled},
      {"a closing segment counts", [&] {
         Path path = straight(255);
         path.push_back(PathElement::close());
         return path;
       }(),
       thin, {}, StrokeRoute::Sampled},
      {"a curve anywhere", curved, thin, {}, StrokeRoute::Cairo},
      {"two segments wider than cairo can draw", straight(2), wide, {1, 0, 0, 2, 0, 0},
       StrokeRoute::Sampled},
      {"a dashed grid line", polyline({{0, 10}, {500, 10}}),
       raster_stroke(LineJoin::Miter, 1, LineCap::Butt, {4, 2}), {}, StrokeRoute::Cairo},
      {"dashes along a wide line, thousands of round caps each of a big pen",
       polyline({{0, 10}, {500, 10}, {900, 300}, {0, 300}}),
       raster_stroke(LineJoin::Round, 200, LineCap::Round, {5, 5}), {}, StrokeRoute::Sampled},
      {"a pattern finer than cairo's tolerance along a wide line",
       polyline({{0, 10}, {500, 10}}),
       raster_stroke(LineJoin::Miter, 200, LineCap::Butt, {0.01, 0.02}), {},
       StrokeRoute::Sampled},
      {"a width of 0", straight(300), raster_stroke(LineJoin::Round, 0, LineCap::Round), {},
       StrokeRoute::Nothing},
      {"a pen too small for cairo", straight(300),
       raster_stroke(LineJoin::Round, 0.049, LineCap::Round), {}, StrokeRoute::Nothing},
      {"a transform that cannot be drawn", straight(300), thin, {0, 0, 0, 0, 0, 0},
       StrokeRoute::Nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stroke_route(c.path, c.stroke, c.transform, {1000, 1000}), c.route) << c.what;
  }
}

// A path of 255 segments goes to cairo and the same path with one more to the sampled stroke:
// away from that last segment the two pictures are the same, for dashes that meet corners, dots,
// patterns finer than cairo's tolerance, translucent walks and wide miters.
TEST(StrokeRoute, GivesOnePictureEitherSide) {
  std::vector<Point> stairs{{5.3, 5.3}};
  std::vector<Point> walk{{60, 60}}, zigzag_points, wave;
  std::uint32_t seed = 7;
  for (int i = 0; i < 256; ++i) {
    const Point last = stairs.back();
    stairs.push_back(i % 2 ? Point{last.x, last.y + 0.8} : Point{last.x + 0.8, last.y});
    seed = seed * 1664525u + 1013904223u;
    walk.push_back({walk.back().x + ((seed >> 8) % 1000 - 499.5) / 120.0,
                    walk.back().y + ((seed >> 18) % 1000 - 499.5) / 120.0});
    wave.push_back({10 + 100.0 * i / 256, 60 + 40 * std::sin(i * 0.15)});
  }
  wave.push_back({110, 60});
  const struct {
    const char* what;
    std::vector<Point> points;
    StrokeSpec spec;
  } cases[] = {
      {"a dashed staircase, miter", stairs,
       stroke_spec({0, 0, 0, 255}, 8, LineCap::Butt, LineJoin::Miter, std::vector<float>{0.8f, 0.8f})},
      {"and round", stairs,
       stroke_spec({0, 0, 0, 255}, 8, LineCap::Butt, LineJoin::Round, std::vector<float>{0.8f, 0.8f})},
      {"dots", wave,
       stroke_spec({0, 0, 0, 255}, 1, LineCap::Round, LineJoin::Round, std::vector<float>{0, 3})},
      {"a pattern finer than cairo's tolerance", wave,
       stroke_spec({0, 0, 0, 255}, 6, LineCap::Round, LineJoin::Bevel,
                   std::vector<float>{0.011f, 0.037f})},
      {"a translucent walk", walk,
       stroke_spec({200, 30, 30, 128}, 3, LineCap::Round, LineJoin::Round)},
      {"wide miters", wave, stroke_spec({0, 0, 0, 255}, 24, LineCap::Square, LineJoin::Miter)},
  };
  for (const auto& c : cases) {
    std::vector<Point> shorter(c.points.begin(), c.points.end() - 1);
    ASSERT_EQ(shorter.size(), 256u) << c.what;
    const RgbaRaster by_cairo = render_one_band({stroked(polyline(shorter), c.spec)}, 120, 120);
    const RgbaRaster by_samples =
        render_one_band({stroked(polyline(c.points), c.spec)}, 120, 120);
    // Away from the last segment, by more than the stroke reaches.
    const Point a = shorter.back(), b = c.points.back();
    const double reach = c.spec.width * 2 + 2;
    int over_32 = 0, compared = 0;
    for (std::uint32_t y = 0; y < 120; ++y) {
      for (std::uint32_t x = 0; x < 120; ++x) {
        const double px = x + 0.5, py = y + 0.5, dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        if (std::hypot(px - a.x - t * dx, py - a.y - t * dy) < reach) continue;
        ++compared;
        const Px p = pixel(by_cairo, x, y), q = pixel(by_samples, x, y);
        over_32 += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 32;
      }
    }
    EXPECT_GT(compared, 5000) << c.what;
    EXPECT_LE(over_32, 10) << c.what;
  }
}

// A transform a millionth off uniform changes the picture by what it moves, not by the route.
TEST(StrokeRoute, NearUniformTransformsGiveTheSamePicture) {
  const std::vector<Point> noisy = noisy_wave(2000, 5, 0.055, 60, 30, 0.02, 6, 99);
  const SceneNode line = stroked(polyline(noisy), stroke_spec({31, 119, 180, 255}, 1.4,
                                                              LineCap::Round, LineJoin::Round));
  const RgbaRaster uniform = render_one_band({line}, 120, 120);
  for (const Affine near : {Affine{1, 0, 0, 1 + 1e-6, 0, 0}, Affine{1, 0, 1e-6, 1, 0, 0}}) {
    GroupNode moved;
    moved.children.push_back(line);
    moved.transform = near;
    EXPECT_LE(max_difference(uniform, render_one_band({std::move(moved)}, 120, 120)), 8);
  }
}

// A translucent stroke far outside the raster is cut to a window before cairo draws it, and the
// pieces, dashed or not, are one stroke: where they overlap the colour is laid down once. So it is
// when the sampled stroke draws it. The two passes here overlap along the whole raster.
TEST(StrokeRoute, ATranslucentStrokeBlendsOnceHoweverItIsCut) {
  for (const bool dashed : {false, true}) {
    std::vector<RgbaRaster> pictures;
    for (const int first_pass : {1, 300}) {
      std::vector<Point> points;
      for (int i = 0; i <= first_pass; ++i)
        points.push_back({-2e4 + 40200.0 * i / first_pass, 100 + 7.0 * i / first_pass});
      points.push_back({-2e4, 114});
      const SceneNode line = stroked(
          polyline(points),
          stroke_spec({0, 0, 0, 64}, 20, LineCap::Round, LineJoin::Miter,
                      dashed ? std::optional<std::vector<float>>{{5, 5}} : std::nullopt));
      pictures.push_back(render_one_band({line}, 200, 200));
      const RgbaRaster& picture = pictures.back();
      int once = 0;
      for (std::uint32_t y = 0; y < 200; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
          const int r = pixel(picture, x, y).r;
          EXPECT_GE(r, 191) << dashed << " " << first_pass << " at " << x << ", " << y;
          once += r == 191;
          if (r < 191) break;
        }
      }
      EXPECT_GT(once, 2000) << dashed << " " << first_pass;
    }
    EXPECT_LE(max_difference(pictures[0], pictures[1]), 32) << dashed;
  }
}

// cairo drawing a dashed stroke in strips of a few rows, the stroke reaching out of each, draws
// what it draws on one surface holding the whole stroke: dashes longer than a strip that run
// through it with both ends outside are kept, on the slant, at 45 degrees (where a cut on the
// same fixed-point slope would merge back), along a close, beside the raster's edge, under a
// squashing transform, along the chords of a flat curve, with the dash pattern running on
// unbroken past curves outside the strip, and cut from far outside.
TEST(StrokeRoute, DashesThroughAStripAreDrawnAsOnOneSurface) {
  using E = PathElement;
  constexpr int kWidth = 200, kHeight = 160, kStripRows = 8, kRoom = 400;
  const struct {
    const char* what;
    Path path;
    RasterStroke stroke;
    Affine transform;
  } cases[] = {
      {"a slanted line", polyline({{-20, -50}, {60, 250}}),
       raster_stroke(LineJoin::Miter, 1.5, LineCap::Butt, {40, 12}), {}},
      {"a line at 45 degrees", polyline({{-40.5, -40}, {240.5, 241}}),
       raster_stroke(LineJoin::Bevel, 2, LineCap::Round, {30, 10}), {}},
      {"a closed triangle", polyline({{30, -30}, {170, 90}, {10, 200}}, true),
       raster_stroke(LineJoin::Round, 3, LineCap::Butt, {50, 7}), {}},
      {"a wide line beside the left edge", polyline({{-2.5, -40}, {-1.5, 200}}),
       raster_stroke(LineJoin::Bevel, 6, LineCap::Square, {60, 5}), {}},
      {"a squashed transform", polyline({{20, -100}, {100, 400}, {180, -100}}),
       raster_stroke(LineJoin::Miter, 2, LineCap::Butt, {45, 15}), {1, 0, 0.3, 0.5, 0, 0}},
      {"a large, flat arc",
       {E::move_to({50, -2920}), E::curve_to({40, -920}, {160, 1080}, {150, 3080})},
       raster_stroke(LineJoin::Round, 2, LineCap::Butt, {60, 12}), {}},
      {"a rounded box",
       {E::move_to({20, 10}), E::line_to({150, 10}), E::curve_to({172, 10}, {180, 18}, {180, 40}),
        E::line_to({180, 150}), E::curve_to({180, 160}, {175, 165}, {165, 165}),
        E::line_to({20, 165}), E::close()},
       raster_stroke(LineJoin::Round, 2, LineCap::Butt, {6, 4}), {}},
      {"from far outside", polyline({{100 - 3e6, 80 - 5e6}, {100 + 3e6, 80 + 5e6}}),
       raster_stroke(LineJoin::Round, 2, LineCap::Butt, {40, 12}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = raster_path_from_elements(c.path);
    std::vector<std::uint32_t> words(std::size_t{kWidth} * kHeight, 0);
    Canvas strips = Canvas::view(words.data(), kWidth, kHeight, kWidth, 0, 0,
                                 {kWidth, kHeight}, kStripRows);
    stroke_path(strips, *path, kOpaqueBlack, c.stroke, c.transform, nullptr);
    strips.begin_direct();
    Canvas whole = Canvas::zeroed(kWidth + 2 * kRoom, kHeight + 2 * kRoom);
    Affine moved = c.transform;
    moved.e += kRoom;
    moved.f += kRoom;
    stroke_path(whole, *path, kOpaqueBlack, c.stroke, moved, nullptr);
    const std::vector<int> reference = alphas(std::move(whole));
    std::vector<int> in_strips, on_one_surface;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        in_strips.push_back(static_cast<int>(words[std::size_t(y) * kWidth + x] >> 24));
        const std::size_t at = std::size_t(y + kRoom) * (kWidth + 2 * kRoom) + x + kRoom;
        on_one_surface.push_back(reference[at]);
      }
    }
    const Difference d = difference(on_one_surface, in_strips);
    EXPECT_GT(d.drawn, 200);
    EXPECT_EQ(d.over_32, 0);
    EXPECT_NEAR(d.ink, 1, 0.002);
  }
}

// A straight stroke wider than cairo's fixed point reaches paints what it covers, the whole raster
// here, under any transform, as PDF and SVG readers paint it.
TEST(StrokeRoute, VeryWideStrokesPaintUnderAnyTransform) {
  const struct {
    double centre, width;
  } strokes[] = {{50, 1.7e7}, {4e6, 1.01e7}, {50, 3e8}};
  const Affine transforms[] = {{}, {1, 0, 0, 1.0001, 0, 0}, {0.5, 0, 0, 1, 0, 0},
                               {0.6, 0.8, -0.8, 0.6, 0, 0}, {1, 0, 0.5, 1, 0, 0}};
  for (const auto& s : strokes) {
    for (const Affine& transform : transforms) {
      for (const LineJoin join : {LineJoin::Miter, LineJoin::Round}) {
        for (const LineCap cap : {LineCap::Butt, LineCap::Round}) {
          const SceneNode line =
              stroked(polyline({{-1e3, s.centre}, {1e3, s.centre}}),
                      stroke_spec({0, 0, 0, 255}, s.width, cap, join));
          const RgbaRaster picture = render_one_band({group({line}, transform)}, 100, 100);
          const std::string what = std::to_string(s.centre) + " " + std::to_string(s.width) +
                                   " " + std::to_string(transform.a) + " " +
                                   std::to_string(transform.c);
          EXPECT_EQ(pixel(picture, 0, 0), (Px{0, 0, 0, 255})) << what;
          EXPECT_EQ(pixel(picture, 99, 99), (Px{0, 0, 0, 255})) << what;
          EXPECT_EQ(pixel(picture, 50, 50), (Px{0, 0, 0, 255})) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::raster
