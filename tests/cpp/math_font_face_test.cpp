// The math typesetter's view of a face: MATH presence, cut-in kerns at interval boundaries,
// vertical variants, and glyph metrics.
#include <gtest/gtest.h>

#include <hb-ot.h>

#include <cmath>
#include <string_view>
#include <variant>

#include "math/font_face.h"
#include "math/glyph_boxes.h"
#include "math_fixture.h"
#include "math/math_constants.h"
#include "text/face.h"

namespace tarnwick::math {
namespace {

using text::EmbeddedFont;

// Unwraps FontFace::open's result directly, so every face passed here must parse; the tests only
// give it embedded fonts or rebuilt copies of them.
FontFace open(const FaceRef& face) { return *FontFace::open(face); }

TEST(FontFace, MathConstantsPresenceFollowsTheTable) {
  EXPECT_TRUE(open(fixture::embedded(EmbeddedFont::FiraMath)).math_constants());
  EXPECT_TRUE(open(fixture::embedded(EmbeddedFont::StixTwoMath)).math_constants());
  // Removing the MATH table from Fira Math is enough to drop the constants, while a text face such
  // as Liberation Sans never had them.
  EXPECT_FALSE(open(fixture::fira_without_math()).math_constants());
  EXPECT_FALSE(open(fixture::embedded(EmbeddedFont::LiberationSansRegular)).math_constants());
  // Reading constants from a face without MATH gives present false and a raw axis_height of 0;
  // fallback values come from accessors such as axis().
  const MathConstants without = MathConstants::read(open(fixture::fira_without_math()));
  EXPECT_FALSE(without.present);
  EXPECT_EQ(without.axis_height, 0);
  // Sixteen zero bytes with index 0 are not a font, so open yields nothing instead of a face.
  EXPECT_FALSE(FontFace::open(FaceRef{std::make_shared<const std::vector<std::uint8_t>>(16, 0), 0}));
}

// Fira Math with the MathConstants offset of its MATH header replaced; the rest of the table
// (italics corrections, kerns, variants) stays as it is.
FaceRef fira_with_constants_offset(std::uint16_t offset) {
  // Copies the real MATH table and patches only the 16-bit field at byte 4, which follows the two
  // version fields of the header and holds the MathConstants offset.
  const auto& fira = text::fixture::embedded(EmbeddedFont::FiraMath);
  auto math = text::fixture::tables_of(fira).at(text::tag("MATH"));
  text::fixture::set16(math, 4, offset);
  return text::fixture::face_of(text::fixture::with_tables(fira, {{text::tag("MATH"), math}}));
}

// Item counts and alternative indices are asserted before std::get, so a mismatch stops this
// helper instead of throwing on the wrong variant alternative.
void expect_same_layout(const MathBox& a, const MathBox& b, std::string_view label) {
  EXPECT_EQ(a.width, b.width) << label;
  EXPECT_EQ(a.ascent, b.ascent) << label;
  EXPECT_EQ(a.depth, b.depth) << label;
  EXPECT_EQ(a.italic, b.italic) << label;
  ASSERT_EQ(a.items.size(), b.items.size()) << label;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    ASSERT_EQ(a.items[i].index(), b.items[i].index()) << label << " item " << i;
    if (const auto* run = std::get_if<GlyphRunItem>(&a.items[i])) {
      const auto& other = std::get<GlyphRunItem>(b.items[i]);
      EXPECT_EQ(run->dx, other.dx) << label << " item " << i;
      EXPECT_EQ(run->dy, other.dy) << label << " item " << i;
      EXPECT_EQ(run->run.glyphs, other.run.glyphs) << label << " item " << i;
      EXPECT_EQ(run->run.size, other.run.size) << label << " item " << i;
    } else if (const auto* filled = std::get_if<FilledPathItem>(&a.items[i])) {
      EXPECT_EQ(filled->path, std::get<FilledPathItem>(b.items[i]).path) << label << " item " << i;
    } else {
      // Any item that is neither a glyph run nor a filled path is taken to be a stroked path.
      const auto& stroked = std::get<StrokedPathItem>(a.items[i]);
      EXPECT_EQ(stroked.path, std::get<StrokedPathItem>(b.items[i]).path) << label << " item " << i;
      EXPECT_EQ(stroked.width, std::get<StrokedPathItem>(b.items[i]).width) << label;
    }
  }
}

// 0xFFFF points past the end of the table and 0 is a null offset; both must give the same layout.
TEST(FontFace, AMathConstantsOffsetBeyondTheTableMeansNoMathConstants) {
  const FaceRef corrupted = fira_with_constants_offset(0xFFFF);
  const FaceRef without = fira_with_constants_offset(0);
  // HarfBuzz keeps the rest of the table and reads every constant of the discarded subtable as 0.
  const auto shared = text::pinned_face(corrupted);
  EXPECT_TRUE(hb_ot_math_has_data(shared->hb_face()));
  EXPECT_EQ(hb_ot_math_get_constant(shared->font(), HB_OT_MATH_CONSTANT_AXIS_HEIGHT), 0);
  // Here the face has no MathConstants, so the fixed fallbacks apply.
  const MathConstants constants = MathConstants::read(open(corrupted));
  EXPECT_FALSE(constants.present);
  // With no constants the axis falls back to a quarter of the size (2.5 at size 10), and a first
  // script level is 0.7 of it (7 at size 10).
  EXPECT_EQ(constants.axis(10), 2.5f);
  EXPECT_EQ(next_script_level(constants, 0, 10).second, 7.0f);

  const fixture::Fonts intact_fonts;
  const fixture::Fonts corrupted_fonts{false, false, false, &corrupted};
  const fixture::Fonts without_fonts{false, false, false, &without};
  for (const std::string_view label :
       {"$\\frac{a}{b}$", "$x^2_i$", "$\\sqrt[3]{x}$", "$\\displaystyle\\sum_{n=1}^N$",
        "$\\left(\\frac{1}{2}\\right)$", "$\\binom{n}{k}$"}) {
    const MathBox box = fixture::layout(corrupted_fonts, label);
    expect_same_layout(box, fixture::layout(without_fonts, label), label);
    const MathBox intact = fixture::layout(intact_fonts, label);
    // Guards against the comparison passing trivially: the intact face must lay out differently
    // from both damaged ones.
    EXPECT_TRUE(box.width != intact.width || box.ascent != intact.ascent ||
                box.depth != intact.depth)
        << label << ": the intact constants give another layout";
  }
}

TEST(FontFace, ACutInAtACorrectionHeightTakesTheIntervalAbove) {
  const FontFace stix = open(fixture::embedded(EmbeddedFont::StixTwoMath));
  // The first glyph with a top-right kern of at least two intervals, read through HarfBuzz.
  hb_font_t* font = text::pinned_face(stix.ref())->font();
  const unsigned glyphs = hb_face_get_glyph_count(hb_font_get_face(font));
  // Glyph 0 is skipped. The search takes the first glyph whose top-right kern has two entries with
  // different values, so the two intervals can be told apart.
  for (unsigned g = 1; g < glyphs; ++g) {
    hb_ot_math_kern_entry_t entries[8];
    // count is both the buffer capacity passed in and the number of entries written back.
    unsigned count = 8;
    hb_ot_math_get_glyph_kernings(font, g, HB_OT_MATH_KERN_TOP_RIGHT, 0, &count, entries);
    if (count < 2 || entries[0].kern_value == entries[1].kern_value) continue;
    // Converts font units to a size of 10: for example, 1000 units per em gives 0.01 per unit.
    const float scale = 10.0f / stix.units_per_em();
    const float boundary = scale * static_cast<float>(entries[0].max_correction_height);
    const auto glyph = static_cast<std::uint16_t>(g);
    // Exactly at the first interval's max_correction_height the kern of the interval above
    // applies. One float step below, via nextafter toward -1, the first interval's kern applies.
    EXPECT_EQ(stix.cut_in_kern(glyph, KernCorner::TopRight, boundary, scale), entries[1].kern_value);
    EXPECT_EQ(stix.cut_in_kern(glyph, KernCorner::TopRight, std::nextafter(boundary, -1.0f), scale),
              entries[0].kern_value);
    EXPECT_FLOAT_EQ(math_kern_cut_in(stix, glyph, KernCorner::TopRight, boundary, 10),
                    scale * static_cast<float>(entries[1].kern_value));
    // Only the first qualifying glyph is checked. If the loop finds none, the test fails below.
    return;
  }
  FAIL() << "no glyph with a two-interval kern";
}

TEST(FontFace, VerticalVariantIsTheFirstThatReachesTheTarget) {
  const FontFace fira = open(fixture::embedded(EmbeddedFont::FiraMath));
  const std::uint16_t paren = fira.glyph(U'(');
  hb_font_t* font = text::pinned_face(fira.ref())->font();
  hb_ot_math_glyph_variant_t variants[32];
  unsigned count = 32;
  hb_ot_math_get_glyph_variants(font, paren, HB_DIRECTION_BTT, 0, &count, variants);
  ASSERT_GE(count, 3u);
  const float scale = 0.01f;
  // A target of 0 is reached by the first variant. A target equal to variants[1]'s scaled advance
  // still picks variants[1]. A target 0.01 above it moves to variants[2].
  EXPECT_EQ(fira.vertical_variant(paren, 0, scale), variants[0].glyph);
  EXPECT_EQ(fira.vertical_variant(paren, variants[1].advance * scale, scale), variants[1].glyph);
  EXPECT_EQ(fira.vertical_variant(paren, variants[1].advance * scale + 0.01f, scale),
            variants[2].glyph);
  // A target beyond every variant clamps to the last one.
  EXPECT_EQ(fira.vertical_variant(paren, 1e9f, scale), variants[count - 1].glyph);
  const std::uint16_t x = fira.glyph(U'x');  // no vertical variants
  EXPECT_EQ(fira.vertical_variant(x, 1e9f, scale), x);
}

TEST(FontFace, MetricsOfOutlinesSpacesAndGlyphsPastTheEnd) {
  FontFace dejavu = open(fixture::embedded(EmbeddedFont::DejaVuSans));
  const GlyphMetrics& space = dejavu.metrics(dejavu.glyph(U' '));
  EXPECT_FALSE(space.has_outline);
  EXPECT_GT(space.advance, 0);
  const GlyphMetrics& o = dejavu.metrics(dejavu.glyph(U'o'));
  EXPECT_TRUE(o.has_outline);
  EXPECT_LT(o.y_min, 0);  // the overshoot below the baseline
  EXPECT_GT(o.y_max, 0);
  // A glyph id past the end of the face's glyphs has zero advance.
  EXPECT_EQ(glyph_advance(dejavu, 0xFFFF, 10), 0);
  // A space box has no ascent, depth or italic correction.
  FaceSlot slot{SlotState::Parsed, dejavu};
  // An Unusable slot holds no face, so a box cannot be built from it.
  FaceSlot unusable{SlotState::Unusable, std::nullopt};
  const auto box = body_glyph_box(slot, U' ', true, 10);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->ascent, 0);
  EXPECT_EQ(box->depth, 0);
  EXPECT_EQ(box->italic, 0);
  EXPECT_FALSE(body_glyph_box(unusable, U'x', false, 10));
  // The codepoint is absent from DejaVu Sans, so no box is returned.
  EXPECT_FALSE(body_glyph_box(slot, 0x10FFFD, false, 10));
}

}  // namespace
}  // namespace tarnwick::math
