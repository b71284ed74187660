// Vertical metrics and decoration lines: the table rules, and the per-buffer cache.
#include <gtest/gtest.h>

#include "common/fault.h"
#include "text/face_metrics.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;

// Fira Math: 1000 units per em, an OS/2 table of version 4.
const ByteVector& fira = fixture::embedded(EmbeddedFont::FiraMath);

// The defaults describe a version 4 OS/2 that asks for typographic metrics. Each typo and win
// value is distinct, so a result shows which field it came from.
struct Os2 {
  std::uint16_t version = 4;
  bool use_typo_metrics = true;
  std::int16_t typo_ascender = 700, typo_descender = -300, typo_line_gap = 100;
  std::uint16_t win_ascent = 900, win_descent = 250;
  std::int16_t strikeout_size = 40, strikeout_position = 260;
  std::size_t length = 96;  // a shorter table cuts off the fields past it
};

// Resizing to 96 first makes every offset written below exist; the final resize then cuts the
// table to o.length. Bytes 26 and 28 hold strikeout size and position, 62 fsSelection, 68 to 72
// the typo values, and 74 and 76 the win values.
ByteVector os2_table(const Os2& o) {
  ByteVector table = fixture::tables_of(fira)[tag("OS/2")];
  table.resize(96);
  fixture::set16(table, 0, o.version);
  fixture::set16(table, 26, std::uint16_t(o.strikeout_size));
  fixture::set16(table, 28, std::uint16_t(o.strikeout_position));
  // 0x80 is fsSelection's USE_TYPO_METRICS bit and 0x40 its REGULAR bit.
  fixture::set16(table, 62, o.use_typo_metrics ? 0x80 : 0x40);
  fixture::set16(table, 68, std::uint16_t(o.typo_ascender));
  fixture::set16(table, 70, std::uint16_t(o.typo_descender));
  fixture::set16(table, 72, std::uint16_t(o.typo_line_gap));
  fixture::set16(table, 74, o.win_ascent);
  fixture::set16(table, 76, o.win_descent);
  table.resize(o.length);
  return table;
}

// hhea's ascender, descender and lineGap sit at bytes 4, 6 and 8.
ByteVector hhea_table(std::int16_t ascender, std::int16_t descender, std::int16_t line_gap) {
  ByteVector table = fixture::tables_of(fira)[tag("hhea")];
  fixture::set16(table, 4, std::uint16_t(ascender));
  fixture::set16(table, 6, std::uint16_t(descender));
  fixture::set16(table, 8, std::uint16_t(line_gap));
  return table;
}

FaceRef fira_with(std::optional<ByteVector> os2, ByteVector hhea,
                  std::optional<ByteVector> post = std::nullopt, bool keep_post = true) {
  std::map<std::uint32_t, std::optional<ByteVector>> edits = {{tag("OS/2"), std::move(os2)},
                                                              {tag("hhea"), std::move(hhea)}};
  // post is replaced when given, and removed when it is absent and keep_post is false. Otherwise
  // Fira's own post stays.
  if (!keep_post || post) edits[tag("post")] = std::move(post);
  return fixture::face_of(fixture::with_tables(fira, edits));
}

