// Character coverage: which cmap subtables count, the subtable formats, and missing_chars.
#include <gtest/gtest.h>

#include "text/character_map.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;
using fixture::CmapSubtable;

// Every face in this file starts from these bytes, and only the cmap table is swapped out, so the
// other tables stay valid.
const ByteVector& liberation = fixture::embedded(EmbeddedFont::LiberationSansRegular);

// Builds a face whose cmap holds exactly the given subtables, each with its platform and encoding
// IDs, in the given order; lookups then depend only on these subtables.
FaceRef with_subtables(const std::vector<CmapSubtable>& subtables) {
  return fixture::face_of(
      fixture::with_tables(liberation, {{tag("cmap"), fixture::cmap_table(subtables)}}));
}

// The format 0 header is format, length and language as 16-bit fields, followed by 256 one-byte
// glyph IDs, so the length is 6 + 256 = 262. Every code except `code` maps to glyph 0.
ByteVector format0(std::uint8_t code, std::uint8_t glyph) {
  ByteVector out;
  fixture::put16(out, 0), fixture::put16(out, 262), fixture::put16(out, 0);
  ByteVector glyphs(256, 0);
  glyphs[code] = glyph;
  out.insert(out.end(), glyphs.begin(), glyphs.end());
  return out;
}

// The five 16-bit header fields (format, length, language, first code, entry count) take 10 bytes,
// and each glyph adds 2. For example, three glyphs give a length of 16, and code `first + i` maps
// to `glyphs[i]`.
ByteVector format6(std::uint16_t first, std::vector<std::uint16_t> glyphs) {
  ByteVector out;
  fixture::put16(out, 6), fixture::put16(out, 10 + glyphs.size() * 2), fixture::put16(out, 0);
  fixture::put16(out, first), fixture::put16(out, glyphs.size());
  for (auto g : glyphs) fixture::put16(out, g);
  return out;
}

// Format 10 has a 16-bit format and a reserved field, then 32-bit length, language, first
// character and count, which makes a 20-byte header. Two glyphs therefore give a length of 24.
ByteVector format10(std::uint32_t first, std::vector<std::uint16_t> glyphs) {
  ByteVector out;
  fixture::put16(out, 10), fixture::put16(out, 0);
  fixture::put32(out, 20 + glyphs.size() * 2), fixture::put32(out, 0);
  fixture::put32(out, first), fixture::put32(out, glyphs.size());
  for (auto g : glyphs) fixture::put16(out, g);
  return out;
}

TEST(CharacterMap, OnlyUnicodeSubtablesCount) {
  const ByteVector f4 = fixture::format4({{'a', 5}});
  const ByteVector f12 = fixture::groups_format(12, {{'a', 'a', 5}});
  struct Case {
    std::uint16_t platform, encoding;
    const ByteVector& subtable;
    bool counts;
  };
  // Platform 0 counts under every encoding shown, and (3, 1) counts with format 4. (3, 10) counts
  // only with a groups format, and (3, 0), (1, 0) and (3, 2) never count.
  const Case cases[] = {
      {0, 3, f4, true},  {0, 4, f12, true},  {0, 0, f4, true},
      {3, 1, f4, true},  {3, 10, f12, true}, {3, 10, f4, false},
      {3, 0, f4, false}, {1, 0, f4, false},  {3, 2, f4, false},
  };
  for (const Case& c : cases) {
    // Each case builds its own face holding just that one subtable, so `covers('a')` reflects that
    // subtable alone.
    const CharacterMap map(with_subtables({{c.platform, c.encoding, c.subtable}}));
    EXPECT_EQ(map.covers('a'), c.counts) << c.platform << "/" << c.encoding;
  }
  // Format 13 counts under (3, 10) too.
  EXPECT_TRUE(CharacterMap(with_subtables({{3, 10, fixture::groups_format(13, {{'a', 'c', 5}})}}))
                  .covers('a'));
}

