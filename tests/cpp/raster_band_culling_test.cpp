// A banded render lets each band pass over the text runs, glyphs, paths and groups that cannot
// reach it. Passing over something that would have touched the band loses pixels, so these
// tests look for exactly that: scenes whose ink crosses band edges in every awkward way, drawn in
// bands with the caches and as one band without them, and the boxes themselves against the paths
// they stand for.

#include <gtest/gtest.h>

#include <hb.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "math/label_layout.h"
#include "math_fixture.h"
#include "raster/draw_node.h"
#include "raster/node_reach.h"
#include "raster/raster_text.h"
#include "raster_test_support.h"
#include "text/glyph_outline.h"
#include "text/hb_handles.h"

namespace tarnwick::raster {
namespace {

using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Rgba8 kInk{20, 30, 40, 255};

std::string repeated(const std::string& text, std::size_t length) {
  std::string out;
  while (out.size() < length) out += text;
  out.resize(length);
  return out;
}

SharedBytes regular() {
  static const SharedBytes font = font_file("LiberationSans-Regular.ttf");
  return font;
}

SharedBytes italic() {
  static const SharedBytes font = font_file("LiberationSans-Italic.ttf");
  return font;
}

// A run whose glyphs stand far above and below the baseline, as marks placed by a shaper do.
ShapedRun marks_run() {
  ShapedRun run = shaped_run(regular(), repeated("Hxo^", 80), 18);
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    run.glyphs[i].y = i % 3 == 0 ? -60.0f : i % 3 == 1 ? 75.5f : 0.0f;
  }
  return run;
}

// The node's origin is far away; its glyph offsets bring the glyphs back onto the page.
SceneNode far_origin_text() {
  ShapedRun run = shaped_run(regular(), repeated("Hamburgefonts ", 90), 24);
  for (ShapedGlyph& glyph : run.glyphs) {
    glyph.x += 30000.0f;
    glyph.y -= 9000.0f;
  }
  return text_node({run}, -29990.0, 9100.0, kInk);
}

// A math label as add_math turns it into text and path nodes.
std::vector<SceneNode> math_label(const std::string& label, float size, double x, double y) {
  Scene scene;
  math::append_math_nodes(scene, math::fixture::layout({}, label, size), x, y, kInk);
  return std::move(scene.root);
}

std::vector<SceneNode> concat(std::vector<SceneNode> a, std::vector<SceneNode> b) {
  for (SceneNode& node : b) a.push_back(std::move(node));
  return a;
}

// A list of one node (built by moving it in: a braced list copies, and g++ then warns about the
// group's empty clip).
std::vector<SceneNode> only(SceneNode node) {
  std::vector<SceneNode> nodes;
  nodes.push_back(std::move(node));
  return nodes;
}

Affine rotation(double degrees, double e, double f) {
  const double r = degrees * M_PI / 180;
  return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), e, f};
}

// Scenes of 300 x 200 points.
struct CullCase {
  const char* name;
  std::vector<SceneNode> (*build)();
};