TEST(FaceVMetrics, AscenderDescenderAndLineGapFollowTheTableRules) {
  struct Case {
    const char* what;
    std::optional<Os2> os2;
    std::array<std::int16_t, 3> hhea;
    std::array<float, 3> expected;  // ascent, descent, line gap at 10 points
  };
  // At 10 points in a 1000-unit em, each unit is 0.01 points. Typo 700, -300 and 100 give 7, 3 and
  // 1. Without the flag, or with it in a version 3 table, hhea 800, -200 and 50 give 8, 2 and 0.5.
  // An hhea ascender of 0 takes the typo ascender and line gap; if the typo ascender is also 0,
  // ascent falls to winAscent 900. A zero descender pair uses winDescent 250, and when both ascent
  // and descent fall to win values the gap is 0.
  const Case cases[] = {
      {"typographic metrics asked for", Os2{}, {800, -200, 50}, {7, 3, 1}},
      {"flag in a version 3 table", Os2{.version = 3}, {800, -200, 50}, {8, 2, 0.5f}},
      {"version 4 without the flag", Os2{.use_typo_metrics = false}, {800, -200, 50}, {8, 2, 0.5f}},
      {"hhea ascender 0", Os2{.use_typo_metrics = false}, {0, -200, 50}, {7, 2, 1}},
      {"hhea and typo ascender 0",
       Os2{.use_typo_metrics = false, .typo_ascender = 0},
       {0, -200, 50},
       {9, 2, 1}},
      {"hhea and typo descender 0",
       Os2{.use_typo_metrics = false, .typo_descender = 0},
       {800, 0, 50},
       {8, 2.5f, 1}},
      {"all typo values 0",
       Os2{.use_typo_metrics = false, .typo_ascender = 0, .typo_descender = 0},
       {0, 0, 50},
       {9, 2.5f, 0}},
      {"hhea ascender 0 without OS/2", std::nullopt, {0, -200, 50}, {0, 2, 0.5f}},
      {"OS/2 ending inside sTypoDescender", Os2{.length = 71}, {800, -200, 50}, {7, 0, 0}},
  };
  for (const Case& c : cases) {
    // In the 71-byte table, the typo ascender at bytes 68 and 69 is read, while the descender and
    // gap past the end read 0. The flag at byte 62 still selects typo metrics, giving 7, 0 and 0.
    const FaceRef face = fira_with(c.os2 ? std::optional(os2_table(*c.os2)) : std::nullopt,
                                   hhea_table(c.hhea[0], c.hhea[1], c.hhea[2]));
    // Descent is reported as a positive distance: an hhea descender of -200 becomes 2.
    const FaceVMetrics m = face_vmetrics(face, 10);
    EXPECT_FLOAT_EQ(m.ascent, c.expected[0]) << c.what;
    EXPECT_FLOAT_EQ(m.descent, c.expected[1]) << c.what;
    EXPECT_FLOAT_EQ(m.line_gap, c.expected[2]) << c.what;
  }
}

TEST(FaceVMetrics, DecorationsFromPostAndOs2OrTheirDefaults) {
  const ByteVector hhea = hhea_table(800, -200, 0);
  ByteVector post = fixture::tables_of(fira)[tag("post")];
  // post's underlinePosition is at byte 8 and underlineThickness at byte 10.
  fixture::set16(post, 8, std::uint16_t(std::int16_t(-75)));
  fixture::set16(post, 10, 60);
  struct Case {
    const char* what;
    FaceRef face;
    std::array<float, 4> expected;  // underline offset and thickness, strikeout offset and
                                    // thickness, at 10 points
  };
  // Offsets grow downward: underline position -75 gives +0.75, and strikeout position 260 gives
  // -2.6. With no post, or a 10-byte post that cuts the thickness, the underline falls to 1 and
  // 0.5. With no OS/2, the strikeout falls to -2.5 and 0.5. An OS/2 that ends before byte 26 gives
  // 0 and 0 instead of those defaults.
  const Case cases[] = {
      {"both tables", fira_with(os2_table({}), hhea, post), {0.75f, 0.6f, -2.6f, 0.4f}},
      {"no post table",
       fira_with(os2_table({}), hhea, std::nullopt, false),
       {1, 0.5f, -2.6f, 0.4f}},
      {"post too short", fira_with(os2_table({}), hhea, ByteVector(10)), {1, 0.5f, -2.6f, 0.4f}},
      {"no OS/2 table", fira_with(std::nullopt, hhea, post), {0.75f, 0.6f, -2.5f, 0.5f}},
      {"OS/2 ending before the strikeout",
       fira_with(os2_table({.length = 20}), hhea, post),
       {0.75f, 0.6f, 0, 0}},
  };
  for (const Case& c : cases) {
    const FaceVMetrics m = face_vmetrics(c.face, 10);
    EXPECT_FLOAT_EQ(m.underline_offset, c.expected[0]) << c.what;
    EXPECT_FLOAT_EQ(m.underline_thickness, c.expected[1]) << c.what;
    EXPECT_FLOAT_EQ(m.strikeout_offset, c.expected[2]) << c.what;
    EXPECT_FLOAT_EQ(m.strikeout_thickness, c.expected[3]) << c.what;
  }
}

