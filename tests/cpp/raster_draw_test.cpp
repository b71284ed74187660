#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

#include "common/fault.h"
#include "raster/draw_node.h"
#include "raster/raster_image.h"
#include "raster/raster_path.h"
#include "raster/window_clip.h"
#include "raster_test_support.h"

namespace tarnwick::raster {
namespace {

using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Px kWhite{255, 255, 255, 255};

// "M x,y L x,y C x,y x,y x,y Z" for a converted path, or "none".
std::string describe(const std::optional<RasterPath>& path) {
  if (!path) return "none";
  std::ostringstream out;
  out.precision(9);
  const auto& d = path->data;
  for (std::size_t i = 0; i < d.size(); i += d[i].header.length) {
    if (i) out << ' ';
    switch (d[i].header.type) {
      case CAIRO_PATH_MOVE_TO: out << 'M'; break;
      case CAIRO_PATH_LINE_TO: out << 'L'; break;
      case CAIRO_PATH_CURVE_TO: out << 'C'; break;
      case CAIRO_PATH_CLOSE_PATH: out << 'Z'; break;
    }
    for (int k = 1; k < d[i].header.length; ++k) {
      out << (k > 1 ? " " : "") << d[i + k].point.x << ',' << d[i + k].point.y;
    }
  }
  return out.str();
}

TEST(RasterPathConversion, FollowsTheBuilderRules) {
  using E = PathElement;
  const struct {
    Path elements;
    const char* expected;
  } cases[] = {
      {{}, "none"},
      {{E::move_to({1, 1})}, "none"},
      {{E::move_to({1, 1}), E::move_to({2, 2})}, "none"},
      {{E::move_to({1, 1}), E::close()}, "none"},
      {{E::move_to({0, 0}), E::line_to({kNaN, 1})}, "none"},
      {{E::move_to({-3e38, 0}), E::line_to({3e38, 0})}, "none"},  // finite points, infinite extent
      {{E::move_to({1, 1}), E::move_to({5, 5}), E::line_to({6, 6})}, "M5,5 L6,6"},
      {{E::line_to({3, 4})}, "M0,0 L3,4"},
      {{E::move_to({1, 1}), E::line_to({2, 2}), E::close(), E::close(), E::line_to({3, 3})},
       "M1,1 L2,2 Z M1,1 L3,3"},
      {{E::move_to({0, 0}), E::quad_to({3, 3}, {6, 0})}, "M0,0 C2,2 4,2 6,0"},
      {{E::move_to({0, 0}), E::curve_to({1, 2}, {3, 4}, {5, 6}), E::move_to({9, 9})},
       "M0,0 C1,2 3,4 5,6 M9,9"},
      {{E::move_to({0.1, 0}), E::line_to({1, 0})},
       "M0.100000001,0 L1,0"},  // rounded to 32-bit floats
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(raster_path_from_elements(c.elements)), c.expected)
        << c.elements.size() << " elements";
  }
}

TEST(RasterStrokeCulling, KeepsRunsOfTheSegmentsNearTheArea) {
  using E = PathElement;
  const cairo_matrix_t identity{1, 0, 0, 1, 0, 0};
  const DeviceWindow band{0, 40, 200, 60};
  const auto cull = [&](const Path& path) {
    const auto converted = raster_path_from_elements(path);
    return describe(stroke_segments_reaching(*converted, identity, band, 2));
  };
  // A closed square: its top and bottom sides lie outside; the runs start after a gap, so the
  // left side (the close) is not joined across the contour's start.
  EXPECT_EQ(cull({E::move_to({0, 0}), E::line_to({100, 0}), E::line_to({100, 100}),
                  E::line_to({0, 100}), E::close()}),
            "M100,0 L100,100 M0,100 L0,0");
  // Open: the segments far above are left out, the curve that dips into the band is kept.
  EXPECT_EQ(cull({E::move_to({0, 0}), E::line_to({10, 0}), E::line_to({20, 0}),
                  E::curve_to({30, 80}, {40, 80}, {50, 0}), E::line_to({60, 0})}),
            "M20,0 C30,80 40,80 50,0");
  // Within reach of the band: nothing to leave out; out of reach: nothing to keep.
  EXPECT_EQ(cull({E::move_to({0, 38.5}), E::line_to({100, 38.5}), E::close()}), "none");
  EXPECT_EQ(cull({E::move_to({0, 37.5}), E::line_to({100, 37.5}), E::close()}), "");
}

// A slanted line through the grown area with both ends outside is cut at the middle of its part
// inside, the rest a straight cubic; a close is cut the same way and still closes. Lines that are
// level or upright, have an end inside or miss the area stay as they are.
TEST(RasterDashCuts, CutSlantedLinesRunningThroughTheArea) {
  using E = PathElement;
  const cairo_matrix_t identity{1, 0, 0, 1, 0, 0};
  const auto cut = [&](const Path& path) {
    return describe(
        cut_for_dash_test(*raster_path_from_elements(path), identity, {0, 40, 200, 60}, {1, 1}));
  };
  EXPECT_EQ(cut({E::move_to({10, 0}), E::line_to({30, 100})}),
            "M10,0 L20,50 C23.3333333,66.6666667 26.6666667,83.3333333 30,100");
  EXPECT_EQ(cut({E::move_to({0, 0}), E::line_to({100, 0}), E::line_to({50, 100}), E::close()}),
            "M0,0 L100,0 L75,50 C66.6666667,66.6666667 58.3333333,83.3333333 50,100 L25,50 "
            "C16.6666667,33.3333333 8.33333333,16.6666667 0,0 Z");
  EXPECT_EQ(cut({E::move_to({10, 0}), E::line_to({10, 100}), E::line_to({5, 50}),
                 E::line_to({30, 100}), E::line_to({30, 30}), E::line_to({60, 0})}),
            "none");
}

// A curve reaching into the area is handed to cairo as the halves it flattens the curve by, so
// that it draws the same chords: on a surface holding the whole stroke, the pictures agree but for
// the odd level where two halves meet.
TEST(RasterDashCuts, CurvesAreGivenAsTheHalvesCairoFlattensThemBy) {
  using E = PathElement;
  const Path path{E::move_to({40, 100}), E::curve_to({40, 20}, {160, 20}, {160, 100}),
                  E::curve_to({160, 180}, {70, 170}, {60, 120}), E::line_to({40, 100})};
  const auto converted = raster_path_from_elements(path);
  RasterStroke stroke;
  stroke.width = 3;
  stroke.dash = {5, 3};
  for (const Affine& t : {Affine{}, Affine{1.37, 0, 0, 1.37, 0.3, 0.7},
                          Affine{1, 0.2, -0.3, 0.8, 5, 3}}) {
    const auto m = device_matrix(t);
    const auto cut = cut_for_dash_test(*converted, *m, {0, 60, 250, 100}, {0, 0});
    ASSERT_TRUE(cut);
    int curves = 0;
    for (std::size_t i = 0; i < cut->data.size(); i += cut->data[i].header.length)
      curves += cut->data[i].header.type == CAIRO_PATH_CURVE_TO;
    EXPECT_GT(curves, 10);
    Canvas whole = Canvas::zeroed(250, 250), halves = Canvas::zeroed(250, 250);
    stroke_path(whole, *converted, {0, 0, 0, 1}, stroke, t, nullptr);
    stroke_path(halves, *cut, {0, 0, 0, 1}, stroke, t, nullptr);
    const auto a = std::move(whole).take_pixels(), b = std::move(halves).take_pixels();
    int differing = 0, most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int delta = std::abs(int(a[i] >> 24) - int(b[i] >> 24));
      differing += delta != 0;
      most = std::max(most, delta);
    }
    EXPECT_LE(differing, 3);
    EXPECT_LE(most, 1);
  }
}