const CullCase kCases[] = {
    {"long run past the right edge",
     [] {
       return std::vector<SceneNode>{
           text_node({shaped_run(regular(), repeated("Hamburgefonts 0123 ", 2000), 26)}, 3.3, 40.7,
                     kInk),
           text_node({shaped_run(regular(), repeated("EHFLT gjpqy ", 150), 13)}, -500.2, 120.45,
                     kInk)};
     }},
    {"rotated run",
     [] {
       return only(group(
           {text_node({shaped_run(regular(), repeated("Rotated glyphs ", 400), 20)}, 0, 0, kInk)},
           rotation(63, 40.3, -20.6)));
     }},
    {"skewed run",
     [] {
       return only(group(
           {text_node({shaped_run(italic(), repeated("Skew Wj ", 120), 30)}, -120, 60, kInk)},
           {1.1, 0.35, -0.9, 0.8, 30.25, 10}));
     }},
    {"mirrored runs",
     [] {
       return std::vector<SceneNode>{
           group({text_node({shaped_run(regular(), repeated("Mirror ", 100), 28)}, 10, 50, kInk)},
                 {-1, 0, 0, 1, 300, 0}),
           group({text_node({shaped_run(regular(), repeated("Upside ", 100), 28)}, 10, 50, kInk)},
                 {1, 0, 0, -1, 0, 210.4}),
           group({text_node({shaped_run(regular(), repeated("Turned ", 100), 21)}, 0, 0, kInk)},
                 rotation(180 + 20, 280, 190))};
     }},
    {"marks far from the baseline", [] { return only(text_node({marks_run()}, 4.5, 95.3, kInk)); }},
    {"node origin far from its glyphs", [] { return only(far_origin_text()); }},
    {"outlines beyond the advance",
     [] {
       // Italic f and j hook far out of their advance boxes, here with the advances cut to
       // nothing so that the glyphs pile up; turned a quarter, so that the hooks point across
       // the bands.
       ShapedRun run = shaped_run(italic(), repeated("fjf/", 40), 110);
       for (std::size_t i = 0; i < run.glyphs.size(); ++i) run.glyphs[i].x = 40.0f * (i % 7);
       return std::vector<SceneNode>{
           text_node({run}, 12.5, 120.2, kInk),
           group({text_node({run}, 0, 0, {90, 10, 10, 255})}, rotation(90, 270.3, -30.6))};
     }},
    {"math label",
     [] {
       return concat(
           math_label(R"($\displaystyle\int_0^{\infty} \frac{\sqrt{x^2+1}}{1+e^{x}}\,dx = )"
                      R"(\sum_{k=1}^{n} \frac{1}{\sqrt[3]{k}} + \overline{ab}$)",
                      17, 6.2, 80.4),
           math_label(R"($\frac{a}{b} \sqrt{\frac{x}{y}} \iiint )"
                      R"(\left( \frac{\frac{1}{2}}{\frac{3}{4}} \right) )"
                      R"(\left\{ \sqrt{\frac{\frac{1}{2}}{3}} \right\}$)",
                      24, 10.7, 160.1));
     }},
    {"clipped and translucent groups",
     [] {
       std::vector<SceneNode> content =
           concat(math_label(R"($\frac{1}{\sqrt{2}} \oint \frac{p}{q}$)", 40, 5.4, 100.2),
                  {text_node({shaped_run(regular(), repeated("Clipped text ", 300), 22)}, 0.5, 40,
                             kInk),
                   group({text_node({marks_run()}, 0, 130.6, {200, 20, 20, 255})}, {}, std::nullopt,
                         0.5f)});
       return std::vector<SceneNode>{
           group({group(content, {0.95, 0.1, -0.1, 0.95, 10, 5}, std::nullopt, 0.6f)}, {},
                 ClipPath{circle_path(150, 100, 90), FillRule::NonZero}),
           group({text_node({shaped_run(regular(), "Nothing of this reaches the page", 20)}, 10,
                            -400, kInk)},
                 {}, std::nullopt, 0.5f)};
     }},
    {"paths",
     [] {
       using E = PathElement;
       // Square caps and a miter tip (the corner's miter ratio is 3.4) reach well beyond the
       // points, across the bands.
       std::vector<SceneNode> shapes = {
           stroked({E::move_to({60, 20}), E::line_to({100, 150}), E::line_to({140, 20})},
                   stroke_spec(kInk, 9, LineCap::Butt, LineJoin::Miter)),
           stroked({E::move_to({200, 30}), E::line_to({200.4, 170})},
                   stroke_spec(kInk, 14, LineCap::Square, LineJoin::Round)),
           // No move first: the contour starts at the origin.
           filled({E::line_to({60, 30}), E::line_to({10, 90})}, {200, 30, 30, 255}),
           stroked({E::move_to({230, 10}), E::curve_to({320, 60}, {140, 150}, {260, 190})},
                   stroke_spec(kInk, 3.5, LineCap::Round, LineJoin::Round,
                               std::vector<float>{6, 3})),
           filled(circle_path(240, 60, 33), {30, 120, 30, 160})};
       std::vector<SceneNode> turned = shapes;
       shapes.push_back(group(std::move(turned), {0.3, 0.5, -0.5, 0.3, 160, 40}));
       return shapes;
     }},
};

// Draws the scene in bands of `band_rows` rows, each a canvas of its own, handing cairo strips
// of `strip_rows` rows; white background, native words. Bands of the whole height make one canvas
// drawn in those strips, as a render drawn as one band is.
std::vector<std::uint32_t> draw_in_bands(const std::vector<SceneNode>& root, std::uint32_t width,
                                         std::uint32_t height, double scale,
                                         std::uint32_t band_rows, std::uint32_t strip_rows,
                                         const SharedRasterCaches* caches) {
  std::vector<std::uint32_t> words(std::size_t{width} * height, 0xFFFF'FFFFu);
  const Affine base{scale, 0, 0, scale, 0, 0};
  for (std::uint32_t first = 0; first < height; first += band_rows) {
    const std::uint32_t rows = std::min(band_rows, height - first);
    Canvas canvas = Canvas::view(words.data() + std::size_t{first} * width,
                                 static_cast<int>(width), static_cast<int>(rows), width, 0, first,
                                 {width, height}, static_cast<int>(strip_rows));
    draw_nodes_raster(canvas, root, base, nullptr, caches);
    canvas.begin_direct();
  }
  return words;
}

// The first differing pixel as "(x, y)", or "none".
std::string first_difference(const std::vector<std::uint32_t>& a,
                             const std::vector<std::uint32_t>& b, std::uint32_t width) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      std::ostringstream out;
      out << '(' << i % width << ", " << i / width << ')';
      return out.str();
    }
  }
  return "none";
}

