// The math typesetter's view of a face: MATH presence, cut-in kerns at interval boundaries,
// vertical variants, and glyph metrics.
#include <gtest/gtest.h>

#include <hb-ot.h>

#include <cmath>

#include "math/font_face.h"
#include "math/glyph_boxes.h"
#include "math_fixture.h"
#include "math/math_constants.h"
#include "text/face.h"

namespace tarnwick::math {
namespace {

using text::EmbeddedFont;

FontFace open(const FaceRef& face) { return *FontFace::open(face); }

TEST(FontFace, MathConstantsPresenceFollowsTheTable) {
  EXPECT_TRUE(open(fixture::embedded(EmbeddedFont::FiraMath)).math_constants());
  EXPECT_TRUE(open(fixture::embedded(EmbeddedFont::StixTwoMath)).math_constants());
  EXPECT_FALSE(open(fixture::fira_without_math()).math_constants());
  EXPECT_FALSE(open(fixture::embedded(EmbeddedFont::LiberationSansRegular)).math_constants());
  const MathConstants without = MathConstants::read(open(fixture::fira_without_math()));
  EXPECT_FALSE(without.present);
  EXPECT_EQ(without.axis_height, 0);
  EXPECT_FALSE(FontFace::open(FaceRef{std::make_shared<const std::vector<std::uint8_t>>(16, 0), 0}));
}

TEST(FontFace, ACutInAtACorrectionHeightTakesTheIntervalAbove) {
  const FontFace stix = open(fixture::embedded(EmbeddedFont::StixTwoMath));
  // The first glyph with a top-right kern of at least two intervals, read through HarfBuzz.
  hb_font_t* font = text::pinned_face(stix.ref())->font();
  const unsigned glyphs = hb_face_get_glyph_count(hb_font_get_face(font));
  for (unsigned g = 1; g < glyphs; ++g) {
    hb_ot_math_kern_entry_t entries[8];
    unsigned count = 8;
    hb_ot_math_get_glyph_kernings(font, g, HB_OT_MATH_KERN_TOP_RIGHT, 0, &count, entries);
    if (count < 2 || entries[0].kern_value == entries[1].kern_value) continue;
    const float scale = 10.0f / stix.units_per_em();
    const float boundary = scale * static_cast<float>(entries[0].max_correction_height);
    const auto glyph = static_cast<std::uint16_t>(g);
    EXPECT_EQ(stix.cut_in_kern(glyph, KernCorner::TopRight, boundary, scale), entries[1].kern_value);
    EXPECT_EQ(stix.cut_in_kern(glyph, KernCorner::TopRight, std::nextafter(boundary, -1.0f), scale),
              entries[0].kern_value);
    EXPECT_FLOAT_EQ(math_kern_cut_in(stix, glyph, KernCorner::TopRight, boundary, 10),
                    scale * static_cast<float>(entries[1].kern_value));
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
  EXPECT_EQ(fira.vertical_variant(paren, 0, scale), variants[0].glyph);
  EXPECT_EQ(fira.vertical_variant(paren, variants[1].advance * scale, scale), variants[1].glyph);
  EXPECT_EQ(fira.vertical_variant(paren, variants[1].advance * scale + 0.01f, scale),
            variants[2].glyph);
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
  EXPECT_EQ(glyph_advance(dejavu, 0xFFFF, 10), 0);
  // A space box has no ascent, depth or italic correction.
  FaceSlot slot{SlotState::Parsed, dejavu};
  FaceSlot unusable{SlotState::Unusable, std::nullopt};
  const auto box = body_glyph_box(slot, U' ', true, 10);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->ascent, 0);
  EXPECT_EQ(box->depth, 0);
  EXPECT_EQ(box->italic, 0);
  EXPECT_FALSE(body_glyph_box(unusable, U'x', false, 10));
  EXPECT_FALSE(body_glyph_box(slot, 0x10FFFD, false, 10));
}

}  // namespace
}  // namespace tarnwick::math