TEST(RasterStrokeCulling, IndexedRunsLeaveOutExactlyWhatTheSegmentTestDoes) {
  // A jagged line of 3,000 points with closed squares and curves among its contours, under a
  // scaling and rotating matrix; strips at every 32 rows, some only partly wide.
  Path path;
  std::uint32_t seed = 7;
  const auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
  };
  path.push_back(PathElement::move_to({0, 100}));
  for (int i = 1; i < 3000; ++i) {
    const Point p{i * 0.3, 100 + 80 * std::sin(i * 0.01) + 10 * noise()};
    if (i % 500 == 0) {
      path.push_back(PathElement::close());
      path.push_back(PathElement::move_to(p));
    } else if (i % 97 == 0) {
      path.push_back(PathElement::curve_to({p.x - 0.2, p.y + 30}, {p.x - 0.1, p.y - 30}, p));
    } else {
      path.push_back(PathElement::line_to(p));
    }
  }
  const auto converted = raster_path_from_elements(path);
  ASSERT_TRUE(converted);
  const cairo_matrix_t matrix{2.5, 0.4, -0.3, 2.5, 12, -40};
  const SegmentBoxes boxes = index_segments(*converted, matrix);
  int culled = 0;
  for (double top = -64; top < 800; top += 32) {
    for (const DeviceWindow area : {DeviceWindow{0, top, 3000, top + 32},
                                    DeviceWindow{900, top, 1400, top + 32}}) {
      const auto plain = stroke_segments_reaching(*converted, matrix, area, 3.5);
      const auto indexed = stroke_segments_reaching(*converted, matrix, area, 3.5, &boxes);
      ASSERT_EQ(describe(indexed), describe(plain)) << top << " " << area.left;
      culled += plain.has_value();
    }
  }
  EXPECT_GT(culled, 20);
  // Boxes made for another matrix are not used.
  const cairo_matrix_t other{1, 0, 0, 1, 0, 0};
  const DeviceWindow area{0, 100, 3000, 132};
  EXPECT_EQ(describe(stroke_segments_reaching(*converted, other, area, 2, &boxes)),
            describe(stroke_segments_reaching(*converted, other, area, 2)));
}

