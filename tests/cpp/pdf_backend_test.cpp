// The PDF back end over the writer, read back from uncompressed documents: path conversion,
// what is left out when a number would not be finite, the size error, group opacity and clips,
// the font cache, images, markers, text records, tagging, and nesting of any depth.
#include "pdf/pdf_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fault.h"
#include "core/markers.h"
#include "deep_nesting.h"
#include "pdf/font_program.h"
#include "pdf/pdf_syntax.h"
#include "text/embedded_fonts.h"
#include "text/shaping.h"

namespace tarnwick::pdf {
namespace {

// A quiet NaN, fed to coordinates, transforms, widths, positions and page sizes so the tests can
// check what the back end leaves out or refuses.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty scene of the given size in points; the braced members stay empty, so each test pushes
// its own nodes onto root.
Scene scene_of(double width, double height) { return Scene{{}, width, height, {}}; }

// The whole document with its streams uncompressed, as text.
std::string export_text(const Scene& scene, bool tagged = false,
                        std::optional<std::string_view> alt = std::nullopt) {
  // The comment above says the streams come out uncompressed, which is what lets the tests search
  // operators as plain text; the other exports in this file skip this helper and only check ok(),
  // the error, or byte equality.
  auto pdf = export_scene_pdf(scene, tagged, std::nullopt, alt, 72.0, DocumentSettings{false});
  EXPECT_TRUE(pdf.ok()) << pdf.error().message;
  // Returning early keeps the dereference below from running on an error result; callers then
  // search an empty string and their own checks fail.
  if (!pdf.ok()) return {};
  return std::string(pdf->begin(), pdf->end());
}

// The page's content stream.
std::string page_content(const std::string& pdf) {
  // For a reference such as "/Contents 7 0 R" the object number starts ten characters on, just
  // after "/Contents ".
  const std::size_t contents = pdf.find("/Contents ");
  EXPECT_NE(contents, std::string::npos);
  // The number runs up to the next space, so "/Contents 7 0 R" gives "7".
  const std::string number =
      pdf.substr(contents + 10, pdf.find(' ', contents + 10) - contents - 10);
  // The leading newline keeps "7 0 obj" from matching inside "17 0 obj"; the object header must
  // start a line.
  const std::size_t object = pdf.find("\n" + number + " 0 obj\n");
  // The search starts at the object so an earlier stream is not taken; adding 7 skips "stream\n".
  const std::size_t data = pdf.find("stream\n", object) + 7;
  // The result is everything between the stream keyword's line and the newline before endstream.
  return pdf.substr(data, pdf.find("\nendstream", data) - data);
}

// Each search restarts one character past the last hit, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Corners in order (x, y), (x + side, y), (x + side, y + side), (x, y + side), then a close;
// square(10, 30, 10) spans 10..20 by 30..40.
Path square(double x, double y, double side) {
  return {PathElement::move_to({x, y}), PathElement::line_to({x + side, y}),
          PathElement::line_to({x + side, y + side}), PathElement::line_to({x, y + side}),
          PathElement::close()};
}

// A fill-only node with the non-zero rule; tests assign .stroke afterwards when they need one.
PathNode filled(Path path, Rgba8 color) {
  return PathNode{std::move(path), std::nullopt, color, FillRule::NonZero};
}

// Each call copies the font into a new shared buffer, which matters to the font cache test, where
// fonts are told apart by buffer.
SharedBytes embedded(text::EmbeddedFont font) {
  const auto bytes = text::embedded_font_bytes(font);
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

// ---- path conversion --------------------------------------------------------------------------

struct PathCase {
  const char* name;
  Path elements;
  std::optional<std::vector<float>> coords;  // none: no path
  // Verbs in order; coords holds two floats per point, a cubic adds three points and a close adds
  // none.
  std::vector<PdfPath::Verb> verbs;
};

// pdf_path_from_elements returns no path when nothing would be drawn or a coordinate is not finite
// as a 32-bit float.
TEST(PdfBackend, PathConversion) {
  using V = PdfPath::Verb;
  // For the quadratic (0,0) (3,6) (6,0), the cubic's controls are start + 2/3 (ctrl - start) =
  // (2,4) and end + 2/3 (ctrl - end) = (4,4). 16777217 is 2^24 + 1, which a float cannot hold, so
  // it becomes 16777216; 1e-50 underflows to 0; 1e39 exceeds the largest float, so that path is
  // refused like NaN.
  const PathCase cases[] = {
      {"empty", {}, std::nullopt, {}},
      {"lone move", {PathElement::move_to({1, 2})}, std::nullopt, {}},
      {"move and close", {PathElement::move_to({1, 2}), PathElement::close()}, std::nullopt, {}},
      {"a move after a move replaces it",
       {PathElement::move_to({1, 2}), PathElement::move_to({3, 4}), PathElement::line_to({5, 6})},
       std::vector<float>{3, 4, 5, 6},
       {V::Move, V::Line}},
      {"a segment without a move starts at the origin",
       {PathElement::line_to({5, 6})},
       std::vector<float>{0, 0, 5, 6},
       {V::Move, V::Line}},
      {"a close after a close is dropped; the next segment starts at the subpath's start",
       {PathElement::move_to({1, 1}), PathElement::line_to({4, 1}), PathElement::close(),
        PathElement::close(), PathElement::line_to({1, 5})},
       std::vector<float>{1, 1, 4, 1, 1, 1, 1, 5},
       {V::Move, V::Line, V::Close, V::Move, V::Line}},
      {"a quadratic becomes the cubic of the same curve",
       {PathElement::move_to({0, 0}), PathElement::quad_to({3, 6}, {6, 0})},
       std::vector<float>{0, 0, 2, 4, 4, 4, 6, 0},
       {V::Move, V::Cubic}},
      {"coordinates are rounded to 32-bit floats",
       {PathElement::move_to({0.1, 1e-50}), PathElement::line_to({1.0000000001, 16777217})},
       std::vector<float>{0.1f, 0, 1, 16777216},
       {V::Move, V::Line}},
      {"NaN", {PathElement::move_to({0, 0}), PathElement::line_to({kNaN, 1})}, std::nullopt, {}},
      {"finite in 64 bits, infinite in 32",
       {PathElement::move_to({0, 0}), PathElement::line_to({1e39, 1})},
       std::nullopt,
       {}},
  };
  // Both sides must agree on whether a path came out; when none did there are no verbs or coords
  // to compare, so the loop moves on.
  for (const PathCase& c : cases) {
    const auto path = pdf_path_from_elements(c.elements);
    ASSERT_EQ(path.has_value(), c.coords.has_value()) << c.name;
    if (!path) continue;
    EXPECT_EQ(path->verbs(), c.verbs) << c.name;
    EXPECT_EQ(path->coords(), *c.coords) << c.name;
  }
}

// encloses_area is true when at least one subpath's points, control points included, do not lie on
// one line; a close ends a subpath, so the last case is two separate straight subpaths.
TEST(PdfBackend, PathsOnOneLineBoundNoArea) {
  const auto m = [](double x, double y) { return PathElement::move_to({x, y}); };
  const auto l = [](double x, double y) { return PathElement::line_to({x, y}); };
  const auto c = [](Point c1, Point c2, Point end) { return PathElement::curve_to(c1, c2, end); };
  const std::pair<Path, bool> cases[] = {
      {{m(0, 0), l(10, 0)}, false},
      {{m(0, 0), l(10, 5), l(20, 10), PathElement::close()}, false},
      {{m(-4, 0), l(4, 0), m(0, -4), l(0, 4)}, false},  // a plus: two lines
      {{m(1, 1), l(1, 1), l(1, 1)}, false},              // one point
      {{m(0, 0), c({1, 1}, {2, 2}, {3, 3})}, false},     // a cubic along a line
      {{m(0, 0), c({1, 2}, {2, 2}, {3, 3})}, true},      // a bent cubic
      {{m(0, 0), l(10, 0), l(10, 10)}, true},
      {{m(-4, 0), l(4, 0), m(0, 0), l(5, 0), l(5, 5)}, true},  // a line, then a triangle
      {{m(0, 0), l(5, 0), l(5, 5), m(20, 0), l(30, 0)}, true},  // a triangle, then a line
      {{m(0, 0), l(10, 0), PathElement::close(), l(0, 10)}, false},  // a close starts again
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto path = pdf_path_from_elements(cases[i].first);
    // The index is streamed with each failure because the cases have no names.
    ASSERT_TRUE(path) << i;
    EXPECT_EQ(path->encloses_area(), cases[i].second) << i;
  }
}

// A fill that bounds no area is dropped, but a stroke on the same path is kept: one S for the
// stroked line, one f for the square, and no B, since the stroked node's fill is gone.
TEST(PdfBackend, FillsThatBoundNoAreaAreLeftOutAndTheirStrokesKept) {
  Scene scene = scene_of(100, 100);
  scene.root.push_back(filled({PathElement::move_to({10, 10}), PathElement::line_to({90, 10})},
                              {255, 0, 0, 255}));
  PathNode stroked = filled({PathElement::move_to({10, 20}), PathElement::line_to({90, 20})},
                            {255, 0, 0, 255});
  // A width-2 blue stroke on a line whose red fill will be dropped.
  stroked.stroke = StrokeSpec{std::nullopt, 2, {0, 0, 255, 255}, LineCap::Butt, LineJoin::Miter};
  scene.root.push_back(std::move(stroked));
  scene.root.push_back(filled(square(10, 30, 10), {0, 255, 0, 255}));
  const std::string content = page_content(export_text(scene));
  // "1 0 0 sc" would set red as the fill colour; its absence shows neither line's fill was
  // written.
  EXPECT_EQ(content.find("1 0 0 sc"), std::string::npos);
  EXPECT_EQ(count(content, "\nS\n"), 1u);
  EXPECT_EQ(count(content, "\nf\n"), 1u);
  EXPECT_EQ(count(content, "\nB\n"), 0u);
}

TEST(PdfBackend, StrokeConversion) {
  const StrokeSpec spec{
      std::vector<float>{5, 2.5f}, 1.5, {10, 20, 30, 128}, LineCap::Square, LineJoin::Bevel};
  // Opacity is alpha / 255 (128 gives about 0.502). The spec carries no miter limit or dash
  // offset, so these come out fixed at 10 and 0.
  const Stroke stroke = pdf_stroke_from_spec(spec);
  EXPECT_EQ(stroke.width, 1.5f);
  EXPECT_EQ(stroke.color, (Rgb{10, 20, 30}));
  EXPECT_EQ(stroke.opacity, 128.0f / 255.0f);
  EXPECT_EQ(stroke.cap, LineCap::Square);
  EXPECT_EQ(stroke.join, LineJoin::Bevel);
  EXPECT_EQ(stroke.miter_limit, 10.0f);
  EXPECT_EQ(stroke.dash, (std::vector<float>{5, 2.5f}));
  EXPECT_EQ(stroke.dash_offset, 0.0f);
}

// ---- numbers that cannot be written ---------------------------------------------------------

TEST(PdfBackend, ElementsThatWouldNeedNonFiniteNumbersAreLeftOut) {
  Scene scene = scene_of(200, 100);
  // Every left-out element has a colour of its own; the one drawn element is pure green.
  const Rgba8 kept{0, 255, 0, 255};
  // A NaN coordinate yields no path, so this fill is dropped.
  scene.root.push_back(
      filled({PathElement::move_to({0, 0}), PathElement::line_to({kNaN, 5})}, {3, 0, 0, 255}));
  GroupNode nan_transform;
  // A NaN translation drops the whole group with its child.
  nan_transform.transform = Affine{1, 0, 0, 1, kNaN, 0};
  nan_transform.children.push_back(filled(square(0, 0, 5), {5, 0, 0, 255}));
  scene.root.push_back(std::move(nan_transform));
  GroupNode huge_transform;
  // 1e39 is finite as a double but overflows a 32-bit float, so this scale is left out like NaN.
  huge_transform.transform = Affine{1e39, 0, 0, 1, 0, 0};
  huge_transform.children.push_back(filled(square(0, 0, 5), {8, 0, 0, 255}));
  scene.root.push_back(std::move(huge_transform));
  // A stroke of NaN width is left out; the path's fill is drawn as the raster draws it.
  PathNode nan_width = filled(square(0, 0, 5), {10, 0, 0, 255});
  nan_width.stroke =
      StrokeSpec{std::nullopt, kNaN, {13, 0, 0, 255}, LineCap::Butt, LineJoin::Miter};
  // Its fill is the 0.0392 (10 / 255) square that opens the expected content.
  scene.root.push_back(nan_width);
  // The first marker position's x overflows a float and the second's y is NaN, so neither marker
  // is placed and no Do appears.
  MarkersNode markers{square(-1, -1, 2), {{1e39, 5}, {5, kNaN}}, std::nullopt,
                      std::nullopt,      Rgba8{20, 0, 0, 255},   FillRule::NonZero};
  scene.root.push_back(markers);
  // Text at a NaN x is left out, so no BT appears.
  TextNode text{{text::shape_run({embedded(text::EmbeddedFont::DejaVuSans), 0}, "Hi", 12)},
                kNaN,
                50,
                {23, 0, 0, 255}};
  scene.root.push_back(text);
  // A 2 x 2 image of 16 bytes, four per pixel, every byte 200.
  ImageData pixels{std::make_shared<const std::vector<std::uint8_t>>(16, 200), {}, {}, 2, 2};
  // One image with NaN placement values and one with a 1e39 value; neither may produce an image
  // object.
  scene.root.push_back(ImageNode{pixels, kNaN, 0, kNaN, 10});
  scene.root.push_back(ImageNode{pixels, 0, 0, 1e39, 10});
  scene.root.push_back(filled(square(10, 10, 20), kept));

  const std::string pdf = export_text(scene);
  const std::string content = page_content(pdf);
  // Exactly the flip to y-down, the NaN-width node's fill, then the green square. The colour space
  // and graphics state are set only with the first fill and not repeated.
  EXPECT_EQ(content,
            "1 0 0 -1 0 100 cm\n/CS0 cs 0.0392 0 0 sc\n/G0 gs\n0 0 m\n5 0 l\n5 5 l\n0 5 l\nh\nf\n"
            "0 1 0 sc\n10 10 m\n30 10 l\n30 30 l\n10 30 l\nh\nf\n");
  // No non-finite or exponent form may reach the stream; every number written is a plain decimal.
  for (const char* word : {"nan", "NaN", "inf", "e+", "e-"}) {
    EXPECT_EQ(content.find(word), std::string::npos) << word;
  }
  // Channels 3 .. 23 of 255 are 0.0118 .. 0.0902: none of the left-out ones may appear.
  for (const int channel : {3, 5, 8, 13, 20, 23}) {
    std::string text_form;
    // append_channel writes a channel as the stream writes it; a left-out red value followed by "
    // 0 0" would be its sc operands.
    append_channel(text_form, static_cast<std::uint8_t>(channel));
    EXPECT_EQ(content.find(text_form + " 0 0"), std::string::npos) << channel;
  }
  EXPECT_EQ(count(content, "Do"), 0u);
  EXPECT_EQ(count(content, "BT"), 0u);
  EXPECT_EQ(count(pdf, "/Subtype /Image"), 0u);
  // Every q is matched by a Q, so dropping a group leaves no save open.
  EXPECT_EQ(count(content, "q\n"), count(content, "Q\n"));
}

TEST(PdfBackend, DashesTheRasterDoesNotDrawAreSolidAndZeroWidthsDrawNothing) {
  Scene scene = scene_of(100, 100);
  // A stroke-only square with the given dash, width and red channel; the geometry is the same for
  // all, so the colour tells the nodes apart.
  const auto stroked = [](std::optional<std::vector<float>> dash, double width, std::uint8_t red) {
    PathNode node{
        square(10, 10, 10),
        StrokeSpec{std::move(dash), width, {red, 0, 0, 255}, LineCap::Butt, LineJoin::Miter},
        std::nullopt, FillRule::NonZero};
    return node;
  };
  const float inf = INFINITY;
  const std::vector<std::vector<float>> solid = {
      {-1, 2},       // a negative entry
      {0, 0},        // nothing to repeat
      {4, 2, 1},     // an odd count
      {5},           // a single entry
      {NAN, 2},      // not finite
      {inf, 1},      //
      {3, NAN},      //
      {1e-30f, 1e-30f},  // gaps too short to show: the raster draws these solid
      {2, 0.0019f, 1, 0},
  };
  // Nine red squares, each with a pattern the back end turns solid. The last pattern's 0.0019 gap
  // falls short where 0.002 below is kept.
  for (const auto& dash : solid) scene.root.push_back(stroked(dash, 1, 255));
  scene.root.push_back(stroked(std::vector<float>{2, 0.002f}, 1, 200));  // gaps just long enough
  scene.root.push_back(stroked(std::nullopt, 0, 128));                  // no width: nothing
  const std::string content = page_content(export_text(scene));
  // The nine solid squares and the dashed one each stroke once; the zero-width square adds no S.
  EXPECT_EQ(count(content, "\nS\n"), solid.size() + 1);
  // The solid pattern is set once for all the red squares, then the dashed one.
  EXPECT_EQ(count(content, "] 0 d\n"), 2u);
  // The kept gap is written at its full value, 0.002.
  EXPECT_NE(content.find("[2 0.002] 0 d\n"), std::string::npos);
  // 128 / 255 is written as 0.502; no such stroke colour shows the zero-width square set no colour
  // at all.
  EXPECT_EQ(content.find("0.502 0 0 SC"), std::string::npos);
}

// ---- page size -------------------------------------------------------------------------------

TEST(PdfBackend, PageSizeErrors) {
  // Zero, negative, NaN, beyond float range, at the very top of it, or so small that it rounds to
  // zero as a float: each gives a Value error whose message prints both numbers as plain decimals.
  const std::pair<std::pair<double, double>, const char*> cases[] = {
      {{0, 432}, "figure size must be positive, got 0 x 432 pt"},
      {{612, -1}, "figure size must be positive, got 612 x -1 pt"},
      {{kNaN, 10}, "figure size must be positive, got NaN x 10 pt"},
      {{1e39, 10},
       "figure size must be positive, got 1000000000000000000000000000000000000000 x 10 pt"},
      // Finite as 32-bit floats but beyond what the page box can hold: the same error, not a fault.
      {{3.4028234663852886e38, 10},
       "figure size must be positive, got 340282346638528860000000000000000000000 x 10 pt"},
      {{10, 3.402823364973241e38},
       "figure size must be positive, got 10 x 340282336497324100000000000000000000000 pt"},
      {{1e-46, 10},
       "figure size must be positive, got 0.0000000000000000000000000000000000000000000001 x 10 "
       "pt"},
  };
  for (const auto& [size, message] : cases) {
    const auto pdf =
        export_scene_pdf(scene_of(size.first, size.second), true, std::nullopt, std::nullopt, 72);
    ASSERT_FALSE(pdf.ok()) << message;
    // The size error is a Value error in the result, not a thrown Fault.
    EXPECT_EQ(pdf.error().kind, ErrorKind::Value);
    EXPECT_EQ(pdf.error().message, message);
  }
  // The largest 32-bit float below the maximum still makes a page.
  const double largest = std::nextafter(3.4028234663852886e38f, 0.0f);
  EXPECT_TRUE(
      export_scene_pdf(scene_of(largest, 1e-45), false, std::nullopt, std::nullopt, 72).ok());
}

// ---- groups ----------------------------------------------------------------------------------

TEST(PdfBackend, GroupOpacityRules) {
  // Opacity inside (0, 1), or zero of either sign, makes a transparency group whose ca and CA
  // carry it, written without a sign; NaN, negatives, and 1 or more draw the children directly.
  const std::pair<float, const char*> cases[] = {
      {-0.5f, nullptr},  // below zero: fully opaque, no group
      {-0.0f, "/ca 0 /CA 0"}, {0.0f, "/ca 0 /CA 0"}, {0.25f, "/ca 0.25 /CA 0.25"},
      {NAN, nullptr},         {1.0f, nullptr},       {1.5f, nullptr},
  };
  for (const auto& [opacity, state] : cases) {
    Scene scene = scene_of(50, 50);
    GroupNode group;
    group.opacity = opacity;
    group.children.push_back(filled(square(5, 5, 10), {0, 0, 255, 255}));
    scene.root.push_back(std::move(group));
    const std::string pdf = export_text(scene);
    // The group dictionary appears only in the cases that expect a graphics state.
    EXPECT_EQ(count(pdf, "/S /Transparency"), state ? 1u : 0u) << opacity;
    if (state) {
      EXPECT_NE(pdf.find(state), std::string::npos) << opacity;
      // The page only draws form X0 under graphics state G1, inside one save.
      EXPECT_EQ(page_content(pdf), "1 0 0 -1 0 50 cm\nq\n/G1 gs\n/X0 Do\nQ\n");
    }
    // Either way the child's fill is written with the same operators, in the form's stream or on
    // the page, so the search runs over the whole document.
    EXPECT_NE(pdf.find("0 0 1 sc\n/G0 gs\n5 5 m\n"), std::string::npos) << opacity;
  }
}

TEST(PdfBackend, ClipsAndTransforms) {
  Scene scene = scene_of(100, 100);
  GroupNode empty_clip;  // a clip without segments draws the group unclipped
  empty_clip.clip = ClipPath{{PathElement::move_to({1, 1})}, FillRule::NonZero};
  empty_clip.children.push_back(filled(square(0, 0, 1), {0, 0, 255, 255}));
  scene.root.push_back(std::move(empty_clip));
  GroupNode clipped;
  // The -0.0 translation is written as 0, as the expected "2 0 0 2 10 0 cm" shows.
  clipped.transform = Affine{2, 0, 0, 2, 10, -0.0};
  // The even-odd rule writes the clip as "W* n" after the clip path.
  clipped.clip = ClipPath{square(0, 0, 5), FillRule::EvenOdd};
  clipped.children.push_back(filled(square(0, 0, 1), {0, 0, 255, 255}));
  scene.root.push_back(std::move(clipped));
  GroupNode identity;  // negative zeros count as the identity
  // Being the identity, with no clip and no children, this group adds no q or Q at all.
  identity.transform = Affine{1, -0.0, -0.0, 1, -0.0, 0};
  scene.root.push_back(std::move(identity));
  const std::string content = page_content(export_text(scene));
  // The clipped group saves twice, once for its transform and once for its clip, and restores
  // twice. Its blue fill sets no colour again because the colour is unchanged since the first
  // square.
  EXPECT_EQ(content,
            "1 0 0 -1 0 100 cm\n"
            "/CS0 cs 0 0 1 sc\n/G0 gs\n0 0 m\n1 0 l\n1 1 l\n0 1 l\nh\nf\n"
            "q\n2 0 0 2 10 0 cm\n"
            "q\n0 0 m\n5 0 l\n5 5 l\n0 5 l\nh\nW* n\n"
            "0 0 m\n1 0 l\n1 1 l\n0 1 l\nh\nf\n"
            "Q\nQ\n");
}

TEST(PdfBackend, NestingOfAnyDepthIsDrawnWithoutRecursion) {
  // Identity groups push nothing; translating ones a save and a transform each.
  for (const bool translated : {false, true}) {
    // Translated groups nest 100,000 deep; the untranslated depth comes from the shared test
    // helper.
    const std::size_t depth = translated ? 100'000 : testing::kDeepNesting;
    GroupAttributes attributes;
    // A tiny x shift makes each group non-identity, so each one pushes a save.
    if (translated) attributes.transform = Affine{1, 0, 0, 1, 0.0001, 0};
    Scene scene = scene_of(100, 100);
    scene.root.push_back(
        testing::nested({filled(square(1, 1, 2), {0, 0, 255, 255})}, depth, attributes));
    scene.root.push_back(filled(square(50, 50, 2), {255, 0, 0, 255}));
    std::string content;
    // The export runs on a reduced stack, so walking the nesting must not grow the call stack with
    // its depth.
    testing::run_on_small_stack([&] { content = page_content(export_text(scene)); });
    EXPECT_NE(content.find("0 0 1 sc\n"), std::string::npos);
    EXPECT_NE(content.find("1 0 0 sc\n"), std::string::npos);
    EXPECT_NE(content.find("50 50 m\n"), std::string::npos);
    // One save per translated group and none for identities, each matched by a restore, with the
    // sibling after the nest still drawn.
    EXPECT_EQ(count(content, "q\n"), translated ? depth : 0u);
    EXPECT_EQ(count(content, "Q\n"), count(content, "q\n"));
  }
}

// ---- fonts and text ---------------------------------------------------------------------------

TEST(PdfBackend, OneWriterFontPerFontBuffer) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  // The same bytes in a new buffer: fonts are cached by buffer, not by content, so this copy gets
  // its own font.
  const SharedBytes copy = std::make_shared<const std::vector<std::uint8_t>>(*dejavu);
  Scene scene = scene_of(200, 100);
  for (const auto& [bytes, y] : {std::pair{dejavu, 20.0}, {dejavu, 40.0}, {copy, 60.0}}) {
    scene.root.push_back(
        TextNode{{text::shape_run({bytes, 0}, "Same face", 12)}, 10, y, {0, 0, 0, 255}});
  }
  const std::string pdf = export_text(scene);
  // Three runs make two Type0 fonts and two embedded files, since the two runs on dejavu share
  // one; all three are still drawn as separate text objects.
  EXPECT_EQ(count(pdf, "/Subtype /Type0"), 2u);
  EXPECT_EQ(count(pdf, "/FontFile2"), 2u);
  EXPECT_EQ(count(page_content(pdf), "BT\n"), 3u);
}

TEST(PdfBackend, FontBytesThatDoNotParseAreAnInternalFault) {
  ShapedRun run;
  run.glyphs.push_back({0, 0, 5, 0, 3});
  run.text = "a";
  // 100 bytes of 7, which do not parse as a font.
  run.font_bytes = std::make_shared<const std::vector<std::uint8_t>>(100, 7);
  run.size = 12;
  // Wherever the text lies: on the page, off it, or beyond the coordinates any reader takes.
  for (const auto& [x, y] : {std::pair{10.0, 10.0}, {5000.0, 10.0}, {10.0, -1e12}}) {
    Scene scene = scene_of(100, 100);
    scene.root.push_back(TextNode{{run}, x, y, {0, 0, 0, 255}});
    // Bad font bytes throw Fault instead of returning an error result, even where the text would
    // be culled.
    try {
      (void)export_scene_pdf(scene, false, std::nullopt, std::nullopt, 72);
      ADD_FAILURE() << "no fault for text at " << x << ", " << y;
    } catch (const Fault& fault) {
      EXPECT_STREQ(fault.what(), "invalid font data");
    }
  }
  // A run without glyphs writes nothing and reads no font, on the page or off it.
  ShapedRun empty = run;
  empty.glyphs.clear();
  for (const double x : {10.0, 5000.0}) {
    Scene scene = scene_of(100, 100);
    scene.root.push_back(TextNode{{empty}, x, 10, {0, 0, 0, 255}});
    // With no glyphs the font bytes are never read, so the export succeeds.
    EXPECT_TRUE(export_scene_pdf(scene, false, std::nullopt, std::nullopt, 72).ok());
  }
}

TEST(PdfBackend, LigaturesMapToTheirWholeClusterAndOffsetsBecomeRise) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  const ShapedRun office = text::shape_run({dejavu, 0}, "office", 10);
  // Fewer than six glyphs for six letters shows the ligature formed; without it the mapping check
  // below would test nothing.
  ASSERT_LT(office.glyphs.size(), 6u) << "DejaVu Sans ligates ffi";
  ShapedRun raised = text::shape_run({dejavu, 0}, "ab", 10);
  // An offset of 3 down the page is written as a rise of -3 between TJ arrays.
  raised.glyphs[1].y = 3;  // three points down the page
  Scene scene = scene_of(200, 100);
  scene.root.push_back(TextNode{{office}, 10, 20, {0, 0, 0, 255}});
  scene.root.push_back(TextNode{{raised}, 10, 50, {0, 0, 0, 255}});
  const std::string pdf = export_text(scene);
  // The ToUnicode map gives the one ligature glyph its three UTF-16 code units for f, f, i.
  EXPECT_NE(pdf.find("> <006600660069>\n"), std::string::npos) << "ffi maps to its three letters";
  const std::string content = page_content(pdf);
  // Each text matrix flips y back up and puts the origin at the node's position, here 10 20.
  EXPECT_NE(content.find("1 0 0 -1 10 20 Tm\n"), std::string::npos);
  // The raised glyph ends the first TJ array, sets the rise, and starts a new array.
  EXPECT_NE(content.find("] TJ\n-3 Ts\n["), std::string::npos) << content;
}

TEST(PdfBackend, RunsWithoutGlyphsOrSizeDrawNothing) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  ShapedRun empty = text::shape_run({dejavu, 0}, "", 10);
  ShapedRun zero = text::shape_run({dejavu, 0}, "zero", 10);
  zero.size = 0;
  Scene scene = scene_of(100, 100);
  // One node holds an empty run and a run scaled to zero; neither draws a text object.
  scene.root.push_back(TextNode{{empty, zero}, 10, 20, {0, 0, 0, 255}});
  const std::string pdf = export_text(scene);
  EXPECT_EQ(count(page_content(pdf), "BT"), 0u);
  EXPECT_EQ(count(pdf, "/Subtype /Type0"), 1u);  // the font of the sized-out run is still made
}

