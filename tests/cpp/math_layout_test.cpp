// Laying math out: inter-atom spacing, scripts, the fallback constants of a face without a MATH
// table, the constructs' geometry, unknown commands and the nesting limit.
#include <gtest/gtest.h>

#include <cmath>

#include "math/glyph_boxes.h"
#include "math/list_parser.h"
#include "math_fixture.h"

namespace tarnwick::math {
namespace {

using fixture::Fonts;
using fixture::layout;

constexpr float kSize = 10;

// A label of math only.
std::string in_dollars(std::string_view math) {
  std::string label = "$";
  label.append(math).append("$");
  return label;
}

float width_of(const Fonts& fonts, std::string_view math) {
  return layout(fonts, in_dollars(math)).width;
}

// Widths without glue: the atoms laid side by side.
float glyph_widths(const Fonts& fonts, std::string_view math) {
  float w = 0;
  const auto parsed = fixture::parse(fonts, math);
  for (const auto& atom : parsed->atoms) w += atom.box.width;
  return w;
}

TEST(Spacing, BinaryAndRelationGlueFollowTheTable) {
  const Fonts fonts;
  const float medium = kSize * 4 / 18, thick = kSize * 5 / 18, thin = kSize * 3 / 18;
  struct Case {
    std::string math;
    float glue;
  };
  const std::vector<Case> cases = {
      {"a+b", 2 * medium},
      {"+a", 0},            // first: Ord
      {"a+", 0},            // last: Ord
      {"a+=b", thick * 2},  // before a Rel: Ord
      {"a=b", 2 * thick},
      {"a,b", thin},
      {"(a)", 0},
      {"\\sin x", thin},
      {"a\\ldots b", thin},  // Ord-Punct: none; Punct-Ord: thin
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(width_of(fonts, c.math) - glyph_widths(fonts, c.math), c.glue, 1e-4) << c.math;
  }
  // The same entries are negative: no glue in a script (at 0.7 of the size without MATH data).
  const Fonts fallback{false, false, false, &fixture::fira_without_math()};
  EXPECT_NEAR(width_of(fallback, "x^{a+b}") - width_of(fallback, "x^{ab}"),
              fixture::parse(fallback, "+", 7)->atoms[0].box.width, 1e-4);
}

TEST(Spacing, ExplicitSpacesAreNotNeighbours) {
  const Fonts fonts;
  const float medium = kSize * 4 / 18;
  // a\,+b: + stays Bin; the space gets no glue, and + starts afresh, so only the glue after +
  // remains.
  EXPECT_NEAR(width_of(fonts, "a\\,+b") - glyph_widths(fonts, "a\\,+b"), medium, 1e-4);
  EXPECT_NEAR(width_of(fonts, "a\\!b") - glyph_widths(fonts, "ab"), -0.16667f * kSize, 1e-4);
  EXPECT_NEAR(width_of(fonts, "\\ "), 0.25f * kSize, 1e-6);
  EXPECT_NEAR(width_of(fonts, "\\quad\\qquad"), 3 * kSize, 1e-5);
}

TEST(Scripts, OrderOfScriptsDoesNotMatter) {
  const Fonts stix{true};
  const MathBox a = layout(stix, "$x_i^2$"), b = layout(stix, "$x^2_i$");
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.ascent, b.ascent);
  EXPECT_EQ(a.depth, b.depth);
  ASSERT_EQ(a.items.size(), b.items.size());
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    EXPECT_EQ(fixture::run_at(a, i).dx, fixture::run_at(b, i).dx);
    EXPECT_EQ(fixture::run_at(a, i).dy, fixture::run_at(b, i).dy);
  }
}

TEST(Scripts, ASecondSuperscriptGoesOnTheScriptedAtom) {
  const Fonts fonts;
  const MathBox box = layout(fonts, "$x^a^b$");
  ASSERT_EQ(box.items.size(), 3u);
  EXPECT_LT(fixture::run_at(box, 2).dx, box.width);
  EXPECT_GT(fixture::run_at(box, 2).dx, fixture::run_at(box, 1).dx);  // after x^a
  EXPECT_LT(fixture::run_at(box, 2).dy, 0);
}

