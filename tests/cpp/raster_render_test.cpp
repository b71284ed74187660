#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "raster/render_pixmap.h"
#include "raster_test_support.h"

namespace tarnwick::raster {
namespace {

using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RasterSize, DeviceSizeRule) {
  struct Case {
    double w, h, scale;
    PixelSize expected;
  };
  const Case cases[] = {
      {100, 50, 2, {200, 100}},    {100, 50, 0, {100, 50}},  // invalid scales count as 1
      {100, 50, -3, {100, 50}},    {100, 50, kNaN, {100, 50}},
      {100, 50, kInf, {100, 50}},  {10.5, 2.49, 1, {11, 2}},         // halves away from zero
      {kNaN, 0, 1, {1, 1}},                                          // NaN and 0 give one pixel
      {-5, 0.2, 1, {1, 1}},        {kInf, 1, 1, {0xFFFF'FFFFu, 1}},  // saturates
      {100, 50, 4.9e-324, {1, 1}},  // a positive subnormal scale is valid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raster_device_size(c.w, c.h, c.scale), c.expected)
        << c.w << " x " << c.h << " at " << c.scale;
  }
}

TEST(RasterSize, LimitsAndMessages) {
  EXPECT_FALSE(check_raster_size({100'000, 10'000}));  // exactly 4e9 bytes
  EXPECT_FALSE(check_raster_size({(1u << 29) - 1, 1}));
  const struct {
    PixelSize size;
    const char* message;
  } refused[] = {
      {{100'001, 10'000},
       "raster would be 100001 x 10000 px (4.0 GB, limit 4 GB); reduce the figure size or the dpi"},
      {{100'000, 10'001},
       "raster would be 100000 x 10001 px (4.0 GB, limit 4 GB); reduce the figure size or the dpi"},
      {{0xFFFF'FFFFu, 0xFFFF'FFFFu},
       "raster would be 4294967295 x 4294967295 px (73786976260.5 GB, limit 4 GB); reduce the "
       "figure size or the dpi"},
      {{1u << 29, 1}, "cannot allocate a 536870912 x 1 px raster"},
  };
  for (const auto& c : refused) {
    const auto error = check_raster_size(c.size);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->kind, ErrorKind::Value);
    EXPECT_EQ(error->message, c.message);
  }
  // The limit is checked before anything is allocated.
  const auto result = render_pixmap({}, 1e9, 1e9, false, 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message.rfind("raster would be 1000000000 x 1000000000 px", 0), 0u);
}

TEST(RasterBands, PlanFollowsSizeAndCost) {
  struct Case {
    std::uint32_t width, height;
    std::uint64_t cost;
    BandPlan expected;
  };
  const Case cases[] = {
      {499, 501, 1'000'000'000, {1, 501}},   // under 250,000 pixels
      {1000, 1000, 399'999, {1, 1000}},      // too cheap
      {10'000, 32, 1'000'000'000, {1, 32}},  // a single band of rows anyway
      {10'000, 33, 1'000'000'000, {2, 17}},  // 17 + 16
      {1000, 1000, 400'000, {32, 32}},       // 31 bands of 32 and one of 8
  };
  for (const Case& c : cases) {
    const BandPlan plan = plan_bands(c.width, c.height, c.cost);
    EXPECT_EQ(plan.bands, c.expected.bands) << c.width << " x " << c.height;
    EXPECT_EQ(plan.rows_per_band, c.expected.rows_per_band) << c.width << " x " << c.height;
  }
  // A short line on a large raster stays below the cost threshold.
  const std::vector<SceneNode> line = {
      stroked({PathElement::move_to({0, 10}), PathElement::line_to({50, 20})},
              stroke_spec({0, 0, 0, 255}, 1))};
  EXPECT_EQ(plan_bands(1000, 1000, estimate_render_cost(line, {1, 0, 0, 1, 0, 0})).bands, 1u);
}

TEST(RasterBands, CostPerNodeKind) {
  const Affine t{2, 0, 0, 3, 5, 7};
  const SharedBytes font = font_file("LiberationSans-Regular.ttf");
  MarkersNode markers;
  markers.template_path = rect_path(-2, -1, 4, 2);  // 8 x 6 device pixels
  markers.positions.assign(10, Point{1, 1});
  MarkersNode no_template;
  no_template.positions.assign(4, Point{});
  const struct {
    SceneNode node;
    std::uint64_t cost;
  } cases[] = {
      // 5 elements × device height 3 × 10
      {filled(rect_path(0, 0, 4, 10), {}), 5 * 30},
      {filled({}, {}), 0},
      // NaN coordinates are ignored one by one: y = 9 still counts
      {filled({PathElement::move_to({0, 2}), PathElement::line_to({kNaN, 9}),
               PathElement::line_to({4, 2})},
              {}),
       3 * 21},
      // a flat path counts height 1
      {filled({PathElement::move_to({0, 2}), PathElement::line_to({4, 2})}, {}), 2},
      // 3 glyphs × trunc(|d| × 10.5) = 31
      {text_node({shaped_run(font, "abc", 10.5f)}, 0, 0, {}), 3 * 31},
      // device area 2·10 × 3·7 = 420, / 32
      {image_node(
           2, 2, [](auto, auto) { return Rgba8{}; }, 0, 0, 10, 7),
       420 / 32},
      {markers, 10 * 48},
      {no_template, 4},
      // a group's transform applies first: children see scale 4 × 9
      {group({filled(rect_path(0, 0, 1, 1), {})}, {2, 0, 0, 3, 0, 0}), 5 * 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(estimate_render_cost({c.node}, t), c.cost) << c.node.index();
  }
}

TEST(RasterRender, EmptySceneIsBackgroundOnly) {
  for (const bool transparent : {false, true}) {
    const auto raster = render_pixmap({}, 30, 20, transparent, 2);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width, 60u);
    EXPECT_EQ(raster->height, 40u);
    const std::uint8_t expected = transparent ? 0 : 255;
    for (const std::uint8_t b : raster->pixels()) ASSERT_EQ(b, expected);
  }
}

// A scene that uses every node kind and every drawing path: curves, dashes, joins and caps,
// even-odd fills, nested clips with opacity, sprites and marker-by-marker drawing with and
// without per-marker colours, stretched and rotated images, and glyph outlines.
std::vector<SceneNode> rich_scene() {
  std::vector<SceneNode> root;
  root.push_back(filled(rect_path(3.3, 2.7, 600, 420), {240, 240, 250, 255}));
  Path wave;
  for (int i = 0; i <= 2000; ++i) {
    const double x = i * 0.3;
    const Point p{x, 200 + 120 * std::sin(x / 17.0) * std::cos(x / 53.0)};
    wave.push_back(i == 0 ? PathElement::move_to(p) : PathElement::line_to(p));
  }
  Path curve = {PathElement::move_to({20, 400}),
                PathElement::curve_to({150, 50}, {300, 700}, {620, 80}),
                PathElement::quad_to({400, 300}, {40, 60})};
  Path star;
  for (int k = 0; k < 5; ++k) {
    const double angle = k * 4 * M_PI / 5;
    const Point p{450 + 90 * std::sin(angle), 300 - 90 * std::cos(angle)};
    star.push_back(k == 0 ? PathElement::move_to(p) : PathElement::line_to(p));
  }
  star.push_back(PathElement::close());
  root.push_back(
      group({stroked(wave, stroke_spec({31, 119, 180, 255}, 2.5, LineCap::Round, LineJoin::Round))},
            {1, 0, 0, 1, 10.25, 3.6}, ClipPath{rect_path(20, 30, 500, 380), FillRule::NonZero}));
  root.push_back(stroked(curve, stroke_spec({200, 30, 30, 200}, 4, LineCap::Square, LineJoin::Miter,
                                            std::vector<float>{12, 5, 2, 5})));
  root.push_back(filled(star, {20, 160, 40, 150}, FillRule::EvenOdd));
  // A closed outline across many bands: each band strokes only the runs near it.
  root.push_back(stroked(star, stroke_spec({90, 60, 10, 140}, 6, LineCap::Butt, LineJoin::Round)));
  root.push_back(group({group({filled(circle_path(200, 250, 70), {255, 127, 14, 255}),
                               filled(circle_path(260, 250, 70), {44, 160, 44, 255})},
                              {}, ClipPath{circle_path(230, 250, 80), FillRule::NonZero}, 0.6f)},
                       {1.1, 0.2, -0.1, 0.9, 7.3, -11.9},
                       ClipPath{rect_path(150, 180, 170, 150), FillRule::EvenOdd}));

  MarkersNode colored;
  colored.template_path = circle_path(0, 0, 4);
  colored.stroke = stroke_spec({0, 0, 0, 255}, 1.5, LineCap::Round, LineJoin::Round);
  colored.colors.emplace();
  for (int i = 0; i < 500; ++i) {
    colored.positions.push_back({37.1 + (i * 37 % 560), 21.7 + (i * 53 % 400) + i * 0.013});
    colored.colors->push_back(
        {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i % 256), 90, 220});
  }
  colored.fill = colored.colors->front();
  root.push_back(colored);
  MarkersNode squares;
  squares.template_path = rect_path(-5, -5, 10, 10);
  squares.fill = Rgba8{148, 103, 189, 180};
  squares.stroke = stroke_spec({40, 40, 40, 255}, 1, LineCap::Butt, LineJoin::Miter);
  for (int i = 0; i < 40; ++i) squares.positions.push_back({60.37 + i * 13.1, 380.8 - i * 7.7});
  root.push_back(squares);
  MarkersNode plus;
  plus.template_path = {PathElement::move_to({-6, 0}), PathElement::line_to({6, 0}),
                        PathElement::move_to({0, -6}), PathElement::line_to({0, 6})};
  plus.stroke = stroke_spec({214, 39, 40, 255}, 1.2, LineCap::Round, LineJoin::Round);
  for (int i = 0; i < 300; ++i)
    plus.positions.push_back({5 + (i * 71 % 600) * 1.01, 10 + (i * 29 % 420) * 0.99});
  root.push_back(group({plus}, {}, ClipPath{circle_path(300, 220, 180), FillRule::NonZero}));

  const auto gradient = [](std::uint32_t x, std::uint32_t y) {
    return Rgba8{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                 static_cast<std::uint8_t>((x + y) * 3), static_cast<std::uint8_t>(128 + x * 3)};
  };
  root.push_back(image_node(37, 23, gradient, 330.4, 20.2, 590.9, 170.6));
  root.push_back(
      group({image_node(37, 23, gradient, 0, 0, 120, 80)}, {0.8, 0.6, -0.6, 0.8, 120, 260}));

  const SharedBytes font = font_file("LiberationSans-Regular.ttf");
  root.push_back(
      text_node({shaped_run(font, "Hamburgefonts 0123", 31.5f)}, 40.3, 120.7, {10, 10, 10, 255}));
  root.push_back(group({text_node({shaped_run(font, "rotated", 22)}, 0, 0, {180, 0, 90, 200})},
                       {0.9, -0.43, 0.43, 0.9, 400, 420}, std::nullopt, 0.7f));
  return root;
}

TEST(RasterBands, BandedRenderEqualsOneBand) {
  const std::vector<SceneNode> scene = rich_scene();
  const double scale = 200.0 / 72;
  const PixelSize size = raster_device_size(640, 480, scale);
  ASSERT_GE(
      plan_bands(size.width, size.height, estimate_render_cost(scene, {scale, 0, 0, scale, 0, 0}))
          .bands,
      2u)
      << "the scene must be expensive enough to be banded";
  const RgbaRaster whole = render_one_band(scene, size.width, size.height, scale);
  for (const std::uint32_t rows : {32u, 7u}) {
    const RgbaRaster banded = render_with_bands(scene, size.width, size.height, scale, rows);
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      if (whole.bytes[i] != banded.bytes[i] && differing++ == 0) first = i / 4;
    }
    EXPECT_EQ(differing, 0u) << "bands of " << rows << " rows; first difference at pixel ("
                             << first % size.width << ", " << first / size.width << ")";
  }
  // And the scene really drew something of every kind: not mostly background.
  std::size_t background = 0;
  for (std::size_t i = 0; i < whole.size(); i += 4)
    background += whole.bytes[i] == 240 && whole.bytes[i + 2] == 250;
  EXPECT_LT(background, whole.size() / 4 * 3 / 4);
}

// The first pixel at which two equally sized rasters differ, as "(x, y)", or "none".
std::string first_difference(const RgbaRaster& a, const RgbaRaster& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.bytes[i] != b.bytes[i]) {
      std::ostringstream out;
      out << '(' << i / 4 % a.width << ", " << i / 4 / a.width << ')';
      return out.str();
    }
  }
  return "none";
}

// Slivers (three points all but on one line), thin rotated bars, hairline polylines and tiny
// circles at random places, many of them crossing the rows where bands meet. cairo scan-converts
// the rows just below the top of its surface differently when a polygon starts above it, and a
// sliver there can even come out as a whole black pixel; so a band drawn with cuts that the
// one-band render does not have shows up here.
std::vector<SceneNode> thin_shapes(std::uint32_t seed, double width, double height) {
  using E = PathElement;
  std::mt19937 rng(seed);
  const auto uniform = [&](double low, double high) {
    return low + (high - low) * (static_cast<double>(rng()) / 4294967296.0);
  };
  std::vector<SceneNode> nodes;
  for (int i = 0; i < 120; ++i) {
    const double x = uniform(0, width), y = uniform(0, height);
    const double angle = uniform(0, 2 * M_PI), length = uniform(3, 60);
    const double dx = std::cos(angle), dy = std::sin(angle);
    const double t = uniform(0.1, 0.9), off = uniform(-0.02, 0.02);
    nodes.push_back(filled({E::move_to({x, y}), E::line_to({x + dx * length, y + dy * length}),
                            E::line_to({x + dx * length * t - dy * off,
                                        y + dy * length * t + dx * off}),
                            E::close()},
                           {0, 0, 0, 255}, i % 3 == 0 ? FillRule::EvenOdd : FillRule::NonZero));
    const double wall = uniform(0.02, 0.4);
    nodes.push_back(filled({E::move_to({x, y}), E::line_to({x + dx * length, y + dy * length}),
                            E::line_to({x + dx * length - dy * wall, y + dy * length + dx * wall}),
                            E::line_to({x - dy * wall, y + dx * wall}), E::close()},
                           {200, 30, 30, 160}));
    Path hairline = {E::move_to({uniform(0, width), uniform(0, height)})};
    for (int k = 0; k < 3; ++k)
      hairline.push_back(E::line_to({uniform(0, width), uniform(0, height)}));
    nodes.push_back(stroked(hairline, stroke_spec({20, 20, 180, 255}, uniform(0.05, 0.8))));
    nodes.push_back(filled(circle_path(uniform(0, width), uniform(0, height), uniform(0.1, 0.6)),
                           {0, 120, 0, 255}));
  }
  return nodes;
}

TEST(RasterBands, ThinShapesDrawTheSameInBandsAndInOneBand) {
  // 640 x 480 pixels: 460.8 x 345.6 points at 100 dpi.
  const double scale = 100.0 / 72, width = 460.8, height = 345.6;
  const PixelSize size = raster_device_size(width, height, scale);
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    const std::vector<SceneNode> scene = thin_shapes(seed, width, height);
    const RgbaRaster whole = render_one_band(scene, size.width, size.height, scale);
    const RgbaRaster banded =
        render_with_bands(scene, size.width, size.height, scale, strip_rows_for(size.height));
    EXPECT_EQ(first_difference(whole, banded), "none") << "seed " << seed;
  }