// ---- images and markers ----------------------------------------------------------------------

TEST(PdfBackend, ImagesTheWriterCannotEncodeAreLeftOut) {
  // n bytes of 90 with every fourth byte, the alpha, set to the given value; with n = 15 a 2 x 2
  // image is one byte short.
  const auto bytes = [](std::size_t n, std::uint8_t alpha) {
    std::vector<std::uint8_t> pixels(n, 90);
    for (std::size_t i = 3; i < n; i += 4) pixels[i] = alpha;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
  };
  Scene scene = scene_of(100, 100);
  scene.root.push_back(ImageNode{{bytes(15, 255), {}, {}, 2, 2}, 0, 0, 2, 2});   // short buffer
  scene.root.push_back(ImageNode{{bytes(0, 255), {}, {}, 0, 3}, 0, 0, 10, 10});  // no pixels
  scene.root.push_back(ImageNode{{bytes(16, 255), {}, {}, 2, 2}, 10, 20, 12, 22});
  scene.root.push_back(ImageNode{{bytes(16, 128), {}, {}, 2, 2}, 30, 20, 32, 22});
  const std::string pdf = export_text(scene);
  // Three 2 x 2 image objects: the two full images and the gray soft mask of the half-transparent
  // one; the opaque image gets no mask.
  EXPECT_EQ(count(pdf, "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "), 3u);
  EXPECT_EQ(count(pdf, "/SMask"), 1u);
  EXPECT_EQ(count(pdf, "/ColorSpace /DeviceGray"), 1u);
  const std::string content = page_content(pdf);
  // The image is translated to its corner, then drawn as the unit square scaled to width 2 and
  // height -2 and shifted up by 2, so its rows run top-down on the flipped page.
  EXPECT_NE(content.find("q\n1 0 0 1 10 20 cm\nq\n2 0 0 -2 0 2 cm\n/X0 Do\nQ\nQ\n"),
            std::string::npos)
      << content;
  // Only the two images that can be encoded are drawn.
  EXPECT_EQ(count(content, "Do"), 2u);
}