TEST(Scripts, LevelsStopAtTwoAndSizesAtFourPoints) {
  const Fonts fonts{false, false, false, &fixture::fira_without_math()};
  const MathBox box = layout(fonts, "$x^{y^{z^w}}$");
  ASSERT_EQ(box.items.size(), 4u);
  EXPECT_FLOAT_EQ(fixture::run_at(box, 0).run.size, 10);
  EXPECT_FLOAT_EQ(fixture::run_at(box, 1).run.size, 7);
  EXPECT_FLOAT_EQ(fixture::run_at(box, 2).run.size, 5);
  EXPECT_FLOAT_EQ(fixture::run_at(box, 3).run.size, 5);
  const MathBox tiny = layout(fonts, "$x^{y^z}$", 5);
  EXPECT_FLOAT_EQ(fixture::run_at(tiny, 1).run.size, 4);
  EXPECT_FLOAT_EQ(fixture::run_at(tiny, 2).run.size, 4);
}

TEST(Scripts, WithoutMathTableTheSuperscriptRisesByTheFallbackShift) {
  const Fonts fonts{false, false, false, &fixture::fira_without_math()};
  const MathBox box = layout(fonts, "$x^2$");
  ASSERT_EQ(box.items.size(), 2u);
  EXPECT_LE(fixture::run_at(box, 1).dy, -4.5f);
}

TEST(Scripts, EmptyScriptAddsItalicCorrectionAndSpaceAfterScript) {
  const Fonts fonts{false, false, false, &fixture::fira_without_math()};
  const MathBox x = layout(fonts, "$x$");
  const MathBox scripted = layout(fonts, "$x^$");
  EXPECT_EQ(scripted.items.size(), 1u);
  EXPECT_NEAR(scripted.width, x.width + x.italic + 0.04f * kSize, 1e-5);
  EXPECT_GT(x.italic, 0);  // the italic body face leans past its advance
}

TEST(Scripts, LimitsFollowDisplayModeAndLimitsWords) {
  const Fonts fonts;
  // Limits are centred on the box; side scripts end it.
  const auto limits_below = [&](std::string_view math) {
    const MathBox box = layout(fonts, in_dollars(math));
    const auto& sub = fixture::run_at(box, box.items.size() - 1);
    return std::abs(sub.dx + sub.run.glyphs[0].advance / 2 - box.width / 2) < 1e-3f;
  };
  EXPECT_FALSE(limits_below("\\sum_i"));
  EXPECT_TRUE(limits_below("\\displaystyle\\sum_i"));
  EXPECT_FALSE(limits_below("\\displaystyle\\sum\\nolimits_i"));
  EXPECT_TRUE(limits_below("\\int\\limits_i"));
  EXPECT_FALSE(limits_below("\\displaystyle\\int_i"));
  EXPECT_TRUE(limits_below("\\displaystyle\\sin_n"));
  EXPECT_FALSE(limits_below("\\displaystyle\\sin\\nolimits_n"));
}

TEST(Fraction, FallbackGeometryWithoutMathTable) {
  const Fonts fonts{false, false, false, &fixture::fira_without_math()};
  const MathBox box = layout(fonts, "$\\frac{a}{b}$");
  ASSERT_EQ(box.items.size(), 3u);
  const auto numerator_depth = fixture::parse(fonts, "a", 7)->atoms[0].box.depth;
  EXPECT_NEAR(-fixture::run_at(box, 0).dy, std::max(4.0f, 0.4f + 0.2f + numerator_depth + 2.5f),
              1e-5);
  const auto& rule = std::get<FilledPathItem>(box.items[2]).path;
  ASSERT_EQ(rule.size(), 5u);
  EXPECT_NEAR(rule[0].points[0].x, 0.3, 1e-6);
  EXPECT_NEAR(rule[0].points[0].y, -2.7, 1e-6);
  EXPECT_NEAR(rule[2].points[0].x, box.width - 0.3, 1e-5);
  EXPECT_NEAR(rule[2].points[0].y, -2.3, 1e-6);
  // \dfrac and \tfrac are \frac, also in display mode.
  for (const char* other : {"$\\dfrac{a}{b}$", "$\\tfrac{a}{b}$", "$\\displaystyle\\frac{a}{b}$"}) {
    const MathBox same = layout(fonts, other);
    EXPECT_EQ(same.width, box.width);
    EXPECT_EQ(same.ascent, box.ascent);
    EXPECT_EQ(same.depth, box.depth);
  }
}

