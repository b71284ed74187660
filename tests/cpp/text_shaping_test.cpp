// Shaping one text with one face, and per-character fallback over a list of faces.
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "common/fault.h"
#include "text/character_map.h"
#include "text/face.h"
#include "text/face_metrics.h"
#include "text/shaping.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;

const FaceRef& liberation() {
  static const FaceRef face = fixture::embedded_face(EmbeddedFont::LiberationSansRegular);
  return face;
}

std::uint16_t glyph_of(char32_t c) {
  return static_cast<std::uint16_t>(CharacterMap(liberation()).glyph(c));
}

// Liberation Sans reduced to the given characters (same glyphs, same metrics).
FaceRef liberation_with_only(std::u32string chars) {
  std::map<char32_t, std::uint16_t> map;
  for (char32_t c : chars) map[c] = glyph_of(c);
  return fixture::face_of(fixture::with_cmap(*liberation().bytes, map));
}

std::vector<std::uint32_t> clusters(const ShapedRun& run) {
  std::vector<std::uint32_t> out;
  for (const auto& g : run.glyphs) out.push_back(g.cluster);
  return out;
}

float width(const ShapedRun& run) {
  float sum = 0;
  for (const auto& g : run.glyphs) sum += g.advance;
  return sum;
}

TEST(ShapeRun, EmptyTextGivesARunWithoutGlyphs) {
  const ShapedRun run = shape_run(liberation(), "", 12);
  EXPECT_TRUE(run.glyphs.empty());
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(run.font_bytes, liberation().bytes);
  EXPECT_EQ(run.size, 12.0f);
}

TEST(ShapeRun, PlacesGlyphsAlongThePenWithByteOffsetClusters) {
  const ShapedRun run = shape_run(liberation(), "a\u00e9 b", 10);
  ASSERT_EQ(run.glyphs.size(), 4u);
  EXPECT_EQ(clusters(run), (std::vector<std::uint32_t>{0, 1, 3, 4}));
  EXPECT_EQ(run.text, "a\u00e9 b");
  EXPECT_EQ(run.font_bytes, liberation().bytes);  // shared, not copied
  float pen = 0;
  for (const auto& g : run.glyphs) {
    EXPECT_EQ(g.x, pen);
    EXPECT_EQ(g.y, 0.0f);
    pen += g.advance;
  }
  EXPECT_EQ(run.glyphs[0].glyph_id, glyph_of('a'));
  EXPECT_EQ(run.glyphs[1].glyph_id, glyph_of(0xE9));
  // "a" is 1139 units of a 2048-unit em wide in Liberation Sans.
  EXPECT_EQ(run.glyphs[0].advance, 1139.0f * (10.0f / 2048.0f));
}

TEST(ShapeRun, RightToLeftTextStaysInLogicalOrder) {
  const ShapedRun run = shape_run(liberation(), "\u05e9\u05dc\u05d5\u05dd", 10);  // Hebrew
  ASSERT_EQ(run.glyphs.size(), 4u);
  EXPECT_EQ(clusters(run), (std::vector<std::uint32_t>{0, 2, 4, 6}));
  EXPECT_EQ(run.glyphs[0].glyph_id, glyph_of(0x05E9));
  EXPECT_LT(run.glyphs[0].x, run.glyphs[3].x);
}

TEST(ShapeRun, RaisedMarkGetsANegativeY) {
  // The face's mark positioning lifts the combining double acute over a capital A.
  const ShapedRun run = shape_run(liberation(), "A\u030b", 20);
  ASSERT_EQ(run.glyphs.size(), 2u);
  EXPECT_EQ(run.glyphs[0].y, 0.0f);
  EXPECT_LT(run.glyphs[1].y, 0.0f);
}

TEST(ShapeRun, BytesThatDoNotParseAreAFault) {
  const FaceRef broken = fixture::face_of(ByteVector(64, 1));
  try {
    (void)shape_run(broken, "a", 10);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_STREQ(fault.what(), "invalid font data");
  }
}

TEST(ShapeWithFallback, OneRunWhenThePrimaryCoversTheText) {
  const std::vector<FaceRef> fallbacks = {liberation_with_only(U"x")};
  const auto runs = shape_with_fallback(liberation(), fallbacks, "Ab c", 10);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].font_bytes, liberation().bytes);
  const auto empty = shape_with_fallback(liberation(), fallbacks, "", 10);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_TRUE(empty[0].glyphs.empty());
}

