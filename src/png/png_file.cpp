#include "png/png_file.h"

#include <zlib.h>

#include <string>

#include "common/fault.h"
#include "common/huge_pages.h"
#include "png/png_encode.h"
#include "png/zlib_stream.h"

namespace tarnwick::png {

std::vector<std::uint8_t> encode_rgba_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height,
                                          std::optional<std::uint32_t> pixels_per_metre) {
  const std::uint64_t bytes_per_row = std::uint64_t{width} * 4;
  // width·height fits 64 bits; the byte count is compared without forming it.
  const std::uint64_t pixel_count = std::uint64_t{width} * height;
  if (pixels.size() % 4 != 0 || pixels.size() / 4 != pixel_count) {
    raise_fault("png data: " + std::to_string(pixels.size()) + " bytes for " +
                std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  ZlibStreamBuilder stream(pixels, bytes_per_row, height, height);
  for (std::size_t block = 0; block < stream.block_count(); ++block) stream.block_ready(block);
  stream.finish();
  return assemble_png(stream, width, height, pixels_per_metre);
}

std::vector<std::uint8_t> assemble_png(const ZlibStreamBuilder& stream, std::uint32_t width,
                                       std::uint32_t height,
                                       std::optional<std::uint32_t> pixels_per_metre) {
  const std::size_t stream_size = stream.stream_size();
  std::vector<std::uint8_t> out;
  out.reserve(stream_size + 128);
  advise_huge_pages(out.data(), stream_size + 128);
  write_signature(out);
  write_ihdr(out, width, height);
  if (pixels_per_metre) write_phys(out, *pixels_per_metre);
  if (stream_size <= kMaxChunkBytes) {
    // One IDAT written straight from the segments, its CRC combined from theirs.
    static constexpr char kType[4] = {'I', 'D', 'A', 'T'};
    put_u32_be(out, static_cast<std::uint32_t>(stream_size));
    out.insert(out.end(), kType, kType + 4);
    stream.append_stream(out);
    const auto type_crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(kType), 4));
    put_u32_be(out, stream.continue_crc32(type_crc));
  } else {
    std::vector<std::uint8_t> joined;
    joined.reserve(stream_size);
    stream.append_stream(joined);
    write_idat(out, joined);
  }
  write_png_chunk(out, "IEND", {});
  return out;
}

}  // namespace tarnwick::png