TEST(Fraction, PartsStepDownOneLevelAndNeverBelowFourPoints) {
  const Fonts fonts{false, false, false, &fixture::fira_without_math()};
  // At script level 2 the parts keep the current size.
  const MathBox deep = layout(fonts, "$x^{y^{\\frac{a}{b}}}$");
  EXPECT_FLOAT_EQ(fixture::run_at(deep, 2).run.size, 5);
  EXPECT_FLOAT_EQ(fixture::run_at(deep, 3).run.size, 5);
  // Below four points they grow to four.
  const MathBox tiny = layout(fonts, "$\\frac{a}{b}$", 3);
  EXPECT_FLOAT_EQ(fixture::run_at(tiny, 0).run.size, 4);
  // A root degree is set one level below script level 1 at least: 0.5 / 0.7 of the size.
  const MathBox root = layout(fonts, "$\\sqrt[3]{x}$");
  const auto& degree = fixture::run_at(root, root.items.size() - 1);
  EXPECT_EQ(degree.run.text, "3");
  EXPECT_FLOAT_EQ(degree.run.size, 10 * (0.5f / 0.7f));
}

TEST(Fraction, BinomialHasParenthesesAndNoRule) {
  const Fonts fonts;
  const MathBox box = layout(fonts, "$\\binom{n}{k}$");
  // The two parentheses (variants grown to the stack) around n and k, and no rule.
  ASSERT_EQ(box.items.size(), 4u);
  EXPECT_EQ(fixture::text_of(box), "nk");
  EXPECT_TRUE(std::holds_alternative<FilledPathItem>(box.items[0]));
  EXPECT_TRUE(std::holds_alternative<FilledPathItem>(box.items[3]));
  EXPECT_EQ(fixture::count_of<FilledPathItem>(box), 2u);
}

TEST(Radical, DegreeDoesNotRaiseTheAscent) {
  const Fonts fonts;
  const MathBox plain = layout(fonts, "$\\sqrt{x}$");
  const MathBox tall = layout(fonts, "$\\sqrt[\\frac{a^{b^c}}{d}]{x}$");
  EXPECT_EQ(plain.ascent, tall.ascent);
  EXPECT_GT(tall.width, plain.width);
  // Without a closing bracket the bracket itself is the radicand.
  const MathBox unclosed = layout(fonts, "$\\sqrt[3x$");
  EXPECT_EQ(fixture::text_of(unclosed), "[3x");
}

TEST(Delimiters, FullStopAddsNothingAndUnknownNamesAreNotReported) {
  const Fonts fonts;
  const MathBox x = layout(fonts, "$x$");
  const MathBox dotted = layout(fonts, "$\\left.x\\right.$");
  EXPECT_EQ(dotted.width, x.width);
  const auto parsed = fixture::parse(fonts, "\\left\\foo x\\right\\bar");
  EXPECT_TRUE(parsed->context->unknown_names.empty());
  // A \right on its own draws nothing and consumes its delimiter.
  EXPECT_EQ(fixture::text_of(layout(fonts, "$a\\right)b$")), "ab");
}