TEST(RasterFillCulling, ReplacesRunsOutsideTheRowsByOneLine) {
  using E = PathElement;
  const cairo_matrix_t identity{1, 0, 0, 1, 0, 0};
  const auto cull = [&](const Path& path) {
    const auto converted = raster_path_from_elements(path);
    return describe(fill_segments_reaching(*converted, identity, 40, 60));
  };
  // A zigzag down through the rows 40-60 and back up: the runs above and below become one line
  // each, the segments crossing the rows stay, and the close (from far above) keeps its place.
  EXPECT_EQ(cull({E::move_to({0, 0}), E::line_to({10, 5}), E::line_to({0, 10}),
                  E::line_to({10, 50}), E::line_to({0, 90}), E::line_to({10, 95}),
                  E::line_to({0, 100}), E::line_to({20, 50}), E::line_to({20, 0}),
                  E::line_to({30, 5}), E::close()}),
            "M0,0 L0,10 L10,50 L0,90 L0,100 L20,50 L20,0 Z");
  // A curve that dips into the rows is kept whole; a contour wholly outside keeps only a line.
  EXPECT_EQ(cull({E::move_to({0, 0}), E::curve_to({10, 80}, {20, 80}, {30, 0}), E::close(),
                  E::move_to({0, 70}), E::line_to({5, 80}), E::line_to({9, 75})}),
            "M0,0 C10,80 20,80 30,0 Z M0,70 L9,75");
  // Within a pixel of the rows: nothing to leave out.
  EXPECT_EQ(cull({E::move_to({0, 39.5}), E::line_to({100, 30}), E::line_to({50, 61})}), "none");
}

TEST(RasterStrokeConversion, DashArraysThatCannotBeDrawnGiveSolidStrokes) {
  const float inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::optional<std::vector<float>> dash;
    std::vector<double> expected;
  } cases[] = {
      {std::nullopt, {}},
      {std::vector<float>{}, {}},
      {std::vector<float>{5}, {}},  // odd count
      {std::vector<float>{4, 2, 1}, {}},
      {std::vector<float>{-1, 2}, {}},  // negative entry
      {std::vector<float>{0, 0}, {}},   // zero sum
      {std::vector<float>{nan, 1}, {}},
      {std::vector<float>{inf, 1}, {}},
      {std::vector<float>{4, 2}, {4, 2}},
      {std::vector<float>{0, 3, 1.5f, 2}, {0, 3, 1.5, 2}},
  };
  for (const auto& c : cases) {
    StrokeSpec spec = stroke_spec({1, 2, 3, 4}, 2.5, LineCap::Square, LineJoin::Bevel, c.dash);
    const RasterStroke stroke = raster_stroke_from_spec(spec);
    EXPECT_EQ(stroke.dash, c.expected) << (c.dash ? c.dash->size() : 99);
    EXPECT_EQ(stroke.width, 2.5f);
    EXPECT_EQ(stroke.miter_limit, 4.0f);
    EXPECT_EQ(stroke.cap, LineCap::Square);
    EXPECT_EQ(stroke.join, LineJoin::Bevel);
  }
}

bool all_white(const RgbaRaster& raster) {
  for (std::size_t i = 0; i < raster.size(); ++i) {
    if (raster.bytes[i] != 255) return false;
  }
  return true;
}