TEST(RasterBandCulling, BandsDrawWhatTheyWouldDrawWithoutCulling) {
  const double scale = 1.37;
  const PixelSize size = raster_device_size(300, 200, scale);
  for (const CullCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<SceneNode> scene = c.build();
    // What render_pixmap does: bands of its own height against one band.
    const RgbaRaster whole = render_one_band(scene, size.width, size.height, scale);
    const RgbaRaster banded =
        render_with_bands(scene, size.width, size.height, scale, strip_rows_for(size.height));
    EXPECT_EQ(bytes_of(banded), bytes_of(whole));

    // Ink in several bands of 8 rows: the content crosses band edges.
    std::size_t ink = 0, inked_bands = 0;
    for (std::uint32_t y0 = 0; y0 < size.height; y0 += 8) {
      std::size_t band_ink = 0;
      for (std::uint32_t y = y0; y < std::min(y0 + 8, size.height); ++y) {
        for (std::uint32_t x = 0; x < size.width; ++x) band_ink += pixel(whole, x, y).r < 200;
      }
      ink += band_ink;
      inked_bands += band_ink > 0;
    }
    EXPECT_GT(ink, 2000u);
    EXPECT_GE(inked_bands, 3u);

    // Bands of one and of six rows, with the caches, against one band drawn in strips of as
    // many rows without them: a box too small by the anti-aliasing margin loses the faint edge
    // pixels of the rows next to a glyph.
    SharedRasterCaches caches;
    prepare_shared_caches(scene, {scale, 0, 0, scale, 0, 0}, size, caches);
    for (const std::uint32_t rows : {1u, 6u}) {
      const auto culled =
          draw_in_bands(scene, size.width, size.height, scale, rows, rows, &caches);
      const auto all =
          draw_in_bands(scene, size.width, size.height, scale, size.height, rows, nullptr);
      EXPECT_EQ(first_difference(culled, all, size.width), "none") << "bands of " << rows;
    }
  }
}

// Liberation Sans, as a run's drawing reads it.
struct TestFace {
  text::HbBlob blob;
  text::HbFace face;
  text::HbFont font;
  explicit TestFace(const SharedBytes& bytes)
      : blob(hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                            static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, nullptr,
                            nullptr)),
        face(hb_face_create(blob.get(), 0)),
        font(hb_font_create(face.get())) {}
};

// The device box a glyph's fill tests against the canvas, exactly as drawing makes it; none for a
// glyph without outline.
std::optional<BoundsF> glyph_fill_box(const TestFace& face, const TextNode& node,
                                      const ShapedGlyph& glyph, float size,
                                      const cairo_matrix_t& m) {
  RasterPathBuilder builder;
  text::draw_glyph_outline(face.font.get(), glyph.glyph_id, builder,
                           static_cast<float>(node.x) + glyph.x,
                           static_cast<float>(node.y) + glyph.y,
                           size / static_cast<float>(hb_face_get_upem(face.face.get())));
  const auto path = builder.finish();
  if (!path) return std::nullopt;
  return device_box(path->bounds, m);
}

// `outer` holds `inner` grown by `margin` on every side.
::testing::AssertionResult holds(const BoundsF& outer, const BoundsF& inner, double margin) {
  if (outer.left <= inner.left - margin && outer.top <= inner.top - margin &&
      outer.right >= inner.right + margin && outer.bottom >= inner.bottom + margin) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "box (" << outer.left << ", " << outer.top << ", " << outer.right << ", "
         << outer.bottom << ") does not hold (" << inner.left << ", " << inner.top << ", "
         << inner.right << ", " << inner.bottom << ") grown by " << margin;
}

float side(const BoundsF& box) { return std::max(box.right - box.left, box.bottom - box.top); }

// Room for the rounding slack, which grows with the distance from the origin.
double slack_at(const BoundsF& box) {
  return 1e-4 * std::max({std::fabs(box.left), std::fabs(box.top), std::fabs(box.right),
                          std::fabs(box.bottom)});
}