TEST(Delimiters, TallContentUsesALargerVariantUpToTheLargest) {
  const Fonts fonts;
  const MathBox small = layout(fonts, "$\\left(x\\right)$");
  const MathBox tall = layout(fonts, "$\\left(\\frac{\\frac{a}{b}}{\\frac{c}{d}}\\right)$");
  const MathBox huge = layout(
      fonts, "$\\left(\\begin{matrix}a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a"
             "\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\\\a\\end{matrix}\\right)$");
  EXPECT_TRUE(std::holds_alternative<GlyphRunItem>(small.items[0]));  // the glyph itself
  EXPECT_TRUE(std::holds_alternative<FilledPathItem>(tall.items[0]));  // a variant's outline
  // Beyond the largest variant the parenthesis stops growing.
  const auto bounds_height = [](const Path& path) {
    double lo = 1e9, hi = -1e9;
    for (const auto& e : path) {
      for (int i = 0; i < e.point_count(); ++i) lo = std::min(lo, e.points[i].y), hi = std::max(hi, e.points[i].y);
    }
    return hi - lo;
  };
  const double paren = bounds_height(std::get<FilledPathItem>(huge.items[0]).path);
  EXPECT_LT(paren, huge.ascent + huge.depth);
  EXPECT_GT(paren, bounds_height(std::get<FilledPathItem>(tall.items[0]).path));
}

TEST(Environments, RowsCellsAndDelimiters) {
  const Fonts fonts;
  const MathBox matrix = layout(fonts, "$\\begin{matrix}a&b\\\\a\\end{matrix}$");
  EXPECT_EQ(fixture::text_of(matrix), "aba");
  // The second a is in the second row, first column: below the first, at its x.
  EXPECT_EQ(fixture::run_at(matrix, 2).dx, fixture::run_at(matrix, 0).dx);
  EXPECT_GT(fixture::run_at(matrix, 2).dy, fixture::run_at(matrix, 0).dy);
  EXPECT_EQ(fixture::text_of(layout(fonts, "$\\begin{pmatrix}a\\end{pmatrix}$")), "(a)");
  EXPECT_EQ(fixture::text_of(layout(fonts, "$\\begin{unknown}a&b\\end{unknown}$")), "ab");
  const MathBox cases = layout(fonts, "$\\begin{cases}a&x\\\\bbbb&y\\end{cases}$");
  ASSERT_EQ(cases.items.size(), 8u);  // the brace (a variant's outline), then the cells
  EXPECT_EQ(fixture::text_of(cases), "axbbbby");
  EXPECT_EQ(fixture::run_at(cases, 1).dx, fixture::run_at(cases, 3).dx);  // left-aligned
  const MathBox empty = layout(fonts, "$\\begin{bmatrix}\\end{bmatrix}$");
  EXPECT_EQ(fixture::text_of(empty), "[]");
  // An inner environment's separators do not split the outer one.
  const MathBox nested = layout(
      fonts, "$\\begin{matrix}\\begin{matrix}1&2\\\\3&4\\end{matrix}&x\\end{matrix}$");
  EXPECT_EQ(fixture::text_of(nested), "1234x");
  EXPECT_EQ(fixture::run_at(nested, 4).dy, 0);  // x on the outer row's baseline...
  EXPECT_LT(fixture::run_at(nested, 0).dy, 0);  // ...the inner rows around it
  EXPECT_GT(fixture::run_at(nested, 2).dy, 0);
}