TEST(RasterDraw, FillThenStrokeAndNothingForUnusablePaths) {
  PathNode both;
  both.path = rect_path(5, 5, 10, 10);
  both.fill = Rgba8{255, 0, 0, 255};
  both.stroke = stroke_spec({0, 0, 255, 255}, 4);
  const RgbaRaster raster = render_one_band({both}, 20, 20);
  EXPECT_EQ(pixel(raster, 10, 10), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(raster, 6, 10), (Px{0, 0, 255, 255})) << "the stroke lies over the fill";
  EXPECT_EQ(pixel(raster, 4, 10), (Px{0, 0, 255, 255}));

  const std::vector<Path> unusable = {
      {PathElement::move_to({5, 5})},
      {PathElement::move_to({0, 0}), PathElement::line_to({10, kNaN}),
       PathElement::line_to({10, 10})},
  };
  for (const Path& path : unusable) {
    PathNode node;
    node.path = path;
    node.fill = kBlack;
    node.stroke = stroke_spec(kBlack, 3);
    EXPECT_TRUE(all_white(render_one_band({node}, 20, 20)));
  }
  // Strokes of no width or of a width that is not a number draw nothing; transforms that are not
  // finite or not invertible draw nothing.
  for (const double width : {0.0, -2.0, kNaN}) {
    EXPECT_TRUE(all_white(
        render_one_band({stroked(rect_path(5, 5, 10, 10), stroke_spec(kBlack, width))}, 20, 20)));
  }
  for (const Affine& t : {Affine{kNaN, 0, 0, 1, 0, 0}, Affine{1, 0, 0, 1, 1e300 * 1e300, 0},
                          Affine{1, 2, 2, 4, 0, 0}}) {
    EXPECT_TRUE(
        all_white(render_one_band({group({filled(rect_path(5, 5, 10, 10), kBlack)}, t)}, 20, 20)));
  }
}

TEST(RasterDraw, DashArraysThatCannotBeDrawnAreSolid) {
  const Path line = {PathElement::move_to({0, 10}), PathElement::line_to({100, 10})};
  const RgbaRaster solid = render_one_band({stroked(line, stroke_spec(kBlack, 3))}, 100, 20);
  for (const std::vector<float>& dash : {std::vector<float>{5}, {-1, 2}, {0, 0}}) {
    EXPECT_EQ(bytes_of(render_one_band(
                  {stroked(line, stroke_spec(kBlack, 3, LineCap::Butt, LineJoin::Miter, dash))},
                  100, 20)),
              bytes_of(solid));
  }
  const RgbaRaster dashed = render_one_band(
      {stroked(line,
               stroke_spec(kBlack, 3, LineCap::Butt, LineJoin::Miter, std::vector<float>{10, 10}))},
      100, 20);
  EXPECT_EQ(pixel(dashed, 5, 10), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(dashed, 15, 10), kWhite);
}

TEST(RasterDraw, GroupOpacity) {
  const std::vector<SceneNode> overlapping = {filled(rect_path(0, 0, 12, 10), {0, 0, 255, 255}),
                                              filled(rect_path(8, 0, 12, 10), {0, 0, 255, 255})};
  EXPECT_TRUE(all_white(render_one_band({group(overlapping, {}, std::nullopt, -0.5f)}, 20, 10)));
  EXPECT_EQ(
      bytes_of(render_one_band({group(overlapping, {}, std::nullopt, std::nanf(""))}, 20, 10)),
      bytes_of(render_one_band(overlapping, 20, 10)));
  const RgbaRaster half = render_one_band({group(overlapping, {}, std::nullopt, 0.5f)}, 20, 10);
  // The group is composited once: where the children overlap it is no darker than elsewhere.
  EXPECT_EQ(pixel(half, 10, 5), pixel(half, 2, 5));
  EXPECT_EQ(pixel(half, 2, 5), (Px{127, 127, 255, 255}));
}

TEST(RasterDraw, NestedClipsMultiplyAndUnusableClipsDoNotClip) {
  const ClipPath half_column{rect_path(10.5, 0, 10, 20), FillRule::NonZero};
  const SceneNode ink = filled(rect_path(0, 0, 30, 20), kBlack);
  const RgbaRaster once = render_one_band({group({ink}, {}, half_column)}, 30, 20);
  const RgbaRaster twice =
      render_one_band({group({group({ink}, {}, half_column)}, {}, half_column)}, 30, 20);
  EXPECT_EQ(pixel(once, 10, 5).r, 127);   // half covered
  EXPECT_EQ(pixel(twice, 10, 5).r, 191);  // a quarter: the masks multiply
  EXPECT_EQ(pixel(twice, 15, 5), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(twice, 5, 5), kWhite);

  // A clip path that cannot be converted leaves only the enclosing clip.
  const ClipPath broken{
      {PathElement::move_to({0, 0}), PathElement::line_to({kNaN, 3}), PathElement::line_to({4, 4})},
      FillRule::NonZero};
  const RgbaRaster inner_broken =
      render_one_band({group({group({ink}, {}, broken)}, {}, half_column)}, 30, 20);
  EXPECT_EQ(bytes_of(inner_broken), bytes_of(once));
  // A clip entirely outside the raster hides everything.
  EXPECT_TRUE(all_white(render_one_band(
      {group({ink}, {}, ClipPath{rect_path(50, 0, 10, 10), FillRule::NonZero})}, 30, 20)));
}

