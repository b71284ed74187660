#pragma once
// A GIF89a stream written block by block into a byte list: the header with a logical screen and
// a two-entry black global table that no frame refers to, the NETSCAPE2.0 looping extension, and
// frames that each carry a graphic control extension and their own palette.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "gif/quantize.h"

namespace tarnwick::gif {

// Disposal method 1: leave the frame in place.
inline constexpr std::uint8_t kDoNotDispose = 1;

struct GifFrame {
  std::vector<RgbColour> palette;     // 1 to 256 entries
  std::vector<std::uint8_t> indices;  // width × height, row-major from the top
  std::optional<std::uint8_t> transparent;
  std::uint16_t delay = 0;            // hundredths of a second
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool user_input = false;
  std::uint8_t disposal = kDoNotDispose;
};

// "GIF89a", the logical screen descriptor and the global colour table.
void write_gif_header(std::vector<std::uint8_t>& out, std::uint16_t width, std::uint16_t height);

// The NETSCAPE2.0 application extension with loop count 0 (forever).
void write_looping_extension(std::vector<std::uint8_t>& out);

// A frame's indices LZW-coded: the expensive part of writing a frame, done apart so that frames
// can be coded in parallel before the stream is written in order.
struct CodedImage {
  int min_code_size = 2;
  std::vector<std::uint8_t> codes;  // the packed code stream, not yet cut into sub-blocks
};

// Fails only with the MemoryError of room for the codes that the system refuses.
Result<CodedImage> code_gif_image(const GifFrame& frame);

// The graphic control extension, the image descriptor, the local colour table and the image
// data of one frame (`image` coded from it; the frame's indices are not read again).
void write_gif_frame(std::vector<std::uint8_t>& out, const GifFrame& frame,
                     const CodedImage& image);

void write_gif_trailer(std::vector<std::uint8_t>& out);

// The table size field s of a palette: the smallest s >= 0 with 2^(s+1) >= entries.
int colour_table_size_field(std::size_t entries);

}  // namespace tarnwick::gif