TEST(Accents, GeometryFollowsTheBase) {
  const Fonts fonts;
  const MathBox x = layout(fonts, "$x$");
  const MathBox hat = layout(fonts, "$\\hat{x}$");
  EXPECT_EQ(hat.width, x.width);
  EXPECT_EQ(hat.depth, x.depth);
  EXPECT_NEAR(hat.ascent, x.ascent + 0.21f * kSize, 1e-5);
  const auto& stroke = std::get<StrokedPathItem>(hat.items[1]);
  EXPECT_FLOAT_EQ(stroke.width, 0.7f);  // at least 0.7 points
  const double aw = stroke.path[2].points[0].x - stroke.path[0].points[0].x;
  EXPECT_NEAR(aw, std::min(std::max(0.9f * x.width, 3.0f), 6.6f), 1e-5);
  // Dots are squares of half side 1.1 × the stroke width.
  const MathBox ddot = layout(fonts, "$\\ddot{x}$");
  ASSERT_EQ(fixture::count_of<FilledPathItem>(ddot), 2u);
  const auto& square = std::get<FilledPathItem>(ddot.items[1]).path;
  EXPECT_NEAR(square[1].points[0].x - square[0].points[0].x, 2 * 0.77, 1e-5);
  EXPECT_LT(square[0].points[0].x, std::get<FilledPathItem>(ddot.items[2]).path[0].points[0].x);
  // Wide accents span the base; \vec is always wide (shaft and head).
  const MathBox wide = layout(fonts, "$\\widehat{xyz}$");
  const auto& span = std::get<StrokedPathItem>(wide.items[3]).path;
  EXPECT_NEAR(span[2].points[0].x - span[0].points[0].x, wide.width, 1e-5);
  EXPECT_EQ(fixture::count_of<StrokedPathItem>(layout(fonts, "$\\vec{x}$")), 2u);
  // An empty base still gets its accent.
  const MathBox bare = layout(fonts, "$\\bar{}$");
  EXPECT_EQ(bare.width, 0);
  EXPECT_EQ(fixture::count_of<StrokedPathItem>(bare), 1u);
}

TEST(Colours, InnermostColourWinsAndBoxesGoUnderneath) {
  const Fonts fonts;
  const MathBox box = layout(fonts, "$\\textcolor{#00c}{a\\textcolor{#c00}{b}}c$");
  EXPECT_EQ(fixture::run_at(box, 0).color, (Rgba8{0, 0, 204, 255}));
  EXPECT_EQ(fixture::run_at(box, 1).color, (Rgba8{204, 0, 0, 255}));
  EXPECT_EQ(fixture::run_at(box, 2).color, std::nullopt);
  EXPECT_EQ(fixture::run_at(layout(fonts, "$\\textcolor{red}{x}$"), 0).color, std::nullopt);
  const MathBox plain = layout(fonts, "$x$");
  const MathBox boxed = layout(fonts, "$\\colorbox{#ff0}{x}$");
  EXPECT_EQ(boxed.width, plain.width);
  EXPECT_EQ(boxed.ascent, plain.ascent);
  const auto& rect = std::get<FilledPathItem>(boxed.items[0]);
  EXPECT_EQ(rect.color, (Rgba8{255, 255, 0, 255}));
  EXPECT_NEAR(rect.path[0].points[0].x, -1.0, 1e-6);
  EXPECT_NEAR(rect.path[0].points[0].y, -plain.ascent - 1.0, 1e-5);
  EXPECT_NEAR(rect.path[2].points[0].x, plain.width + 1.0, 1e-5);
  EXPECT_EQ(fixture::run_at(boxed, 1).color, std::nullopt);
}

TEST(Commands, UnknownWordsAreReportedAndDrawnAsLetters) {
  const Fonts fonts;
  const auto parsed = fixture::parse(fonts, "\\sfrac{1}{2}\\{\\");
  EXPECT_EQ(parsed->context->unknown_names, (std::vector<std::string>{"sfrac", "{", ""}));
  std::string drawn;
  for (auto& atom : parsed->atoms) drawn += fixture::text_of(atom.box);
  EXPECT_EQ(drawn, "sfrac12{");
  EXPECT_EQ(fixture::text_of(layout(fonts, "$\\operatorname{arg\\,max}$")), "arg\\,max");
  EXPECT_EQ(fixture::text_of(layout(fonts, "$\\text{a \\alpha}$")), "a \\alpha");
  EXPECT_EQ(fixture::parse(fonts, "\\ldots")->atoms[0].atom_class, AtomClass::Punct);
  EXPECT_EQ(fixture::parse(fonts, "\\dots")->atoms[0].atom_class, AtomClass::Inner);
}