TEST(PdfBackend, UncolouredMarkersShareOneForm) {
  Scene scene = scene_of(100, 100);
  const DeviceMapping identity = DeviceMapping::from_keywords("linear", "linear", 1, 0, 1, 0);
  const std::vector<double> xs{10, 20, 30}, ys{5, 6, 7};
  // With this mapping, data points land at the same page coordinates, as the "1 0 0 1 20 6 cm" for
  // the point (20, 6) below shows.
  push_markers(scene, xs, ys, identity, "s", 4, {0, 128, 0, 255}, Rgba8{0, 0, 0, 255}, 1);
  push_colored_markers(scene, xs, ys, identity, "o", 4,
                       std::vector<Rgba8>{{255, 0, 0, 255}, {0, 0, 255, 128}}, std::nullopt, 0);
  const std::string pdf = export_text(scene);
  // One form object serves every marker drawn through it.
  EXPECT_EQ(count(pdf, "/Subtype /Form"), 1u);
  const std::string content = page_content(pdf);
  // X0 is placed once per point, each time inside its own save with a translation to that point.
  EXPECT_EQ(count(content, "/X0 Do"), 3u);
  EXPECT_NE(content.find("q\n1 0 0 1 20 6 cm\n/X0 Do\nQ\n"), std::string::npos);
  // Per-marker colours fill even though the node has no fill of its own.
  EXPECT_NE(content.find("1 0 0 sc"), std::string::npos);
  EXPECT_NE(content.find("0 0 1 sc"), std::string::npos);
  EXPECT_EQ(count(content, "\nf\n"), 2u);
  EXPECT_EQ(count(content, "q\n"), 5u);
}