// A clip only multiplies coverage: under a clip whose edges lie on pixel boundaries, every pixel
// inside it is the pixel drawn without the clip, and every pixel outside is background. Shapes
// made only of horizontal and vertical lines (a stepped polygon, the capitals E, H, F, L, T) once
// lost coverage in the rows of their inner horizontal edges.
TEST(RasterDraw, PixelsInsideAClipAreThoseDrawnWithoutIt) {
  using E = PathElement;
  const SharedBytes font = font_file("LiberationSans-Regular.ttf");
  const std::vector<SceneNode> content = {
      filled({E::move_to({12.3, 4.5}), E::line_to({40.5, 4.5}), E::line_to({40.5, 30.4}),
              E::line_to({70.2, 30.4}), E::line_to({70.2, 52.7}), E::line_to({12.3, 52.7}),
              E::close()},
             {0, 0, 0, 255}),
      text_node({shaped_run(font, "EHFLT IEEE", 17.5f)}, 3.4, 75.6, {30, 30, 160, 230}),
      stroked({E::move_to({5, 85}), E::line_to({60, 20.5}), E::line_to({115, 85})},
              stroke_spec({200, 30, 30, 200}, 3.5, LineCap::Square, LineJoin::Miter,
                          std::vector<float>{9, 3})),
      filled(circle_path(95, 30, 22.5), {40, 160, 40, 120}, FillRule::EvenOdd),
  };
  const ClipPath clip{rect_path(10, 7, 100, 76), FillRule::NonZero};
  for (const std::uint32_t rows : {0u, 16u}) {
    const RgbaRaster plain = render_with_bands(content, 120, 90, 1, rows);
    const RgbaRaster clipped = render_with_bands({group(content, {}, clip)}, 120, 90, 1, rows);
    std::size_t inside_ink = 0;
    for (std::uint32_t y = 0; y < 90; ++y) {
      for (std::uint32_t x = 0; x < 120; ++x) {
        const bool inside = x >= 10 && x < 110 && y >= 7 && y < 83;
        const Px expected = inside ? pixel(plain, x, y) : kWhite;
        ASSERT_EQ(pixel(clipped, x, y), expected) << x << ", " << y << ", bands of " << rows;
        inside_ink += inside && !(expected == kWhite);
      }
    }
    EXPECT_GT(inside_ink, 1500u);
  }
}

TEST(RasterDraw, GlyphOffsetsMoveGlyphsDown) {
  const SharedBytes font = font_file("LiberationSans-Regular.ttf");
  ShapedRun run = shaped_run(font, "H", 20);
  const RgbaRaster base = render_one_band({text_node({run}, 5, 25, kBlack)}, 30, 40);
  run.glyphs[0].y = 10;
  const RgbaRaster lowered = render_one_band({text_node({run}, 5, 25, kBlack)}, 30, 40);
  std::size_t ink = 0;
  for (std::uint32_t y = 0; y < 40; ++y) {
    for (std::uint32_t x = 0; x < 30; ++x) {
      ink += pixel(base, x, y).r < 128;
      const Px expected = y >= 10 ? pixel(base, x, y - 10) : kWhite;
      ASSERT_EQ(pixel(lowered, x, y), expected) << x << ", " << y;
    }
  }
  EXPECT_GT(ink, 40u) << "the H was drawn";
  // The H's left stem: Liberation Sans puts it about 1.6 pt right of the origin, 14.3 pt tall.
  EXPECT_EQ(pixel(base, 7, 20), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(base, 7, 8), kWhite);
}

TEST(RasterDraw, FontBytesThatDoNotParseAreAFault) {
  ShapedRun run;
  run.font_bytes =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(64, 7));
  run.size = 10;
  run.glyphs.push_back({});
  try {
    render_one_band({text_node({run}, 0, 10, kBlack)}, 10, 10);
    FAIL() << "expected a fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(std::string(fault.what()).rfind("invalid font data", 0), 0u);
  }
}