TEST(Glyphs, FontSetsChooseTheFaces) {
  const auto face_of = [](const MathBox& box) { return fixture::run_at(box, 0).run.font_bytes; };
  using text::EmbeddedFont;
  const Fonts sans, sans_bold{false, true}, stix{true};
  const auto& italic = fixture::embedded(EmbeddedFont::LiberationSansItalic).bytes;
  const auto& regular = fixture::embedded(EmbeddedFont::LiberationSansRegular).bytes;
  EXPECT_EQ(face_of(layout(sans, "$x$")), italic);
  EXPECT_EQ(face_of(layout(sans, "$\\Gamma$")), regular);
  EXPECT_EQ(face_of(layout(sans, "$\\vartheta$")), regular);
  EXPECT_EQ(face_of(layout(sans, "$2$")), regular);
  EXPECT_EQ(face_of(layout(sans_bold, "$x$")),
            fixture::embedded(EmbeddedFont::LiberationSansBoldItalic).bytes);
  EXPECT_EQ(face_of(layout(sans_bold, "$2$")), fixture::embedded(EmbeddedFont::LiberationSansBold).bytes);
  EXPECT_EQ(face_of(layout(sans, "$\\mathbf{2}$")), fixture::embedded(EmbeddedFont::LiberationSansBold).bytes);
  EXPECT_EQ(face_of(layout(sans, "$\\mathbb{A}$")), fixture::embedded(EmbeddedFont::FiraMath).bytes);
  // Fira Math has no script letters: they come from STIX Two Math.
  EXPECT_EQ(face_of(layout(sans, "$\\mathcal{B}$")),
            fixture::embedded(EmbeddedFont::StixTwoMath).bytes);
  EXPECT_EQ(face_of(layout(sans, "$\\mathcal{2}$")), fixture::embedded(EmbeddedFont::DejaVuSans).bytes);
  EXPECT_EQ(face_of(layout(sans, "$\\sum$")), fixture::embedded(EmbeddedFont::FiraMath).bytes);
  EXPECT_EQ(face_of(layout(Fonts{false, false, true}, "$\\mathrm{x}$")), italic);
  EXPECT_EQ(face_of(layout(stix, "$x$")), fixture::embedded(EmbeddedFont::StixTwoMath).bytes);
  EXPECT_EQ(fixture::text_of(layout(stix, "$h a \\alpha \\Gamma$")), "\u210E\U0001D44E\U0001D6FC\u0393");
  EXPECT_EQ(fixture::text_of(layout(stix, "$\\mathbf{7}$")), "\U0001D7D5");
  // No face has U+0378: the math face's glyph 0, marked as drawn from the math face.
  const MathBox missing = layout(stix, "$\u0378$");
  EXPECT_EQ(fixture::run_at(missing, 0).run.glyphs[0].glyph_id, 0);
  EXPECT_TRUE(missing.first.from_math_face);
}

TEST(Glyphs, FallbackMathFaceCarriesNoCutInInformation) {
  // U+2A3F (amalgamation) is in STIX Two Math but not in Fira Math.
  const Fonts sans;
  const MathBox box = layout(sans, "$\\amalg$");
  EXPECT_EQ(fixture::run_at(box, 0).run.font_bytes,
            fixture::embedded(text::EmbeddedFont::StixTwoMath).bytes);
  EXPECT_FALSE(box.first.from_math_face);
}