struct Segment {
  std::string text;
  std::size_t face;  // 0 primary, k fallback k - 1
};

TEST(ShapeWithFallback, SplitsIntoRunsOfOneFaceEach) {
  const FaceRef primary = liberation_with_only(U"AB ");
  const FaceRef arrow_only = liberation_with_only(U"\u2192");
  const std::vector<FaceRef> fallbacks = {fixture::face_of(ByteVector(16, 0)), arrow_only,
                                          liberation()};
  const auto face_index_of = [&](const ShapedRun& run) -> std::size_t {
    if (run.font_bytes == primary.bytes) return 0;
    for (std::size_t k = 0; k < fallbacks.size(); ++k) {
      if (run.font_bytes == fallbacks[k].bytes) return k + 1;
    }
    return 99;
  };
  struct Case {
    const char* text;
    std::vector<Segment> segments;
  };
  const Case cases[] = {
      {"A\u2192B", {{"A", 0}, {"\u2192", 2}, {"B", 0}}},
      // White space continues the segment it follows; at the start it belongs to the primary.
      {"\u2192 B", {{"\u2192 ", 2}, {"B", 0}}},
      {" \u2192", {{" ", 0}, {"\u2192", 2}}},
      // A character no face has stays with the primary, without splitting its segment.
      {"A\U0001F600B", {{"A\U0001F600B", 0}}},
      // The unparseable fallback never wins; the first that covers a character does.
      {"Az\u2192", {{"A", 0}, {"z", 3}, {"\u2192", 2}}},
  };
  for (const Case& c : cases) {
    const auto runs = shape_with_fallback(primary, fallbacks, c.text, 10);
    ASSERT_EQ(runs.size(), c.segments.size()) << c.text;
    float pen = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.segments[i].text) << c.text;
      EXPECT_EQ(face_index_of(runs[i]), c.segments[i].face) << c.text << " run " << i;
      ASSERT_FALSE(runs[i].glyphs.empty());
      EXPECT_EQ(runs[i].glyphs[0].cluster, 0u) << "clusters stay relative to the segment";
      EXPECT_EQ(runs[i].glyphs[0].x, pen) << c.text << " run " << i;
      pen += width(runs[i]);
    }
  }
}

TEST(ShapeWithFallback, UnparseablePrimaryFaultsWhenItsSegmentIsShaped) {
  const FaceRef broken = fixture::face_of(ByteVector(16, 0));
  const std::vector<FaceRef> fallbacks = {liberation()};
  // Every character goes to the fallback: the primary is never shaped.
  EXPECT_EQ(shape_with_fallback(broken, fallbacks, "ab", 10).size(), 1u);
  // Leading white space belongs to the primary.
  EXPECT_THROW((void)shape_with_fallback(broken, fallbacks, " ab", 10), Fault);
}

TEST(ShapeRun, SizeScalesEveryPosition) {
  const ShapedRun ten = shape_run(liberation(), "Wave", 10);
  const ShapedRun zero = shape_run(liberation(), "Wave", 0);
  const ShapedRun negative = shape_run(liberation(), "Wave", -10);
  const ShapedRun nan = shape_run(liberation(), "Wave", std::nanf(""));
  for (std::size_t i = 0; i < ten.glyphs.size(); ++i) {
    EXPECT_EQ(zero.glyphs[i].advance, 0.0f);
    EXPECT_EQ(negative.glyphs[i].advance, -ten.glyphs[i].advance);
    EXPECT_EQ(negative.glyphs[i].x, -ten.glyphs[i].x);
    EXPECT_TRUE(std::isnan(nan.glyphs[i].advance));
  }
}