// The size rule reads only the image's size and destination.
ImageNode sized_image(std::uint32_t w, std::uint32_t h, double x0, double y0, double x1,
                      double y1) {
  return placed_image(nullptr, w, h, x0, y0, x1, y1);
}

TEST(RasterImages, DeviceSizeRule) {
  const struct {
    ImageNode node;
    Affine transform;
    PixelSize expected;
  } cases[] = {
      {sized_image(100, 50, 0, 0, 700, 50), {}, {700, 50}},   // 7 times: resampled
      {sized_image(100, 50, 0, 0, 1000, 50), {}, {100, 50}},  // 10 times: stretched
      {sized_image(100, 50, 0, 0, 40, 20), {2, 0, 0, 2, 0, 0}, {80, 40}},
      {sized_image(100, 50, 0, 0, 40.5, 20.4), {}, {41, 20}},
      {sized_image(100, 50, 0, 0, 30, 40), {0, 1, -1, 0, 0, 0}, {30, 40}},  // rotated
      {sized_image(8000, 8000, 0, 0, 8000, 8000), {}, {4000, 4000}},        // 16,000,000 cap
      {sized_image(100, 50, 0, 0, 0, 50), {}, {100, 50}},                   // no width: own size
      {sized_image(100, 50, 0, 0, kNaN, 50), {}, {100, 50}},
      {sized_image(0, 50, 0, 0, 10, 10), {}, {0, 50}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_image_size(c.node, c.transform), c.expected)
        << c.node.image.width << " x " << c.node.image.height << " into " << c.node.x1 << " x "
        << c.node.y1;
  }
}

TEST(RasterImages, PreparationPremultipliesAndRefusesBadBuffers) {
  ImageData image = sized_image(2, 1, 0, 0, 1, 1).image;
  image.pixels = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{200, 100, 50, 128, 9, 9, 9, 0});
  const auto device = resample_for_device(image, 2, 1);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->pixels,
            (std::vector<std::uint32_t>{128u << 24 | 100u << 16 | 50u << 8 | 25u, 0u}));
  EXPECT_FALSE(resample_for_device(image, 0, 1));
  image.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(7, 1));
  EXPECT_FALSE(resample_for_device(image, 2, 1));
  // Resampled to another size (the resampler's average of two opaque pixels).
  image.pixels = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{200, 0, 0, 255, 0, 0, 100, 255});
  const auto halved = resample_for_device(image, 1, 1);
  ASSERT_TRUE(halved);
  EXPECT_EQ(halved->pixels, (std::vector<std::uint32_t>{255u << 24 | 100u << 16 | 50u}));
}

TEST(RasterImages, NearestSamplingPlacesEveryPixelExactly) {
  // Ten pixels stretched over 1000 device pixels (more than 8 times: drawn unresampled).
  const auto stripes = [](std::uint32_t x, std::uint32_t) {
    return Rgba8{static_cast<std::uint8_t>(x * 20), 0, 0, 255};
  };
  const RgbaRaster wide = render_one_band({image_node(10, 1, stripes, 0, 0, 1000, 1)}, 1000, 1);
  for (std::uint32_t x = 0; x < 1000; ++x)
    ASSERT_EQ(pixel(wide, x, 0).r, static_cast<int>(x / 100 * 20)) << x;

  // Rotated a quarter turn: the 3 x 1 image stands upright, its first pixel at the bottom.
  const auto three = [](std::uint32_t x, std::uint32_t) {
    return Rgba8{static_cast<std::uint8_t>(50 + x * 50), 0, 0, 255};
  };
  const RgbaRaster upright =
      render_one_band({group({image_node(3, 1, three, 0, 0, 3, 1)}, {0, -1, 1, 0, 0, 3})}, 1, 3);
  EXPECT_EQ(pixel(upright, 0, 2).r, 50);
  EXPECT_EQ(pixel(upright, 0, 1).r, 100);
  EXPECT_EQ(pixel(upright, 0, 0).r, 150);

  // Translucent pixels are composited source-over onto the background.
  const auto translucent = [](std::uint32_t, std::uint32_t) { return Rgba8{0, 0, 0, 128}; };
  EXPECT_EQ(pixel(render_one_band({image_node(1, 1, translucent, 0, 0, 1, 1)}, 1, 1), 0, 0),
            (Px{127, 127, 127, 255}));
}