TEST(Label, SegmentsJoinWithoutSpaceAndEmptyTextIsOneEmptyRun) {
  const Fonts fonts;
  const MathBox a = layout(fonts, "a"), b = layout(fonts, "$b$"), c = layout(fonts, "c");
  const MathBox joined = layout(fonts, "a$b$c");
  EXPECT_NEAR(joined.width, a.width + b.width + c.width, 1e-5);
  EXPECT_EQ(joined.ascent, std::max({a.ascent, b.ascent, c.ascent}));
  EXPECT_EQ(layout(fonts, "$$").items.size(), 0u);
  EXPECT_EQ(layout(fonts, "$$").width, 0);
  const MathBox empty = layout(fonts, "");
  ASSERT_EQ(empty.items.size(), 1u);
  EXPECT_TRUE(fixture::run_at(empty, 0).run.glyphs.empty());
  EXPECT_GT(empty.ascent, 0);
  EXPECT_EQ(fixture::text_of(layout(fonts, "E = mc^2 \\alpha")), "E = mc^2 \\alpha");
}

TEST(Nesting, DeepSourcesLayOutFlatPastTheLimit) {
  const Fonts fonts;
  const std::string braces(100000, '{');
  const MathBox box = layout(fonts, in_dollars(braces));
  // Every brace past the limit is drawn as a brace.
  EXPECT_EQ(box.items.size(), braces.size() - kMaxNesting);
  std::string scripts;
  for (int i = 0; i < 100000; ++i) scripts += "x^";
  EXPECT_GT(layout(fonts, in_dollars(scripts)).items.size(), 0u);
  std::string fractions;
  for (int i = 0; i < 10000; ++i) fractions += "\\frac{";
  EXPECT_GT(layout(fonts, in_dollars(fractions)).width, 0);
  // Below the limit nothing is flattened.
  const std::string shallow = std::string(kMaxNesting - 1, '{') + "x" + std::string(kMaxNesting - 1, '}');
  EXPECT_EQ(fixture::text_of(layout(fonts, in_dollars(shallow))), "x");
}

TEST(Nesting, GroupsNeverReachPastTheirRange) {
  const Fonts fonts;
  // The numerator's unmatched brace stops at the end of the fraction's argument range: nothing is
  // drawn twice.
  EXPECT_EQ(fixture::text_of(layout(fonts, "$\\frac{{a}{b}c$")), "abc");
  EXPECT_EQ(fixture::text_of(layout(fonts, "${x^{a}b$")), "xab");
  // The \left body ends at its \right: the brace inside it does not swallow what follows.
  EXPECT_EQ(fixture::text_of(layout(fonts, "$\\left({x\\right)y}$")), "(x)y}");
}

}  // namespace
}  // namespace tarnwick::math

namespace tarnwick::math {
namespace {

// Labels made of random pieces of the syntax: whatever they spell, layout finishes with finite,
// non-negative extents.
TEST(RandomLabels, AnySoupOfTokensLaysOut) {
  const std::vector<std::string> tokens = {
      "{", "}", "^", "_", "$", "\\", "&", "\\\\", "[", "]", " ", "x", "2", "+", "=", "(", ")",
      "\\frac", "\\binom", "\\sqrt", "\\left", "\\right", "\\begin{pmatrix}", "\\end{pmatrix}",
      "\\begin{cases}", "\\end", "\\begin", "\\hat", "\\vec", "\\ddot", "\\textcolor{#f00}",
      "\\colorbox", "\\text", "\\operatorname", "\\mathbb", "\\mathcal", "\\sum", "\\int",
      "\\limits", "\\nolimits", "\\displaystyle", "\\alpha", "\\,", "\\!", "\\foo", "\\{", ".",
      "|", "\\langle", "\u00e9", "\U0001D465"};
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (const bool stix : {false, true}) {
    const Fonts fonts{stix};
    for (int n = 0; n < 400; ++n) {
      std::string label = "$";
      const int length = 1 + next() % 40;
      for (int i = 0; i < length; ++i) label += tokens[next() % tokens.size()];
      const MathBox box = layout(fonts, label);
      ASSERT_TRUE(std::isfinite(box.width) && std::isfinite(box.ascent) && std::isfinite(box.depth))
          << label;
      EXPECT_GE(box.ascent, 0) << label;
      EXPECT_GE(box.depth, 0) << label;
    }
  }
}

}  // namespace
}  // namespace tarnwick::math