TEST(RasterBandCulling, GlyphBoxesHoldTheFillsAndLittleMore) {
  const TestFace face(italic());
  ShapedRun run = shaped_run(italic(), "fjWg /|", 40);
  run.glyphs[2].y = -70;  // a mark far above
  run.glyphs[3].y = 55;   // and one far below
  const struct {
    const char* name;
    Affine transform;
    double x, y;
  } cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, 10.5, 60.25},
      {"device scale", {2.7, 0, 0, 2.7, 0, 0}, 10.5, 60.25},
      {"rotated", rotation(37, 100, 20), 3, 4},
      {"skewed", {1, 0.3, -1.2, 0.9, 5, 7}, 3, 4},
      {"mirrored", {-1.5, 0, 0, -0.75, 900, 400}, 3, 4},
      {"far translation", {1, 0, 0, 1, 3.0e6, -7.5e6}, 0.1, 0.2},
      {"far origin", {1.25, 0, 0, 1.25, 0, 0}, 1.0e6 + 0.3, -2.0e5},
      {"tiny scale", {1e-3, 0, 0, 1e-3, 0.5, 0.5}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextNode node = std::get<TextNode>(text_node({run}, c.x, c.y, kInk));
    const auto placed = place_text(node, c.transform);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->runs.size(), 1u);
    const PlacedRun& glyphs = placed->runs[0];
    ASSERT_EQ(glyphs.glyphs.size(), run.glyphs.size());
    const auto m = device_matrix(c.transform);
    ASSERT_TRUE(m);
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      const BoundsF& reach = glyphs.glyphs[i];
      const auto fill = glyph_fill_box(face, node, run.glyphs[i], run.size, *m);
      if (!fill) {
        // The space: nothing to draw, so nothing to reach.
        EXPECT_FALSE(reaches(reach, 0, {-kInf, -kInf, kInf, kInf})) << "glyph " << i;
        continue;
      }
      ++drawn;
      // The fill tests its box one pixel wide; the reach holds that and one pixel more.
      EXPECT_TRUE(holds(reach, *fill, 2)) << "glyph " << i;
      EXPECT_TRUE(holds(glyphs.blocks[0], reach, 0)) << "glyph " << i;
      EXPECT_TRUE(holds(glyphs.reach, reach, 0)) << "glyph " << i;
      EXPECT_TRUE(holds(placed->reach, reach, 0)) << "glyph " << i;
      // Tight enough to pass over what is far away: the rounding slack stays small.
      EXPECT_LE(side(reach), side(*fill) + 4 + slack_at(reach)) << "glyph " << i;
    }
    EXPECT_EQ(drawn, run.glyphs.size() - 1);
  }
}

