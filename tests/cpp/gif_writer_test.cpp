/*
 * Checks the GIF writer byte for byte. It covers the header with its screen size and two-entry
 * global table, the looping application extension, and the colour table size field. For a frame it
 * covers the graphic control extension, the image descriptor, the local colour table padded to a
 * power of two, the minimum code size, and the LZW sub-blocks. Frame data is read back with the
 * reference sub-block reader and LZW decoder, so the encoder is never checked against itself.
 * Frames are first coded with code_gif_image and then written with write_gif_frame.
 */
#include "gif/gif_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fault.h"
#include "gif_test_support.h"

namespace tarnwick::gif {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes slice(const Bytes& bytes, std::size_t begin, std::size_t length) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
               bytes.begin() + static_cast<std::ptrdiff_t>(begin + length));
}

// Every frame gets delay 7, which appears as the 0x07 byte in the expected graphic control blocks.
GifFrame frame_of(std::uint16_t width, std::uint16_t height, std::vector<RgbColour> palette,
                  Bytes indices) {
  GifFrame frame;
  frame.palette = std::move(palette);
  frame.indices = std::move(indices);
  frame.width = width;
  frame.height = height;
  frame.delay = 7;
  return frame;
}

// Codes and writes one frame, as the export does in two steps.
bool write_frame(Bytes& out, const GifFrame& frame) {
  // An empty result means the frame could not be coded, and the helper then writes nothing.
  auto image = code_gif_image(frame);
  if (!image) return false;
  write_gif_frame(out, frame, *image);
  return true;
}

TEST(GifWriter, HeaderScreenAndGlobalTable) {
  Bytes out;
  // The width 0x1234 is stored low byte first as 0x34, 0x12; the height is 3.
  write_gif_header(out, 0x1234, 3);
  EXPECT_EQ(out, (Bytes{'G', 'I', 'F', '8', '9', 'a', 0x34, 0x12, 3, 0, 0x80, 0, 0,
                        0, 0, 0, 0, 0, 0}));
}

TEST(GifWriter, LoopingExtensionLoopsForever) {
  Bytes out;
  write_looping_extension(out);
  EXPECT_EQ(out, (Bytes{0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.',
                        '0', 0x03, 0x01, 0x00, 0x00, 0x00}));
}

// A field of f means 2^(f + 1) entries. So 3 entries need field 1, which gives room for 4, and 129
// entries need field 7, which gives room for 256.
TEST(GifWriter, TableSizeFieldCoversThePalette) {
  const std::pair<std::size_t, int> cases[] = {{1, 0}, {2, 0},  {3, 1},  {4, 1},   {5, 2},
                                               {8, 2}, {9, 3},  {16, 3}, {17, 4},  {128, 6},
                                               {129, 7}, {256, 7}};
  for (const auto& [entries, field] : cases) EXPECT_EQ(colour_table_size_field(entries), field);
}

TEST(GifWriter, OneColourFrameLayout) {
  Bytes out;
  ASSERT_TRUE(write_frame(out, frame_of(3, 2, {{10, 20, 30}}, Bytes(6, 0))));
  // Graphic control: disposal 1, no user input, no transparency; delay 7; index 0.
  EXPECT_EQ(slice(out, 0, 8), (Bytes{0x21, 0xF9, 0x04, 0x04, 0x07, 0x00, 0x00, 0x00}));
  // Image descriptor at (0, 0), 3 x 2, local table of 2 entries.
  EXPECT_EQ(slice(out, 8, 10), (Bytes{0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x80}));
  // The colour, then black up to two entries.
  EXPECT_EQ(slice(out, 18, 6), (Bytes{10, 20, 30, 0, 0, 0}));
  // The code size never drops below 2, even for a single colour.
  EXPECT_EQ(out[24], 2);  // minimum code size
  std::size_t pos = 25;
  const Bytes data = testing::read_sub_blocks(out, pos);
  EXPECT_EQ(pos, out.size());
  EXPECT_EQ(testing::lzw_decode(data, 2).indices, Bytes(6, 0));
}

// The packed descriptor byte sits at 17, after the 8-byte control block and the first 9 descriptor
// bytes. The table has 3 << (field + 1) bytes; field 6 gives 384. The table is sized by the
// palette, but the code size follows the largest index used: {100, 3} keeps table field 6 yet
// codes at 2.
TEST(GifWriter, PaletteSizeSetsTableAndCodeSize) {
  struct Case {
    std::size_t palette;
    std::uint8_t largest;  // the largest index used
    int size_field;
    int code_size;
  };
  const Case cases[] = {{3, 2, 1, 2}, {5, 4, 2, 3}, {100, 99, 6, 7}, {100, 3, 6, 2},
                        {256, 255, 7, 8}, {256, 127, 7, 7}};
  for (const Case& c : cases) {
    std::vector<RgbColour> palette(c.palette);
    for (std::size_t i = 0; i < c.palette; ++i) palette[i] = {static_cast<std::uint8_t>(i), 1, 2};
    Bytes indices(40 * 30);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<std::uint8_t>(i % (c.largest + 1u));
    }
    Bytes out;
    ASSERT_TRUE(write_frame(out, frame_of(40, 30, palette, indices)));
    EXPECT_EQ(out[17], 0x80 | c.size_field) << c.palette;
    const std::size_t table = std::size_t{3} << (c.size_field + 1);
    for (std::size_t i = 3 * c.palette; i < table; ++i) EXPECT_EQ(out[18 + i], 0) << i;
    EXPECT_EQ(out[18 + table], c.code_size) << c.palette;
    std::size_t pos = 19 + table;
    const Bytes data = testing::read_sub_blocks(out, pos);
    EXPECT_EQ(pos, out.size());
    EXPECT_EQ(testing::lzw_decode(data, c.code_size).indices, indices);
  }
}

// The packed byte 0x07 combines disposal 1 (0x04), user input (0x02) and transparency (0x01).
// Delay 0x0102 follows low byte first, then transparent index 1.
TEST(GifWriter, TransparentIndexAndUserInputAreFlagged) {
  GifFrame frame = frame_of(1, 1, {{1, 2, 3}, {4, 5, 6}}, Bytes{1});
  frame.transparent = 1;
  frame.user_input = true;
  frame.delay = 0x0102;
  Bytes out;
  ASSERT_TRUE(write_frame(out, frame));
  EXPECT_EQ(slice(out, 0, 8), (Bytes{0x21, 0xF9, 0x04, 0x07, 0x02, 0x01, 0x01, 0x00}));
}

// In order, these are: 3 indices for a 2 x 2 frame, an empty palette, and index 1 into a one-entry
// palette. write_gif_frame also rejects an empty palette on its own.
TEST(GifWriter, InconsistentFramesAreFaults) {
  EXPECT_THROW((void)code_gif_image(frame_of(2, 2, {{0, 0, 0}}, Bytes(3, 0))), Fault);
  EXPECT_THROW((void)code_gif_image(frame_of(1, 1, {}, Bytes(1, 0))), Fault);
  EXPECT_THROW((void)code_gif_image(frame_of(1, 1, {{0, 0, 0}}, Bytes{1})), Fault);
  Bytes out;
  EXPECT_THROW(write_gif_frame(out, frame_of(1, 1, {}, Bytes(1, 0)), CodedImage{}), Fault);
}

}  // namespace
}  // namespace tarnwick::gif