// Geometry millions of pixels off the raster (a plot zoomed far in) lands where it belongs.
TEST(RasterFarGeometry, IsDrawnInPlace) {
  const auto line = [](double from, double to,
                       std::optional<std::vector<float>> dash = std::nullopt) {
    return stroked({PathElement::move_to({from, 50.25}), PathElement::line_to({to, 50.25})},
                   stroke_spec(kBlack, 3, LineCap::Butt, LineJoin::Miter, std::move(dash)));
  };
  EXPECT_EQ(bytes_of(render_one_band({line(-1e9, 1e9)}, 100, 100)),
            bytes_of(render_one_band({line(-100, 200)}, 100, 100)));
  EXPECT_EQ(bytes_of(render_one_band({line(-3e7, 1e30, std::vector<float>{7, 3})}, 100, 100)),
            bytes_of(render_one_band({line(-100, 200, std::vector<float>{7, 3})}, 100, 100)))
      << "the dash keeps its phase: 3e7 and 100 are both whole periods before 0";

  EXPECT_EQ(bytes_of(render_one_band({filled(rect_path(-1e9, 20, 2e9, 60), kBlack)}, 100, 100)),
            bytes_of(render_one_band({filled(rect_path(-10, 20, 120, 60), kBlack)}, 100, 100)));
  // A triangle whose apex is far below: its sides are vertical within the raster.
  const SceneNode spike = filled({PathElement::move_to({10, 10}), PathElement::line_to({90, 10}),
                                  PathElement::line_to({50, 1e12}), PathElement::close()},
                                 kBlack);
  EXPECT_LE(max_difference(render_one_band({spike}, 100, 100),
                           render_one_band({filled(rect_path(10, 10, 80, 200), kBlack)}, 100, 100)),
            1);
  // A circle of radius 10^8 touching y = 50: flat within the raster, and the same as a clip.
  const SceneNode disc = filled(circle_path(50, 1e8 + 50, 1e8), kBlack);
  const SceneNode lower_half = filled(rect_path(-10, 50, 120, 100), kBlack);
  EXPECT_LE(
      max_difference(render_one_band({disc}, 100, 100), render_one_band({lower_half}, 100, 100)),
      1);
  EXPECT_LE(max_difference(render_one_band(
                               {group({filled(rect_path(0, 0, 100, 100), kBlack)}, {},
                                      ClipPath{circle_path(50, 1e8 + 50, 1e8), FillRule::NonZero})},
                               100, 100),
                           render_one_band({lower_half}, 100, 100)),
            1);
}

// The corners next to a far vertex stay where the scene puts them: a stroke coming in from
// 10^16 points away turns where one coming in from just off the raster does. (Taken along the
// segment from its far end, a corner at 51.3 would land a rounding of 10^16 away: a point off.)
TEST(RasterFarGeometry, CornersNextToAFarVertexStayInPlace) {
  const struct {
    const char* what;
    std::vector<Point> far, near;
    bool closed;
  } cases[] = {
      {"coming in from the right", {{1.2345678901234567e16, 51.3}, {51.3, 51.3}, {51.3, 90}},
       {{2000, 51.3}, {51.3, 51.3}, {51.3, 90}}, false},
      {"coming in from below, then leaving to the left",
       {{48.7, 7.3e15}, {48.7, 40.1}, {20.9, 40.1}, {-3.3e14, 40.1}},
       {{48.7, 3000}, {48.7, 40.1}, {20.9, 40.1}, {-1500, 40.1}}, false},
      {"a closed triangle with its first vertex far off",
       {{-9.87654321e15, 30.7}, {70.3, 30.7}, {70.3, 80.9}},
       {{-2500, 30.7}, {70.3, 30.7}, {70.3, 80.9}, {-2500, 80.9}}, true},
  };
  const auto render = [](const std::vector<Point>& points, bool closed) {
    Path path{PathElement::move_to(points[0])};
    for (std::size_t i = 1; i < points.size(); ++i) path.push_back(PathElement::line_to(points[i]));
    if (closed) path.push_back(PathElement::close());
    return render_one_band(
        {stroked(path, stroke_spec(kBlack, 3, LineCap::Butt, LineJoin::Miter))}, 100, 100);
  };
  for (const auto& c : cases) {
    EXPECT_LE(max_difference(render(c.far, c.closed), render(c.near, c.closed)), 1) << c.what;
  }
}