// ---- tagging ---------------------------------------------------------------------------------

TEST(PdfBackend, TaggingWrapsThePageInOneFigure) {
  Scene scene = scene_of(100, 50);
  // Untagged, the alt text is ignored, and no tagging, language or producer entry appears.
  const std::string untagged = export_text(scene, false, "ignored");
  EXPECT_EQ(untagged.find("BDC"), std::string::npos);
  EXPECT_EQ(untagged.find("/StructTreeRoot"), std::string::npos);
  EXPECT_EQ(untagged.find("/Producer"), std::string::npos);
  EXPECT_EQ(untagged.find("/Lang"), std::string::npos);
  EXPECT_EQ(untagged.find("ignored"), std::string::npos);

  const std::string tagged = export_text(scene, true);
  // A tagged empty page still wraps its drawing in one marked-content sequence, MCID 0.
  EXPECT_EQ(page_content(tagged), "1 0 0 -1 0 50 cm\n/P <</MCID 0>> BDC\nEMC\n");
  EXPECT_NE(tagged.find("/S /Figure"), std::string::npos);
  // With no alt argument, the Figure's alternate text is "figure".
  EXPECT_NE(tagged.find("/K 0 /Alt (figure)"), std::string::npos);
  EXPECT_NE(tagged.find("/StructParents 0"), std::string::npos);
  EXPECT_NE(tagged.find("/MarkInfo << /Marked true >>"), std::string::npos);
  EXPECT_NE(tagged.find("/Lang (en)"), std::string::npos);
  EXPECT_NE(tagged.find("/Producer (tarnwick)"), std::string::npos);
  // No title is written when none is given.
  EXPECT_EQ(tagged.find("/Title"), std::string::npos);
  // The producer appears in the XMP metadata as well as in the Info dictionary.
  EXPECT_NE(tagged.find("<pdf:Producer>tarnwick</pdf:Producer>"), std::string::npos);
}

