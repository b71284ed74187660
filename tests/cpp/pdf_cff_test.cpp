// CFF font programs made CID-keyed: the result converts to itself again (so the CID-keyed path
// reads what the name-keyed path writes), its Top DICT starts with the ROS, and damaged tables
// give errors, never reads outside the table.
#include "pdf/cff_cid.h"

#include <gtest/gtest.h>
#include <hb-subset.h>
#include <hb.h>

#include <random>
#include <vector>

#include "text/embedded_fonts.h"

namespace tarnwick::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The CFF table of an embedded math font, subsetted by HarfBuzz to `glyphs` when given.
Bytes cff_table(text::EmbeddedFont font, std::vector<unsigned> glyphs = {}) {
  const auto bytes = text::embedded_font_bytes(font);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_face_t* source = hb_face_reference(face);
  if (!glyphs.empty()) {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    for (const unsigned g : glyphs) hb_set_add(hb_subset_input_glyph_set(input), g);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_face_destroy(source);
    source = hb_subset_or_fail(face, input);
    hb_subset_input_destroy(input);
  }
  hb_blob_t* table = hb_face_reference_table(source, HB_TAG('C', 'F', 'F', ' '));
  unsigned length = 0;
  const char* data = hb_blob_get_data(table, &length);
  Bytes out(data, data + length);
  hb_blob_destroy(table);
  hb_face_destroy(source);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

// The Top DICT's bytes: header, Name INDEX, then the one-item Top DICT INDEX.
Bytes top_dict(const Bytes& cff) {
  auto skip_index = [&](std::size_t at) {
    const std::size_t count = cff[at] << 8 | cff[at + 1];
    if (count == 0) return at + 2;
    const std::size_t off_size = cff[at + 2];
    std::size_t last = 0;
    for (std::size_t k = 0; k < off_size; ++k)
      last = last << 8 | cff[at + 3 + count * off_size + k];
    return at + 3 + (count + 1) * off_size + last - 1;
  };
  const std::size_t top = skip_index(cff[2]);
  const std::size_t off_size = cff[top + 2];
  std::size_t end = 0;
  for (std::size_t k = 0; k < off_size; ++k) end = end << 8 | cff[top + 3 + 2 * off_size + k];
  const std::size_t data = top + 3 + 2 * off_size;
  return Bytes(cff.begin() + static_cast<long>(data),
               cff.begin() + static_cast<long>(data + end - 1));
}

TEST(PdfCff, NameKeyedFontsBecomeCidKeyedAndStaySo) {
  for (const auto font : {text::EmbeddedFont::FiraMath, text::EmbeddedFont::StixTwoMath}) {
    const Bytes source = cff_table(font, {0, 36, 37, 300, 1000});
    ASSERT_FALSE(source.empty());
    const auto converted = cid_keyed_cff(source);
    ASSERT_TRUE(converted.ok()) << converted.error().message;
    // The ROS operator (12 30) ends the Top DICT's first entry: three five-byte operands.
    const Bytes top = top_dict(*converted);
    ASSERT_GE(top.size(), 17u);
    EXPECT_EQ(top[15], 12);
    EXPECT_EQ(top[16], 30);
    const auto again = cid_keyed_cff(*converted);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *converted);
  }
}

TEST(PdfCff, WholeFontsConvert) {
  const Bytes source = cff_table(text::EmbeddedFont::FiraMath);
  const auto converted = cid_keyed_cff(source);
  ASSERT_TRUE(converted.ok()) << converted.error().message;
  EXPECT_GT(converted->size(), source.size() / 2);
}

TEST(PdfCff, DamagedTablesGiveErrorsNotCrashes) {
  const Bytes source = cff_table(text::EmbeddedFont::FiraMath, {0, 36, 37, 38});
  ASSERT_FALSE(source.empty());
  std::size_t refused = 0;
  for (std::size_t length = 0; length < source.size(); ++length) {
    const Bytes cut(source.begin(), source.begin() + static_cast<long>(length));
    refused += !cid_keyed_cff(cut).ok();
  }
  EXPECT_GT(refused, source.size() / 2);
  std::mt19937 random(11);
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes damaged = source;
    for (int k = 0; k < 4; ++k)
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    (void)cid_keyed_cff(damaged);
  }
  const auto empty = cid_keyed_cff({});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "CFF font program: no CFF header");
}

}  // namespace
}  // namespace tarnwick::pdf