// Edges tens of thousands of pixels long, at least as tall as they are wide: cairo's scan
// converter drops such an edge when its width × height passes about 2^35 px², so they are cut to
// the window first and draw as their short counterparts through the same points do.
TEST(RasterFarGeometry, LongSteepEdgesAreDrawn) {
  const auto line = [](Point from, Point to) {
    return stroked({PathElement::move_to(from), PathElement::line_to(to)},
                   stroke_spec(kBlack, 3, LineCap::Butt, LineJoin::Miter));
  };
  const auto sliver = [](Point from, Point to) {
    return filled({PathElement::move_to(from), PathElement::line_to(to),
                   PathElement::line_to({to.x + 6, to.y}), PathElement::line_to({from.x + 6, from.y}),
                   PathElement::close()},
                  kBlack);
  };
  const struct {
    const char* what;
    SceneNode far, near;
  } cases[] = {
      {"a diagonal stroke", line({-1e5, -1e5}, {1e5, 1e5}), line({-100, -100}, {200, 200})},
      {"a steep stroke", line({50 - 5e4, 50 - 5e5}, {50 + 5e4, 50 + 5e5}),
       line({50 - 20, 50 - 200}, {50 + 20, 50 + 200})},
      {"a diagonal fill", sliver({-3e5, -3e5}, {3e5, 3e5}), sliver({-100, -100}, {200, 200})},
  };
  for (const auto& c : cases) {
    const RgbaRaster far = render_one_band({c.far}, 100, 100);
    EXPECT_LE(max_difference(far, render_one_band({c.near}, 100, 100)), 1) << c.what;
    EXPECT_NE(bytes_of(far), bytes_of(render_one_band({}, 100, 100))) << c.what;
  }
}

// A stroke tens of thousands of points wide whose centre line passes far outside the raster
// still covers what it reaches: its edge lies where the edge of the same band filled as a polygon
// lies, and a raster deep inside it is covered whole.
TEST(RasterFarGeometry, WideStrokesFromFarOutsideCoverWhatTheyReach) {
  constexpr Rgba8 kRed{255, 0, 0, 255};
  const auto band = [](double width, double degrees, double distance, LineJoin join, int points) {
    const double a = degrees * std::numbers::pi / 180, dx = std::cos(a), dy = std::sin(a);
    // The centre line, `distance` from the raster's centre along the normal (-dy, dx).
    const Point c{50 - dy * distance, 50 + dx * distance};
    Path path{PathElement::move_to({c.x - 3e6 * dx, c.y - 3e6 * dy})};
    if (points == 3) path.push_back(PathElement::line_to(c));
    path.push_back(PathElement::line_to({c.x + 3e6 * dx, c.y + 3e6 * dy}));
    return stroked(path, stroke_spec(kRed, width, LineCap::Butt, join));
  };
  // What the band covers near the raster: the side of its edge nearer the centre line.
  const auto half_plane = [](double width, double degrees, double distance) {
    const double a = degrees * std::numbers::pi / 180, dx = std::cos(a), dy = std::sin(a);
    const double edge = distance - width / 2;  // from the raster's centre, along the normal
    const Point e{50 - dy * edge, 50 + dx * edge};
    const double far = 1e4 + std::fabs(edge);
    return filled({PathElement::move_to({e.x - far * dx, e.y - far * dy}),
                   PathElement::line_to({e.x + far * dx, e.y + far * dy}),
                   PathElement::line_to({e.x + far * dx - far * dy, e.y + far * dy + far * dx}),
                   PathElement::line_to({e.x - far * dx - far * dy, e.y - far * dy + far * dx}),
                   PathElement::close()},
                  kRed);
  };
  const struct {
    double width, degrees, distance;
    LineJoin join;
    int points;
  } cases[] = {
      {3e4, 45, 14'000, LineJoin::Miter, 2},  {3e4, 30, 14'970, LineJoin::Miter, 2},
      {3e4, 80, 14'970, LineJoin::Bevel, 3},  {8e4, 45, 39'000, LineJoin::Round, 3},
      {8e4, 30, 39'970, LineJoin::Round, 3},  {8e4, 45, 39'970, LineJoin::Miter, 3},
      {8e4, 0, 39'970, LineJoin::Miter, 2},   {1e6, 45, 280'000, LineJoin::Bevel, 2},
      {1e6, 30, 499'970, LineJoin::Round, 3}, {1e6, 80, 499'970, LineJoin::Miter, 3},
  };
  for (const auto& c : cases) {
    const RgbaRaster stroke =
        render_one_band({band(c.width, c.degrees, c.distance, c.join, c.points)}, 100, 100);
    EXPECT_LE(max_difference(stroke, render_one_band({half_plane(c.width, c.degrees, c.distance)},
                                                     100, 100)),
              32)
        << c.width << " wide at " << c.degrees << " degrees, " << c.distance << " away";
  }
}

}  // namespace
}  // namespace tarnwick::raster
