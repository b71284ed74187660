// Reading font files: the embedded fonts, what counts as a face that parses, collections.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "text/embedded_fonts.h"
#include "text/sfnt.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;

// A file that cannot be opened yields an empty vector, which the caller's non-empty assertion
// reports.
ByteVector read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

TEST(EmbeddedFonts, AreTheFilesOfTheFontsFolderAndParse) {
  const std::pair<EmbeddedFont, const char*> fonts[] = {
      {EmbeddedFont::FiraMath, "FiraMath-Regular.otf"},
      {EmbeddedFont::StixTwoMath, "STIXTwoMath-Regular.otf"},
      {EmbeddedFont::DejaVuSans, "DejaVuSans.ttf"},
      {EmbeddedFont::LiberationSansRegular, "LiberationSans-Regular.ttf"},
      {EmbeddedFont::LiberationSansBold, "LiberationSans-Bold.ttf"},
      {EmbeddedFont::LiberationSansItalic, "LiberationSans-Italic.ttf"},
      {EmbeddedFont::LiberationSansBoldItalic, "LiberationSans-BoldItalic.ttf"},
  };
  for (const auto& [font, file] : fonts) {
    // Each embedded font must match, byte for byte, the file of the same name in the source tree's
    // fonts folder.
    const ByteVector expected = read_file(std::string(TARNWICK_SOURCE_DIR) + "/fonts/" + file);
    ASSERT_FALSE(expected.empty()) << file;
    const auto bytes = embedded_font_bytes(font);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end())) << file;
    EXPECT_TRUE(parse_face(bytes, 0).has_value()) << file;
  }
}

ByteVector with_head_units(std::uint16_t units_per_em) {
  auto head = fixture::tables_of(fixture::embedded(EmbeddedFont::FiraMath))[tag("head")];
  // Offset 18 of the head table holds unitsPerEm as a big-endian 16-bit value; here it is
  // overwritten and the font is rebuilt with the modified head.
  fixture::set16(head, 18, units_per_em);
  return fixture::with_tables(fixture::embedded(EmbeddedFont::FiraMath), {{tag("head"), head}});
}

TEST(ParseFace, RefusesBytesThatDoNotHoldAUsableFace) {
  const ByteVector fira = fixture::embedded(EmbeddedFont::FiraMath);
  struct Case {
    const char* what;
    ByteVector bytes;
    std::uint32_t index;
    bool parses;
  };
  // A face parses only if its table directory fits in the data, the face index exists, head, hhea
  // and maxp are present, head is not cut short, and units per em is in range. 16 is accepted,
  // while 0 and 16385 are refused.
  const Case cases[] = {
      {"the font itself", fira, 0, true},
      {"rebuilt with every table", fixture::with_tables(fira, {}), 0, true},
      {"no bytes", {}, 0, false},
      {"text", ByteVector{'h', 'e', 'l', 'l', 'o', ' ', 'f', 'o', 'n', 't', 's', '!'}, 0, false},
      {"cut inside the table directory", ByteVector(fira.begin(), fira.begin() + 40), 0, false},
      {"face index past a single font", fira, 1, false},
      {"no head", fixture::with_tables(fira, {{tag("head"), std::nullopt}}), 0, false},
      {"no hhea", fixture::with_tables(fira, {{tag("hhea"), std::nullopt}}), 0, false},
      {"no maxp", fixture::with_tables(fira, {{tag("maxp"), std::nullopt}}), 0, false},
      {"short head", fixture::with_tables(fira, {{tag("head"), ByteVector(20)}}), 0, false},
      {"units per em 0", with_head_units(0), 0, false},
      {"units per em 16", with_head_units(16), 0, true},
      {"units per em 16385", with_head_units(16385), 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_face(c.bytes, c.index).has_value(), c.parses) << c.what;
  }
}

TEST(ParseFace, TableOutsideTheFileCountsAsAbsent) {
  ByteVector font = fixture::with_tables(fixture::embedded(EmbeddedFont::FiraMath), {});
  // Point the last table record's length past the end of the file.
  const std::uint16_t count = read_u16(Bytes(font), 4);
  const std::size_t record = 12 + std::size_t(count - 1) * 16;
  const std::uint32_t last_tag = read_u32(Bytes(font), record);
  // Byte 12 of a record is the high byte of its length field, so this makes the length at least
  // 0x7F000000 and pushes the table past the end of the file.
  font[record + 12] = 0x7F;
  const auto tables = TableDirectory::read(font, 0);
  ASSERT_TRUE(tables.has_value());
  // Only the out-of-range table reads as absent; the directory itself and the other tables still
  // read normally.
  EXPECT_FALSE(tables->table(last_tag).has_value());
  EXPECT_TRUE(tables->table(tag("head")).has_value());
}

TEST(ParseFace, EveryFaceOfACollection) {
  const ByteVector fira = fixture::embedded(EmbeddedFont::FiraMath);
  const ByteVector dejavu = fixture::embedded(EmbeddedFont::DejaVuSans);
  const ByteVector both = fixture::collection({fira, dejavu});
  // Two faces in the collection, one for a single font, and none for bytes too short to hold a
  // header.
  EXPECT_EQ(sfnt_face_count(both), 2u);
  EXPECT_EQ(sfnt_face_count(fira), 1u);
  EXPECT_EQ(sfnt_face_count(ByteVector{1, 2, 3}), 0u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const auto face = parse_face(both, i);
    ASSERT_TRUE(face.has_value());
    // Face 0 is FiraMath (1000 units) and face 1 is DejaVu Sans (2048 units), so the index selects
    // the collection's offsets in order.
    EXPECT_EQ(face->units_per_em, i == 0 ? 1000 : 2048);
  }
  EXPECT_FALSE(parse_face(both, 2).has_value());

  // A collection that claims more faces than its header can hold has none.
  ByteVector lying = both;
  // Byte 8 is the high byte of the collection's numFonts field. Setting it claims at least
  // 0x7F000000 faces, far more offsets than the data holds, so the count is refused as a whole.
  lying[8] = 0x7F;
  EXPECT_EQ(sfnt_face_count(lying), 0u);
  EXPECT_FALSE(parse_face(lying, 0).has_value());
}

}  // namespace
}  // namespace tarnwick::text