TEST(RasterBandCulling, GlyphsPlacedAtValuesThatAreNotFiniteAreLeftToTheDrawing) {
  ShapedRun run = shaped_run(regular(), "Ab", 12);
  for (const double x : {kNaN, kInf}) {
    const auto placed =
        place_text(std::get<TextNode>(text_node({run}, x, 10, kInk)), {1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(placed);
    for (const BoundsF& reach : placed->runs[0].glyphs) {
      EXPECT_TRUE(reaches(reach, 0, {0, 0, 1, 1})) << x;
    }
  }
  run.size = std::numeric_limits<float>::quiet_NaN();
  const auto nan_size = place_text(std::get<TextNode>(text_node({run}, 5, 10, kInk)), {});
  ASSERT_TRUE(nan_size);
  EXPECT_TRUE(reaches(nan_size->reach, 0, {0, 0, 1, 1}));
  // A transform that cannot be drawn with draws no glyph.
  const auto singular =
      place_text(std::get<TextNode>(text_node({shaped_run(regular(), "Ab", 12)}, 5, 10, kInk)),
                 {0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(singular);
  EXPECT_FALSE(reaches(singular->reach, 0, {-kInf, -kInf, kInf, kInf}));
  // Font bytes that do not parse are not placed: drawing faults on them as always.
  ShapedRun broken;
  broken.font_bytes =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(64, 7));
  broken.glyphs.push_back({});
  EXPECT_FALSE(place_text(std::get<TextNode>(text_node({run, broken}, 0, 0, kInk)), {}));
}

TEST(RasterBandCulling, FarBandsPassOverALongRun) {
  // 20,000 glyphs on one line: a band far below meets neither the run nor any block; the band
  // holding the line meets only the blocks that lie over the page.
  const std::vector<SceneNode> scene = {text_node(
      {shaped_run(regular(), repeated("The quick brown fox ", 20000), 10)}, 0, 100, kInk)};
  const auto placed = place_text(std::get<TextNode>(scene[0]), {2, 0, 0, 2, 0, 0});
  ASSERT_TRUE(placed);
  const PlacedRun& run = placed->runs[0];
  EXPECT_FALSE(reach_meets(run.reach, {0, 1000, 4, 1032}));
  std::size_t blocks_met = 0;
  for (const BoundsF& block : run.blocks) blocks_met += reach_meets(block, {0, 192, 40, 224});
  EXPECT_EQ(blocks_met, 1u);
}

TEST(RasterBandCulling, PathBoxesHoldFillsAndStrokes) {
  using E = PathElement;
  const Path corner = {E::move_to({10, 70}), E::line_to({90, 48}), E::line_to({10, 26})};
  const Path curve = {E::move_to({5, 5}), E::curve_to({80, -40}, {-30, 90}, {60, 60}),
                      E::quad_to({100, 0}, {70, 20}), E::close()};
  const Path from_origin = {E::line_to({40, 30}), E::line_to({60, 10})};
  const struct {
    const char* name;
    SceneNode node;
  } cases[] = {
      {"fill", filled(curve, kInk)},
      {"miter tip", stroked(corner, stroke_spec(kInk, 6, LineCap::Butt, LineJoin::Miter))},
      {"square caps", stroked(corner, stroke_spec(kInk, 6, LineCap::Square, LineJoin::Bevel))},
      {"round", stroked(curve, stroke_spec(kInk, 2.5, LineCap::Round, LineJoin::Round))},
      {"contour from the origin", filled(from_origin, kInk)},
  };
  const Affine transforms[] = {{1, 0, 0, 1, 0, 0},
                               {2.5, 0, 0, 2.5, -3, 7},
                               rotation(71, 200, -40),
                               {0.5, 0.9, -2.0, 0.4, 10, 10},
                               {-1, 0, 0, 1, 4.0e6, 1.0e6}};
  for (const auto& c : cases) {
    const PathNode& node = std::get<PathNode>(c.node);
    const auto path = raster_path_from_elements(node.path);
    ASSERT_TRUE(path) << c.name;
    for (const Affine& t : transforms) {
      SCOPED_TRACE(std::string(c.name) + ", transform a = " + std::to_string(t.a));
      const auto m = device_matrix(t);
      ASSERT_TRUE(m);
      const BoundsF box = device_box(path->bounds, *m);
      // The box of the elements' points: a quadratic's control point lies beyond its raised
      // cubic's.
      PointBox elements;
      if (node.path.front().verb != PathVerb::MoveTo) elements.add(0, 0);
      for (const PathElement& e : node.path) {
        for (int k = 0; k < e.point_count(); ++k) {
          const Point& p = e.points[static_cast<std::size_t>(k)];
          elements.add(p.x, p.y);
        }
      }
      const DeviceWindow d =
          mapped_box(elements.left, elements.top, elements.right, elements.bottom, *m);
      const double element_side = std::max(d.right - d.left, d.bottom - d.top);
      // What the fill and the stroke test against the canvas, and one pixel more.
      double margin = 2;
      if (node.stroke) {
        const RasterStroke stroke = raster_stroke_from_spec(*node.stroke);
        margin += stroke_reach(stroke) * affine_of(*m).largest_stretch();
      }
      const BoundsF reach = path_reach(node, *m);
      EXPECT_TRUE(holds(reach, box, margin));
      EXPECT_LE(side(reach), element_side + 2 * margin + slack_at(reach));
    }
  }
  const Affine identity{};
  const cairo_matrix_t m = *device_matrix(identity);
  // Neither a fill nor a stroke: nothing is drawn.
  PathNode bare;
  bare.path = corner;
  EXPECT_FALSE(reaches(path_reach(bare, m), 0, {-kInf, -kInf, kInf, kInf}));
  // A point that is not finite or beyond the 32-bit range, or a stroke width that is not
  // finite: left to the drawing.
  for (const double x : {kNaN, kInf, 1e300}) {
    PathNode far = std::get<PathNode>(filled({E::move_to({0, 0}), E::line_to({x, 3})}, kInk));
    EXPECT_TRUE(reaches(path_reach(far, m), 0, {1e9, 1e9, 1e9 + 1, 1e9 + 1})) << x;
  }
  PathNode wide = std::get<PathNode>(stroked(corner, stroke_spec(kInk, kInf)));
  EXPECT_TRUE(reaches(path_reach(wide, m), 0, {1e9, 1e9, 1e9 + 1, 1e9 + 1}));
}

}  // namespace
}  // namespace tarnwick::raster