TEST(FaceCache, CachedFacesDoNotKeepTheirBufferButAPinnedFaceDoes) {
  std::weak_ptr<const ByteVector> weak;
  {
    const FaceRef face = fixture::face_of(*liberation().bytes);
    weak = face.bytes;
    EXPECT_EQ(shape_run(face, "Cache", 10).glyphs, shape_run(liberation(), "Cache", 10).glyphs);
  }
  EXPECT_TRUE(weak.expired()) << "the face cache kept the buffer alive";

  std::shared_ptr<const Face> font;
  {
    const FaceRef face = fixture::face_of(*liberation().bytes);
    weak = face.bytes;
    font = pinned_face(face);
  }
  EXPECT_FALSE(weak.expired()) << "a pinned face in use lost its bytes";
  hb_codepoint_t glyph = 0;
  EXPECT_TRUE(hb_font_get_nominal_glyph(font->font(), U'A', &glyph));
  EXPECT_EQ(glyph, glyph_of(U'A'));
  font.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(FaceCache, FacesOfAReleasedBufferAreDroppedWithoutReadingIt) {
  // Buffers larger than the allocator ever serves from its heap are given back to the system
  // when released, so a cached font that read its bytes after that would crash here.
  constexpr std::size_t kUnmappedSize = 40 << 20;
  for (const EmbeddedFont font : {EmbeddedFont::LiberationSansRegular, EmbeddedFont::FiraMath}) {
    std::weak_ptr<const ByteVector> weak;
    {
      ByteVector padded = fixture::embedded(font);
      padded.resize(kUnmappedSize);  // data past the tables is never read
      const FaceRef face = fixture::face_of(std::move(padded));
      weak = face.bytes;
      EXPECT_FALSE(shape_run(face, "fix 2", 10).glyphs.empty());
      EXPECT_GT(face_vmetrics(face, 10).ascent, 0);
      const auto shared = pinned_face(face);
      hb_glyph_extents_t extents{};
      EXPECT_TRUE(hb_font_get_glyph_extents(shared->font(), 1, &extents));
      (void)hb_ot_math_get_constant(shared->font(), HB_OT_MATH_CONSTANT_AXIS_HEIGHT);
    }
    ASSERT_TRUE(weak.expired());
    // A miss in each cache drops the released buffer's entries.
    const FaceRef next = fixture::embedded_face(EmbeddedFont::DejaVuSans);
    EXPECT_FALSE(shape_run(next, "fix 2", 10).glyphs.empty());
    EXPECT_GT(face_vmetrics(next, 10).ascent, 0);
  }
}

TEST(FaceCache, ManyThreadsShapeWithBuffersThatComeAndGo) {
  // Half of the calls bring a buffer of their own that dies right after (a cache miss that also
  // drops the entries of buffers that died), the others share one buffer; every result must be
  // that of a fresh font.
  const ByteVector& dejavu = fixture::embedded(EmbeddedFont::DejaVuSans);
  const FaceRef shared_face = fixture::face_of(dejavu);
  const std::vector<ShapedGlyph> expected = shape_run(shared_face, "Threads 42", 10).glyphs;
  const float expected_ascent = face_vmetrics(shared_face, 10).ascent;
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const FaceRef face = (i + t) % 2 == 0 ? fixture::face_of(dejavu) : shared_face;
        if (shape_run(face, "Threads 42", 10).glyphs != expected) ++mismatches;
        if (face_vmetrics(face, 10).ascent != expected_ascent) ++mismatches;
        hb_codepoint_t glyph = 0;
        hb_font_get_nominal_glyph(pinned_face(face)->font(), U'T', &glyph);
        if (glyph != expected[0].glyph_id) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}


TEST(RightToLeft, CharactersOfRightToLeftScriptsAndTheTwoMarks) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"office 0123 (x) \u00e9\u0301", false},
      {"e\u0301\u0308", false},  // marks of no script of their own
      {"\uff21\u2603 \u0915\u093f", false},
      {"abc \u05e9\u05dc\u05d5\u05dd", true},  // Hebrew
      {"\u0645\u0631\u062d\u0628\u0627", true},  // Arabic
      {"\u0710\u0712", true},  // Syriac
      {"\u07c0\u07ca", true},  // N'Ko
      {"\ufb1d", true},  // a Hebrew presentation form
      {"\u05b8", true},  // a Hebrew point
      {"\u0663\u0664", true},  // Arabic-Indic digits
      {"a\u200fb", true},  // right-to-left mark
      {"1\u061c2", true},  // Arabic letter mark
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(has_right_to_left_characters(text), expected) << text;
  }
}

}  // namespace
}  // namespace tarnwick::text