  // A sliver whose tip lies just below the top of band 6 (row 192): cairo gives it a whole black
  // pixel there when its surface starts at that row. An invisible zigzag of many points makes the
  // scene expensive enough for render_pixmap to band it.
  using E = PathElement;
  std::vector<SceneNode> scene = {filled(
      {E::move_to({188.98919276309715, 139.2677483524239}),
       E::line_to({193.763517962111, 119.3427376044631}),
       E::line_to({191.9725222560093, 126.69089792604947}), E::close()},
      {0, 0, 0, 255})};
  const RgbaRaster alone = render_one_band(scene, size.width, size.height, scale);
  Path zigzag;
  for (int i = 0; i < 6000; ++i) {
    const Point p{width * (i % 2), height * i / 6000};
    zigzag.push_back(i == 0 ? E::move_to(p) : E::line_to(p));
  }
  zigzag.push_back(E::close());
  scene.push_back(filled(zigzag, {0, 0, 0, 0}));
  ASSERT_GT(plan_bands(size.width, size.height,
                       estimate_render_cost(scene, {scale, 0, 0, scale, 0, 0}))
                .bands,
            1u);
  const auto banded = render_pixmap(scene, width, height, false, scale);
  ASSERT_TRUE(banded);
  EXPECT_EQ(first_difference(alone, *banded), "none");
}

