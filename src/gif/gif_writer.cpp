/*
 * Appends a GIF89a stream to a byte vector, one function per block, which callers invoke in stream
 * order: header, looping extension, each frame, then trailer. code_gif_image does a frame's LZW
 * work apart from writing it. write_gif_frame then rechecks only the palette and reuses the coded
 * bytes. Malformed frames raise faults, and only a refused allocation returns an error.
 */
#include "gif/gif_writer.h"

#include <algorithm>
#include <string>

#include "common/allocation_failure.h"
#include "common/fault.h"
#include "gif/lzw.h"

namespace tarnwick::gif {

namespace {

// Little-endian, as every GIF 16-bit field: 300 (0x012C) gives 0x2C, 0x01.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void check_palette(const GifFrame& frame) {
  if (frame.palette.empty() || frame.palette.size() > 256) {
    raise_fault("a GIF frame needs 1 to 256 palette entries, got " +
                std::to_string(frame.palette.size()));
  }
}

void check_frame(const GifFrame& frame) {
  check_palette(frame);
  // Widened first, so 65535 × 65535 cannot overflow int.
  if (frame.indices.size() != std::size_t{frame.width} * frame.height) {
    raise_fault("a GIF frame of " + std::to_string(frame.width) + " x " +
                std::to_string(frame.height) + " px has " + std::to_string(frame.indices.size()) +
                " indices");
  }
}

void write_graphic_control(std::vector<std::uint8_t>& out, const GifFrame& frame) {
  out.insert(out.end(), {0x21, 0xF9, 0x04});
  // Disposal in bits 2–4, user input bit 1, transparency bit 0: disposal 1 with transparency gives
  // 0x05.
  out.push_back(static_cast<std::uint8_t>((frame.disposal & 0x07) << 2 |
                                          (frame.user_input ? 0x02 : 0x00) |
                                          (frame.transparent ? 0x01 : 0x00)));
  put_u16(out, frame.delay);
  // Index 0 when nothing is transparent; the clear flag bit makes it ignored.
  out.push_back(frame.transparent.value_or(0));
  out.push_back(0x00);
}

void write_image_descriptor(std::vector<std::uint8_t>& out, const GifFrame& frame, int size_field) {
  out.push_back(0x2C);
  put_u16(out, frame.left);
  put_u16(out, frame.top);
  put_u16(out, frame.width);
  put_u16(out, frame.height);
  // Local colour table present, not interlaced, unsorted.
  out.push_back(static_cast<std::uint8_t>(0x80 | size_field));
}

void write_local_colour_table(std::vector<std::uint8_t>& out, const GifFrame& frame,
                              int size_field) {
  for (const RgbColour& colour : frame.palette) out.insert(out.end(), colour.begin(), colour.end());
  const std::size_t entries = std::size_t{1} << (size_field + 1);
  // Pads to the declared power of two: 5 colours give field 2, 8 entries, 3 zeroed.
  out.resize(out.size() + (entries - frame.palette.size()) * 3, 0x00);
}

}  // namespace

int colour_table_size_field(std::size_t entries) {
  int field = 0;
  while ((std::size_t{1} << (field + 1)) < entries) ++field;
  return field;
}

void write_gif_header(std::vector<std::uint8_t>& out, std::uint16_t width, std::uint16_t height) {
  static constexpr std::uint8_t kHeader[6] = {'G', 'I', 'F', '8', '9', 'a'};
  out.insert(out.end(), kHeader, kHeader + 6);
  put_u16(out, width);
  put_u16(out, height);
  // Global colour table of two entries present, colour resolution 0, unsorted; background
  // index 0; no aspect ratio. Both entries black.
  out.insert(out.end(), {0x80, 0x00, 0x00});
  out.insert(out.end(), 6, 0x00);
}

void write_looping_extension(std::vector<std::uint8_t>& out) {
  static constexpr std::uint8_t kIdentifier[11] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                   'P', 'E', '2', '.', '0'};
  out.insert(out.end(), {0x21, 0xFF, 0x0B});
  out.insert(out.end(), kIdentifier, kIdentifier + 11);
  // Sub-block of 3: sub-id 1, loop count 0, terminator.
  out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
}

Result<CodedImage> code_gif_image(const GifFrame& frame) {
  check_frame(frame);
  // An empty frame, possible only with a zero side, counts as largest 0.
  const std::uint8_t largest = frame.indices.empty()
                                   ? 0
                                   : *std::max_element(frame.indices.begin(), frame.indices.end());
  // The encoder tests indices only against the code size, which can exceed the palette.
  if (largest >= frame.palette.size()) {
    raise_fault("GIF index " + std::to_string(largest) + " is past a palette of " +
                std::to_string(frame.palette.size()) + " entries");
  }
  CodedImage image;
  image.min_code_size = min_code_size_for(largest);
  const std::size_t room = lzw_code_bound(frame.indices.size());
  // With the bound reserved, lzw_encode does not grow codes.
  if (!try_reserve(image.codes, room)) return allocation_failure("GIF frame", room);
  lzw_encode(frame.indices, image.min_code_size, image.codes);
  return image;
}

void write_gif_frame(std::vector<std::uint8_t>& out, const GifFrame& frame,
                     const CodedImage& image) {
  // Indices are not read here, so only the palette is checked.
  check_palette(frame);
  const int size_field = colour_table_size_field(frame.palette.size());
  write_graphic_control(out, frame);
  write_image_descriptor(out, frame, size_field);
  write_local_colour_table(out, frame, size_field);
  out.push_back(static_cast<std::uint8_t>(image.min_code_size));
  append_sub_blocks(out, image.codes);
}

void write_gif_trailer(std::vector<std::uint8_t>& out) { out.push_back(0x3B); }

}  // namespace tarnwick::gif