TEST(PdfBackend, ExportsAreDeterministic) {
  Scene scene = scene_of(120, 80);
  scene.root.push_back(
      TextNode{{text::shape_run({embedded(text::EmbeddedFont::DejaVuSans), 0}, "Twice", 12)},
               10,
               40,
               {0, 0, 0, 255}});
  // The same scene, title and alt text, exported twice, must match byte for byte.
  const auto first = export_scene_pdf(scene, true, "T", "A", 72);
  const auto second = export_scene_pdf(scene, true, "T", "A", 72);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);
}

}  // namespace
}  // namespace tarnwick::pdf

namespace tarnwick::pdf {
namespace {

TEST(PdfFontProgram, OutlinesLandOnTheYDownSurface) {
  const auto program = FontProgram::open(embedded(text::EmbeddedFont::DejaVuSans), 0);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->format(), OutlineFormat::TrueType);
  // A HarfBuzz font over the program's face, used only to look up the glyph for 'H' and then
  // destroyed.
  hb_font_t* font = hb_font_create(program->face());
  hb_codepoint_t h = 0;
  ASSERT_TRUE(hb_font_get_nominal_glyph(font, 'H', &h));
  hb_font_destroy(font);
  PdfPath path;
  // Size 10 with the origin at (100, 50); y grows down the page, so the glyph's top has the
  // smaller y.
  program->append_outline(path, h, 10, 100, 50);
  const auto box = path.bounds();
  ASSERT_TRUE(box);
  // An H stands on the baseline and reaches up about three quarters of the size.
  EXPECT_NEAR((*box)[3], 50, 0.01);
  EXPECT_NEAR((*box)[1], 50 - 7.29, 0.05);
  EXPECT_GT((*box)[0], 100);
  EXPECT_LT((*box)[2], 108);
}

TEST(PdfFontProgram, FacesWithoutGlyfOrCffAreDrawnAsPathsNotEmbedded) {
  // The outline tables renamed: a face HarfBuzz opens but the writer cannot embed.
  const auto source = text::embedded_font_bytes(text::EmbeddedFont::DejaVuSans);
  std::vector<std::uint8_t> bytes(source.begin(), source.end());
  // In the OpenType header, bytes 4 and 5 hold the big-endian table count; 16-byte table records
  // start at offset 12, each with its four-byte tag first.
  const std::size_t tables = (bytes[4] << 8) | bytes[5];
  for (std::size_t i = 0; i < tables; ++i) {
    std::uint8_t* tag = &bytes[12 + 16 * i];
    // Changing the first letter hides glyf and loca, so the face opens but its outline format is
    // Other.
    if (std::equal(tag, tag + 4, "glyf") || std::equal(tag, tag + 4, "loca")) tag[0] = 'x';
  }
  const SharedBytes shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  const auto program = FontProgram::open(shared, 0);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->format(), OutlineFormat::Other);
  Scene scene = scene_of(100, 40);
  scene.root.push_back(
      TextNode{{text::shape_run({shared, 0}, "No outlines", 12)}, 5, 20, {0, 0, 0, 255}});
  const std::string pdf = export_text(scene);
  // Such text is not embedded as a font: no Type0 font and no BT.
  EXPECT_EQ(pdf.find("/Type0"), std::string::npos);
  EXPECT_EQ(page_content(pdf).find("BT"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::pdf

namespace tarnwick::pdf {
namespace {

TEST(PdfBackend, AFontTheSubsetterCannotWriteIsASerializationError) {
  // Fira Math with its CFF table's bytes zeroed: HarfBuzz still opens the face (its glyph count
  // comes from maxp), but no font program can be made of it.
  const auto source = text::embedded_font_bytes(text::EmbeddedFont::FiraMath);
  std::vector<std::uint8_t> bytes(source.begin(), source.end());
  // The same header layout as in the test above: the table count at bytes 4 and 5, records from
  // offset 12.
  const std::size_t tables = (bytes[4] << 8) | bytes[5];
  for (std::size_t i = 0; i < tables; ++i) {
    const std::uint8_t* record = &bytes[12 + 16 * i];
    if (!std::equal(record, record + 4, "CFF ")) continue;
    // A record's offset and length are big-endian 32-bit fields at bytes 8 and 12.
    const std::size_t offset = record[8] << 24 | record[9] << 16 | record[10] << 8 | record[11];
    const std::size_t length = record[12] << 24 | record[13] << 16 | record[14] << 8 | record[15];
    // Zeroing the table's contents in place leaves every other table's offset valid.
    std::fill(bytes.begin() + static_cast<long>(offset),
              bytes.begin() + static_cast<long>(offset + length), 0);
  }
  const SharedBytes broken = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  ShapedRun run;
  run.glyphs.push_back({0, 0, 5, 0, 36});
  run.text = "A";
  run.font_bytes = broken;
  run.size = 12;
  Scene scene = scene_of(100, 40);
  scene.root.push_back(TextNode{{run}, 5, 20, {0, 0, 0, 255}});
  // Unlike unparsable bytes, which throw Fault, a face that opens but cannot be written gives a
  // Value error result.
  const auto pdf = export_scene_pdf(scene, false, std::nullopt, std::nullopt, 72);
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.error().kind, ErrorKind::Value);
  // rfind from position 0 checks that the message starts with the prefix.
  EXPECT_EQ(pdf.error().message.rfind("PDF serialization failed: ", 0), 0u) << pdf.error().message;
}

}  // namespace
}  // namespace tarnwick::pdf