TEST(RasterBands, RenderPixmapBandsLargeScenesTransparently) {
  const std::vector<SceneNode> scene = rich_scene();
  const auto banded = render_pixmap(scene, 640, 480, true, 1.5);
  ASSERT_TRUE(banded);
  const RgbaRaster whole = render_one_band(scene, banded->width, banded->height, 1.5, true);
  EXPECT_EQ(bytes_of(*banded), bytes_of(whole));
}

// Rasters wider or taller than a canvas are drawn in tiles. Tiles stacked vertically agree
// exactly with one surface; at a vertical seam cairo's cut of the geometry may move the
// coverage of a few anti-aliased pixels by a few levels, and nothing more. Bands of a wide raster
// still agree exactly with one band.
TEST(RasterTiles, SeamsAreInvisible) {
  constexpr std::uint32_t kSide = kMaxCanvasSide;
  std::vector<SceneNode> shapes;
  shapes.push_back(filled(circle_path(kSide + 0.3, 20.6, 17.2), {200, 0, 0, 180}));
  shapes.push_back(
      stroked({PathElement::move_to({kSide - 40.5, 3}), PathElement::line_to({kSide + 33.25, 67})},
              stroke_spec({0, 0, 200, 255}, 3.5, LineCap::Round)));
  shapes.push_back(image_node(
      3, 2,
      [](auto x, auto y) {
        return Rgba8{static_cast<std::uint8_t>(80 * x), static_cast<std::uint8_t>(100 * y), 50,
                     255};
      },
      kSide - 9.6, 1.2, kSide + 14.8, 12.9));
  MarkersNode dots;
  dots.template_path = circle_path(0, 0, 3);
  dots.fill = Rgba8{0, 120, 0, 255};
  for (int i = 0; i < 80; ++i)
    dots.positions.push_back({kSide - 40 + i * 1.13, 5 + (i % 13) * 4.9});
  shapes.push_back(dots);
  const std::vector<SceneNode> wide = {
      group(shapes, {}, ClipPath{circle_path(kSide, 35, 33), FillRule::NonZero})};

  const std::uint32_t width = kSide + 200, height = 70;
  const RgbaRaster tiled = render_one_band(wide, width, height);
  EXPECT_EQ(bytes_of(render_with_bands(wide, width, height, 1, 32)), bytes_of(tiled));
  // The same content moved 100 pixels left lies inside the first tile.
  const RgbaRaster single = render_one_band({group(wide, {1, 0, 0, 1, -100, 0})}, kSide, height);
  std::size_t differing = 0, drawn = 0;
  int worst = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = kSide - 60; x < kSide + 60; ++x) {
      const Px a = pixel(tiled, x, y), b = pixel(single, x - 100, y);
      drawn += a.a != 255 || a.r != 255 || a.g != 255 || a.b != 255;
      if (a == b) continue;
      ++differing;
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                        std::abs(a.a - b.a)});
    }
  }
  EXPECT_GT(drawn, 2000u) << "the shapes cross the seam";
  EXPECT_LE(differing, 12u);
  EXPECT_LE(worst, 8);

  // Taller than a canvas: one band drawn in tiles of rows.
  const std::vector<SceneNode> tall = {filled(circle_path(5, kSide + 0.4, 4.3), {0, 0, 0, 255})};
  const RgbaRaster tall_raster = render_one_band(tall, 10, kSide + 10);
  const RgbaRaster near = render_one_band({group(tall, {1, 0, 0, 1, 0, -(kSide - 10.0)})}, 10, 30);
  std::size_t tall_differing = 0;
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x)
      tall_differing += !(pixel(tall_raster, x, kSide - 10 + y) == pixel(near, x, y));
  }
  EXPECT_EQ(tall_differing, 0u);
  EXPECT_EQ(pixel(tall_raster, 5, kSide), (Px{0, 0, 0, 255}));
}

}  // namespace
}  // namespace tarnwick::raster