TEST(FaceVMetrics, TypicalFaceInPointsAtAnySize) {
  // Liberation Sans: hhea 1854 / -434 / 67 in a 2048-unit em, OS/2 version 3.
  const FaceRef face = fixture::embedded_face(EmbeddedFont::LiberationSansRegular);
  // s converts font units to points at 12 points in a 2048-unit em.
  const float s = 12.0f / 2048.0f;
  const FaceVMetrics m = face_vmetrics(face, 12);
  EXPECT_EQ(m.ascent, 1854.0f * s);
  EXPECT_EQ(m.descent, 434.0f * s);
  EXPECT_EQ(m.line_gap, 67.0f * s);
  EXPECT_GT(m.underline_offset, 0);
  EXPECT_LT(m.strikeout_offset, 0);
  // Size 0 scales every value to 0, and a negative size negates them.
  const FaceVMetrics zero = face_vmetrics(face, 0);
  EXPECT_EQ(zero.ascent, 0);
  EXPECT_EQ(zero.underline_thickness, 0);
  const FaceVMetrics negative = face_vmetrics(face, -12);
  EXPECT_EQ(negative.ascent, -m.ascent);
  EXPECT_EQ(negative.strikeout_offset, -m.strikeout_offset);
}

// Adds new buffers until the cache holds the full 64, whatever it held before; the last one
// added is always cached.
std::vector<FaceRef> fill_metrics_cache() {
  std::vector<FaceRef> faces;
  // The bound of twice the capacity ends the loop even if the cache never reports full, so the
  // caller's ASSERT fails instead of looping forever.
  do {
    // face_of copies the bytes into a new buffer, so each push is a new cache key.
    faces.push_back(fixture::face_of(fira));
    (void)face_vmetrics(faces.back(), 10);
  } while (metrics_cache_size() < kMetricsCacheCapacity &&
           faces.size() <= 2 * kMetricsCacheCapacity);
  return faces;
}

TEST(MetricsCache, OneEntryPerBufferAndEmptiedWholeWhenFull) {
  std::vector<FaceRef> faces = fill_metrics_cache();
  ASSERT_EQ(metrics_cache_size(), kMetricsCacheCapacity);
  // A cached buffer at another size: no new entry.
  (void)face_vmetrics(faces.back(), 30);
  // Entries are keyed by buffer, not by size, so asking at another size adds nothing.
  EXPECT_EQ(metrics_cache_size(), kMetricsCacheCapacity);
  // The same bytes in another buffer are another face: the cache is emptied first.
  const FaceRef another = fixture::face_of(fira);
  (void)face_vmetrics(another, 10);
  // A full cache is emptied whole before the insert, leaving only the new entry. Reading
  // faces.back() again then adds a second entry.
  EXPECT_EQ(metrics_cache_size(), 1u);
  (void)face_vmetrics(faces.back(), 10);
  EXPECT_EQ(metrics_cache_size(), 2u);
}

TEST(MetricsCache, BytesThatDoNotParseFaultAndAreNotCached) {
  // 100 copies of one byte cannot parse as a font.
  const FaceRef broken = fixture::face_of(ByteVector(100, 3));
  std::vector<FaceRef> faces = fill_metrics_cache();
  ASSERT_EQ(metrics_cache_size(), kMetricsCacheCapacity);
  try {
    (void)face_vmetrics(broken, 10);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_STREQ(fault.what(), "invalid font data");
  }
  EXPECT_EQ(metrics_cache_size(), 0u) << "emptied before the parse, nothing inserted";
  // The lock is usable afterwards.
  (void)face_vmetrics(faces.back(), 10);
  // This call succeeding shows that the fault left the cache usable.
  EXPECT_EQ(metrics_cache_size(), 1u);
}

TEST(MetricsCache, EntriesDieWithTheirBuffers) {
  std::vector<FaceRef> faces = fill_metrics_cache();
  ASSERT_EQ(metrics_cache_size(), kMetricsCacheCapacity);
  // A weak pointer checks the buffer's release without keeping it alive. faces.back() lies in the
  // half that resize drops.
  const std::weak_ptr<const ByteVector> weak = faces.back().bytes;
  const float ascent = face_vmetrics(faces.back(), 10).ascent;
  // Half of the buffers are released: the cache does not keep them...
  const std::size_t released = faces.size() - faces.size() / 2;
  faces.resize(faces.size() / 2);
  EXPECT_TRUE(weak.expired());
  // ...and a new buffer takes the room of the dead entries instead of emptying the cache.
  faces.push_back(fixture::face_of(fira));
  // The same bytes in a new buffer give the same ascent.
  EXPECT_EQ(face_vmetrics(faces.back(), 10).ascent, ascent);
  EXPECT_EQ(metrics_cache_size(), kMetricsCacheCapacity - released + 1);
}

}  // namespace
}  // namespace tarnwick::text