TEST(CharacterMap, FormatsMapTheirCodes) {
  struct Case {
    const char* what;
    ByteVector subtable;
    char32_t c;
    std::uint32_t glyph;
  };
  // Glyph 0 is the expected result for any code a subtable does not map. Format 6 maps 0x43 to its
  // third entry, 5. Format 12 adds the offset within the group, so 0x1F605 gives 20 + 5 = 25,
  // while format 13 gives 20 for the whole group.
  const Case cases[] = {
      {"format 0", format0('x', 7), 'x', 7},
      {"format 0 past 255", format0('x', 7), 0x178, 0},
      {"format 4", fixture::format4({{'x', 9}, {0x2192, 11}}), 0x2192, 11},
      {"format 4 between segments", fixture::format4({{'x', 9}, {0x2192, 11}}), 'y', 0},
      {"format 4 past the plane", fixture::format4({{'x', 9}}), 0x1F600, 0},
      {"format 6", format6(0x41, {3, 4, 5}), 0x43, 5},
      {"format 6 past its end", format6(0x41, {3, 4, 5}), 0x44, 0},
      {"format 10", format10(0x1F600, {8, 9}), 0x1F601, 9},
      {"format 12 consecutive", fixture::groups_format(12, {{0x1F600, 0x1F60F, 20}}), 0x1F605, 25},
      {"format 12 before its groups", fixture::groups_format(12, {{0x1F600, 0x1F60F, 20}}), 'a', 0},
      {"format 13 one glyph", fixture::groups_format(13, {{0x1F600, 0x1F60F, 20}}), 0x1F605, 20},
      {"format 12 mapping to glyph 0", fixture::groups_format(12, {{'a', 'a', 0}}), 'a', 0},
  };
  for (const Case& c : cases) {
    // Every subtable is placed under (0, 4), which counts regardless of format, so only the
    // format's own mapping is tested.
    EXPECT_EQ(CharacterMap(with_subtables({{0, 4, c.subtable}})).glyph(c.c), c.glyph) << c.what;
  }
}

TEST(CharacterMap, TriesSubtablesInTableOrderUntilOneGivesAGlyph) {
  // The Macintosh subtable comes first and is skipped. The (3, 1) subtable supplies 'a' as 3, and
  // because it lacks 'b', lookup of 'b' falls through to (0, 3), which gives 5.
  const FaceRef face = with_subtables({{1, 0, fixture::format4({{'a', 1}, {'b', 2}})},
                                       {3, 1, fixture::format4({{'a', 3}})},
                                       {0, 3, fixture::format4({{'a', 4}, {'b', 5}})}});
  const CharacterMap map(face);
  EXPECT_EQ(map.glyph('a'), 3u);  // the Macintosh subtable does not count
  EXPECT_EQ(map.glyph('b'), 5u);  // the first Unicode subtable lacks it
}

TEST(CharacterMap, FaceWithoutCmapCoversNothing) {
  const FaceRef face =
      fixture::face_of(fixture::with_tables(liberation, {{tag("cmap"), std::nullopt}}));
  // With the cmap table removed, every character is reported missing, in the order of the text.
  EXPECT_EQ(missing_chars(face, "ab"), (std::vector<char32_t>{'a', 'b'}));
}

TEST(MissingChars, SkipsWhiteSpaceAndControlsAndReportsEachCharacterOnce) {
  // The face maps only 'a' (to glyph 68), so every other character that is not skipped is
  // reported.
  const FaceRef only_a = fixture::face_of(fixture::with_cmap(liberation, {{'a', 68}}));
  struct Case {
    const char* text;
    std::vector<char32_t> missing;
  };
  // Results keep first-appearance order and report each character once, so "bcb" gives b then c.
  // Spaces, including no-break, em and ideographic spaces, line separators, and C0 and C1
  // controls, are never reported. A four-byte UTF-8 sequence counts as one code point.
  const Case cases[] = {
      {"a a\tb", {'b'}},
      {"", {}},
      {"bcb\x01\x7f", {'b', 'c'}},
      {"\u00a0\u2003\u3000\u2028\u0085\u009f \n", {}},
      {"a\u2192b\u2192", {0x2192, 'b'}},
      {"\xf0\x9f\x98\x80", {0x1F600}},
  };
  for (const Case& c : cases) EXPECT_EQ(missing_chars(only_a, c.text), c.missing) << c.text;
}

TEST(MissingChars, BytesThatDoNotParseCoverNothing) {
  const FaceRef broken = fixture::face_of(ByteVector(100, 7));
  // Bytes that do not parse behave like a face with no cmap: every non-space character is missing,
  // each reported once.
  EXPECT_EQ(missing_chars(broken, "ab a\tc"), (std::vector<char32_t>{'a', 'b', 'c'}));
}

TEST(MissingChars, FromChainKeepsOnlyWhatNoFaceCovers) {
  const std::vector<FaceRef> chain = {
      fixture::face_of(fixture::with_cmap(liberation, {{'a', 68}})),
      fixture::face_of(ByteVector(10, 0)),  // does not parse: covers nothing
      fixture::face_of(fixture::with_cmap(liberation, {{'b', 69}, {'a', 68}})),
  };
  const std::vector<char32_t> chars = {'c', 'b', 'a', 'd'};
  // 'a' is covered by the first face and 'b' by the third, so 'c' and 'd' remain, in input order.
  // An empty chain covers nothing, so the input comes back unchanged.
  EXPECT_EQ(chars_missing_from_chain(chars, chain), (std::vector<char32_t>{'c', 'd'}));
  EXPECT_EQ(chars_missing_from_chain(chars, {}), chars);
}

}  // namespace
}  // namespace tarnwick::text
