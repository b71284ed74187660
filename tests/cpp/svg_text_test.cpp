// The SVG writer's text branch: runs with real glyph ids from an embedded font, the font-face
// rules, the text escaping, how runs are placed, and a render of the document by rsvg-convert.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>
#include <hb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/base64.h"
#include "core/scene.h"
#include "svg/svg_writer.h"
#include "text/face.h"
#include "text/shaping.h"
#include "text/utf8.h"

namespace tarnwick::svg {
namespace {

// The whole file is read into a shared buffer. A missing file only fails an expectation and yields
// empty bytes, so the calling test still runs and reports further.
SharedBytes read_font(const char* name) {
  std::ifstream file(std::string(TARNWICK_SOURCE_DIR) + "/fonts/" + name, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << name;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// One run of ASCII text laid out with the font's nominal glyphs and advances, as the shaper
// would place them.
ShapedRun ascii_run(const SharedBytes& font, const std::string& text, float size) {
  // The blob borrows the font bytes read-only without copying. All three HarfBuzz objects are
  // destroyed before returning, so the bytes only need to outlive this function.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font->data()),
                                   static_cast<unsigned>(font->size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hb = hb_font_create(face);
  // Converts font units to the run's size. With 1000 units per em at size 12, an advance of 500
  // units becomes 6.
  const float scale = size / static_cast<float>(hb_face_get_upem(face));
  ShapedRun run;
  run.text = text;
  run.font_bytes = font;
  run.size = size;
  float x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    hb_codepoint_t glyph = 0;
    // A byte without a nominal glyph is skipped and x does not advance. Each kept glyph takes the
    // byte index as its cluster and sits on the baseline (y = 0).
    if (!hb_font_get_nominal_glyph(hb, static_cast<unsigned char>(text[i]), &glyph)) continue;
    const float advance = static_cast<float>(hb_font_get_glyph_h_advance(hb, glyph)) * scale;
    run.glyphs.push_back({x, 0, advance, static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(glyph)});
    x += advance;
  }
  hb_font_destroy(hb);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return run;
}

// The exact rule the writer must emit for the font it numbers `index`: the family name
// TarnwickFont<index> and the font's bytes as base64 data.
std::string font_face_rule(std::size_t index, const SharedBytes& font) {
  std::string rule = "@font-face{font-family:'TarnwickFont" + std::to_string(index) +
                     "';src:url(data:font/ttf;base64,";
  append_base64(rule, *font);
  return rule + ") format('truetype');}\n";
}

// Starting from "x" checks that append_base64 adds after existing text instead of replacing it.
// The cases cover zero, one and two leftover bytes, hence two, one or no padding signs, and a pair
// of bytes that encodes to '+' and '/'.
TEST(Base64, StandardAlphabetWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : cases) {
    std::string out = "x";
    append_base64(out, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    EXPECT_EQ(out, "x" + encoded);
  }
}

// The expected defs number fonts in order of first use: regular (0) from "Hi", reused by "A"; bold
// (1) from the empty run; then a copy of regular's bytes in a separate buffer (2). So an equal
// copy in another buffer gets its own rule.
TEST(SvgText, RunsBecomeTextElementsWithEmbeddedFonts) {
  const SharedBytes regular = read_font("LiberationSans-Regular.ttf");
  const SharedBytes same_face_again = std::make_shared<const std::vector<std::uint8_t>>(*regular);
  const SharedBytes bold = read_font("LiberationSans-Bold.ttf");

  Scene scene;
  scene.width = 200;
  // A fractional height checks that the viewBox keeps it as given.
  scene.height = 100.5;
  ShapedRun hi = ascii_run(regular, "Hi", 10.5f);
  // This offset shows up as the second y, 20 + 1.25 = 21.250.
  hi.glyphs[1].y = 1.25f;  // a vertical offset is added as it is (y down)
  // Alpha 128 becomes opacity 0.502 (128 / 255 to three decimals). The run at full alpha gets no
  // opacity attribute, and the default-constructed colour of the last node gives "0.000".
  scene.root.push_back(TextNode{{hi}, 10, 20, Rgba8{0x10, 0x20, 0x30, 128}});
  GroupNode group;
  group.children.push_back(TextNode{{ascii_run(regular, "A", 0.1f)}, 0, 0, Rgba8{0, 0, 0, 255}});
  scene.root.push_back(std::move(group));
  // A run without glyphs writes nothing, but its font is embedded all the same.
  ShapedRun empty = ascii_run(bold, "", 12);
  scene.root.push_back(TextNode{{empty, ascii_run(same_face_again, "B", 12)}, 1, 2, Rgba8{}});

  const std::string document = write_svg_document(scene, 72).value();
  const std::string expected_defs = "<defs><style>\n" + font_face_rule(0, regular) +
                                    font_face_rule(1, bold) + font_face_rule(2, same_face_again) +
                                    "</style></defs>\n";
  EXPECT_NE(document.find("viewBox=\"0 0 200 100.5\">\n" + expected_defs), std::string::npos);

  // The second glyph's x depends on the font's advance for 'H', so the expected x is formatted at
  // run time with the same three decimals the writer uses.
  char first_x[2][32];
  std::snprintf(first_x[0], 32, "%.3f", 10 + static_cast<double>(hi.glyphs[1].x));
  std::snprintf(first_x[1], 32, "%.3f", 1 + static_cast<double>(ascii_run(same_face_again, "B", 12).glyphs[0].x));
  // Coordinates always carry three decimals, while font sizes appear as short numbers (10.5, 0.1,
  // 12).
  const std::string body =
      std::string("<text x=\"10.000 ") + first_x[0] +
      "\" y=\"20.000 21.250\" font-family=\"'TarnwickFont0', sans-serif\" font-size=\"10.5\" "
      "fill=\"#102030\" opacity=\"0.502\" xml:space=\"preserve\">Hi</text>\n"
      "<g>\n"
      "<text x=\"0.000\" y=\"0.000\" font-family=\"'TarnwickFont0', sans-serif\" font-size=\"0.1\" "
      "fill=\"#000000\" xml:space=\"preserve\">A</text>\n"
      "</g>\n"
      "<text x=\"" + first_x[1] + "\" y=\"2.000\" font-family=\"'TarnwickFont2', sans-serif\" "
      "font-size=\"12\" fill=\"#000000\" opacity=\"0.000\" xml:space=\"preserve\">B</text>\n"
      "</svg>\n";
  // Keeps the substr below from throwing when the document is shorter than the expected tail.
  ASSERT_GE(document.size(), body.size());
  EXPECT_EQ(document.substr(document.size() - body.size()), body);
}

// The expected content turns <, > and & into entities, turns the double quote into &quot;, and
// leaves the apostrophe as is. It keeps tab, newline and carriage return but lacks \x01, \x1f and
// one of the two three-byte sequences that follow.
TEST(SvgText, ContentIsEscapedAndKeepsTheDocumentWellFormed) {
  const SharedBytes font = read_font("LiberationSans-Regular.ttf");
  // The glyphs come from "x", but the written content is taken from run.text, which is replaced
  // below.
  ShapedRun run = ascii_run(font, "x", 12);
  run.text = "a<b>&\"'\x01\x1f\t\n\r\xEF\xBF\xBF\xEF\xBF\xBD\xC3\xA9 z";
  Scene scene;
  scene.width = scene.height = 10;
  scene.root.push_back(TextNode{{run}, 0, 0, Rgba8{0, 0, 0, 255}});
  const std::string document = write_svg_document(scene, 72).value();
  EXPECT_NE(document.find(">a&lt;b&gt;&amp;&quot;'\t\n\r\xEF\xBF\xBD\xC3\xA9 z</text>\n"),
            std::string::npos);
}

// A run with hand-placed glyphs, {cluster, x, y, advance} each; the writer never looks at glyph
// ids.
// Each glyph is the face's own glyph for the character at its cluster, unless `substituted`.
ShapedRun placed_run(const SharedBytes& font, std::string text,
                     std::vector<std::array<float, 4>> glyphs, bool substituted = false) {
  // Every glyph is placed by hand from {cluster, x, y, advance}; the size is always 12.
  ShapedRun run;
  run.text = std::move(text);
  run.font_bytes = font;
  run.size = 12;
  const std::shared_ptr<const text::Face> face = text::pinned_face(FaceRef{font, 0});
  for (const auto& [cluster, x, y, advance] : glyphs) {
    std::size_t at = static_cast<std::size_t>(cluster);
    hb_codepoint_t glyph = 0;
    // next_char reads the character starting at byte offset `cluster`. The lookup's result is
    // ignored, so a character the face lacks leaves glyph 0.
    hb_font_get_nominal_glyph(face->font(), text::next_char(run.text, at), &glyph);
    // Shifting the id by one makes the glyph differ from the character's own, as joined or
    // substituted forms do.
    if (substituted) glyph += 1;
    run.glyphs.push_back({x, y, advance, static_cast<std::uint32_t>(cluster),
                          static_cast<std::uint16_t>(glyph)});
  }
  return run;
}

// Runs whose glyph i draws character i keep a position per glyph; every other run is placed by
// its start and its width, and is held in our left-to-right glyph order when it has
// right-to-left characters, because a reader shapes it again.
TEST(SvgText, RunPositionsFollowHowGlyphsMapToCharacters) {
  // Attributes shared by every expected element. The held variant adds a left-to-right direction
  // with bidi-override.
  const std::string per_glyph_tail =
      " font-family=\"'TarnwickFont0', sans-serif\" font-size=\"12\" fill=\"#000000\" "
      "xml:space=\"preserve\">";
  const std::string held_ltr_tail =
      " font-family=\"'TarnwickFont0', sans-serif\" font-size=\"12\" fill=\"#000000\" "
      "direction=\"ltr\" unicode-bidi=\"bidi-override\" xml:space=\"preserve\">";
  // Used as an advance in the "width not finite" case, which must leave out textLength.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::array<float, 4>> glyphs;
    std::string start_tag;  // of the element, for a node at (10, 20)
    bool substituted = false;  // glyphs other than the characters' own (joined forms)
  };
  // Worked examples: "one glyph per character" puts glyphs at 10 + 0 and 10 + 6.5. In "multi-byte
  // characters", clusters 0, 1, 3, 4 are byte offsets, with é taking two bytes, and the third y is
  // 20 − 1 = 19. The ligature's advances sum to 6 + 12 + 6 + 6.5 = 30.5. "Run placed after
  // another" starts at 10 + 40.25 = 50.25.
  const std::vector<Case> cases = {
      {"one glyph per character", "ab", {{0, 0, 0, 6.5f}, {1, 6.5f, 0, 7.25f}},
       "<text x=\"10.000 16.500\" y=\"20.000 20.000\"" + per_glyph_tail},
      {"multi-byte characters", "a\u00e9 b", {{0, 0, 0, 5}, {1, 5, 0, 5}, {3, 10, -1, 2.5f}, {4, 12.5f, 0, 5}},
       "<text x=\"10.000 15.000 20.000 22.500\" y=\"20.000 20.000 19.000 20.000\"" + per_glyph_tail},
      {"right-to-left letters, one glyph each", "\u05e9\u05dc", {{0, 0, 0, 8}, {2, 8, 0, 7}},
       "<text x=\"10.000 18.000\" y=\"20.000 20.000\"" + per_glyph_tail},
      {"one glyph per character, substituted", "ab", {{0, 0, 0, 6.5f}, {1, 6.5f, 0, 7.25f}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"13.750\"" + per_glyph_tail, true},
      {"right-to-left joined forms, one glyph each", "\u0628\u064a\u062a",
       {{0, 0, 0, 5}, {2, 5, 0, 4}, {4, 9, 0, 6}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"15.000\"" + held_ltr_tail, true},
      {"ligature", "office", {{0, 0, 0, 6}, {1, 6, 0, 12}, {4, 18, 0, 6}, {5, 24, 0, 6.5f}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"30.500\"" + per_glyph_tail},
      {"base and mark composed", "e\u0301", {{0, 0, 0, 6.25f}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"6.250\"" + per_glyph_tail},
      {"mark merged into its base's cluster", "e\u0301", {{0, 0, 0, 6.25f}, {0, 0.5f, -3, 0}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"6.250\"" + per_glyph_tail},
      {"character decomposed", "a", {{0, 0, 0, 3}, {0, 3, 0, 3}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"6.000\"" + per_glyph_tail},
      {"glyphs reordered", "ab", {{1, 0, 0, 3}, {0, 3, 0, 4}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"7.000\"" + per_glyph_tail},
      {"run placed after another", "fi", {{0, 40.25f, 0, 6}},
       "<text x=\"50.250\" y=\"20.000\" textLength=\"6.000\"" + per_glyph_tail},
      {"no width", "\u0301", {{0, 0, -2, 0}, {0, 0, -4, 0}},
       "<text x=\"10.000\" y=\"20.000\"" + per_glyph_tail},
      {"width not finite", "ab", {{1, 0, 0, nan}, {0, 3, 0, 4}},
       "<text x=\"10.000\" y=\"20.000\"" + per_glyph_tail},
      {"right-to-left mark merged", "\u05e9\u05b8", {{0, 0, 0, 8}, {0, 1, 2, 0}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"8.000\"" + held_ltr_tail},
      {"right-to-left ligature", "\u0644\u0627", {{0, 0, 0, 9}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"9.000\"" + held_ltr_tail},
      {"right-to-left mark beside a ligature", "fi\u200f", {{0, 0, 0, 6}, {2, 6, 0, 0}},
       "<text x=\"10.000\" y=\"20.000\" textLength=\"6.000\"" + held_ltr_tail},
  };
  const SharedBytes font = read_font("LiberationSans-Regular.ttf");
  for (const Case& c : cases) {
    Scene scene;
    scene.width = scene.height = 100;
    scene.root.push_back(TextNode{{placed_run(font, c.text, c.glyphs, c.substituted)}, 10, 20, Rgba8{0, 0, 0, 255}});
    const std::string document = write_svg_document(scene, 72).value();
    // Comparing everything from the first text tag to the end also checks that only the closing
    // svg tag follows the element.
    const std::size_t start = document.find("<text");
    ASSERT_NE(start, std::string::npos) << c.what;
    // The content is the run's whole text either way.
    EXPECT_EQ(document.substr(start), c.start_tag + c.text + "</text>\n</svg>\n") << c.what;
  }
}

// Renders the document with rsvg-convert and returns the ARGB32 pixels (empty when it fails).
std::vector<std::uint32_t> render_with_rsvg(const std::string& document, int* width, int* height) {
  // The directory is named after the process id, so concurrent test processes do not share files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarnwick_svg_text_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto svg_path = dir / "text.svg";
  const auto png_path = dir / "text.png";
  std::ofstream(svg_path, std::ios::binary) << document;
  const std::string command =
      "rsvg-convert " + svg_path.string() + " -o " + png_path.string() + " 2>/dev/null";
  std::vector<std::uint32_t> pixels;
  // A nonzero exit from the shell command, with its stderr discarded, leaves `pixels` empty; width
  // and height are set only on a successful load.
  if (std::system(command.c_str()) == 0) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png_path.c_str());
    // A failed PNG load still returns a surface, with an error status, so it is destroyed below
    // either way.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      *width = cairo_image_surface_get_width(surface);
      *height = cairo_image_surface_get_height(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      // Rows are copied one at a time because the stride may be wider than width × 4 bytes.
      for (int y = 0; y < *height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        pixels.insert(pixels.end(), row, row + *width);
      }
    }
    cairo_surface_destroy(surface);
  }
  // The directory is removed on success and on failure alike.
  std::filesystem::remove_all(dir);
  return pixels;
}

TEST(SvgText, RsvgDrawsTheEmbeddedFontWhereTheRunIs) {
  // Without rsvg-convert on the PATH the test is skipped rather than failed.
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no rsvg-convert";
  const SharedBytes font = read_font("LiberationSans-Bold.ttf");
  ShapedRun run = ascii_run(font, "HH", 40);
  // The control character is added after the glyphs were built, so the two H glyphs stay as
  // placed.
  run.text = "HH\x02";  // a control character must not break the document
  Scene scene;
  scene.width = 200;
  scene.height = 100;
  scene.root.push_back(TextNode{{run}, 100, 60, Rgba8{0, 0, 0, 255}});
  int width = 0, height = 0;
  const auto pixels = render_with_rsvg(write_svg_document(scene, 72).value(), &width, &height);
  ASSERT_FALSE(pixels.empty()) << "rsvg-convert refused the document";
  // Ink (opaque pixels) lies right of x = 100 pt and above the baseline y = 60 pt, within the
  // cap height of 40 pt Liberation Sans (about 29 pt); nothing is drawn left of the origin.
  const double px = width / 200.0;
  int ink_inside = 0, ink_outside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels with alpha below 128 are not counted as ink at all.
      if ((pixels[std::size_t(y) * width + x] >> 24) < 128) continue;
      // The box allows one point of slack left of the origin and below the baseline, 60 points of
      // width for the two glyphs, and a top at 28 pt, above the cap height.
      const bool inside = x >= 99 * px && x <= 160 * px && y >= 28 * px && y <= 61 * px;
      (inside ? ink_inside : ink_outside) += 1;
    }
  }
  // More than 200 ink pixels must fall inside the box, and none outside it.
  EXPECT_GT(ink_inside, 200);
  EXPECT_EQ(ink_outside, 0);
}

}  // namespace
}  // namespace tarnwick::svg
