#include "png/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/allocation_failure.h"
#include "common/fault.h"
#include "common/huge_pages.h"
#include "png/zlib_stream.h"

namespace tarnwick::png {

namespace {

constexpr char kIdat[5] = "IDAT";
// Length, type and CRC around a chunk's data.
constexpr std::size_t kChunkFraming = 12;

void put_u32_be_at(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

std::uint32_t idat_crc_start() {
  return crc32_of({reinterpret_cast<const std::uint8_t*>(kIdat), 4});
}

// The IDAT chunk opened at `at` (length field, type, then its data up to the end of `out`) cut
// into consecutive chunks of at most `max_chunk_bytes` of data. The pieces move towards the end
// from the last one down, so every piece is still unmoved when it is reached.
void split_idat_in_place(std::vector<std::uint8_t>& out, std::size_t at,
                         std::uint64_t max_chunk_bytes) {
  const std::size_t data_at = at + 8;
  const std::size_t data_bytes = out.size() - data_at;
  const std::size_t pieces = (data_bytes + max_chunk_bytes - 1) / max_chunk_bytes;
  out.resize(at + data_bytes + kChunkFraming * pieces);
  for (std::size_t i = pieces; i-- > 0;) {
    const std::size_t from = data_at + i * max_chunk_bytes;
    const std::size_t length = std::min<std::size_t>(max_chunk_bytes, data_bytes - i * max_chunk_bytes);
    const std::size_t header = at + i * (max_chunk_bytes + kChunkFraming);
    std::memmove(out.data() + header + 8, out.data() + from, length);
    put_u32_be_at(out, header, static_cast<std::uint32_t>(length));
    std::memcpy(out.data() + header + 4, kIdat, 4);
    put_u32_be_at(out, header + 8 + length,
                  continue_crc32(idat_crc_start(), {out.data() + header + 8, length}));
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_rgba_png(std::span<const std::uint8_t> pixels,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::optional<std::uint32_t> pixels_per_metre) {
  const std::uint64_t bytes_per_row = std::uint64_t{width} * 4;
  // width·height fits 64 bits; the byte count is compared without forming it.
  const std::uint64_t pixel_count = std::uint64_t{width} * height;
  if (pixels.size() % 4 != 0 || pixels.size() / 4 != pixel_count) {
    raise_fault("png data: " + std::to_string(pixels.size()) + " bytes for " +
                std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  auto file = PngFileWriter::create(width, height, pixels_per_metre);
  if (!file) return std::move(file).error();
  ZlibStreamBuilder stream(pixels, bytes_per_row, height, height, file->stream_target());
  for (std::size_t block = 0; block < stream.block_count(); ++block) stream.block_ready(block);
  if (Status finished = stream.finish(); !finished) return std::move(finished).error();
  return file->finish(stream);
}

Result<PngFileWriter> PngFileWriter::create(std::uint32_t width, std::uint32_t height,
                                            std::optional<std::uint32_t> pixels_per_metre,
                                            std::uint64_t max_chunk_bytes) {
  if (max_chunk_bytes == 0 || max_chunk_bytes > kMaxChunkBytes) {
    raise_fault("IDAT chunks of " + std::to_string(max_chunk_bytes) + " bytes");
  }
  const std::uint64_t stream_bound = zlib_stream_bound((std::uint64_t{width} * 4 + 1) * height);
  // The fixed chunks and the framing of every chunk a long stream may need.
  const std::uint64_t room =
      128 + stream_bound + kChunkFraming * ((stream_bound + max_chunk_bytes - 1) / max_chunk_bytes);
  PngFileWriter file(max_chunk_bytes);
  std::vector<std::uint8_t>& out = file.out_;
  if (!try_reserve(out, room)) return allocation_failure("PNG file", room);
  advise_huge_pages(out.data(), room);
  write_signature(out);
  write_ihdr(out, width, height);
  if (pixels_per_metre) write_phys(out, *pixels_per_metre);
  file.idat_at_ = out.size();
  put_u32_be(out, 0);  // the length, once the stream is complete
  out.insert(out.end(), kIdat, kIdat + 4);
  return file;
}

std::vector<std::uint8_t> PngFileWriter::finish(const ZlibStreamBuilder& stream) {
  const std::size_t stream_size = stream.stream_size();
  if (out_.size() != idat_at_ + 8 + stream_size) {
    raise_fault("the PNG stream was not appended to its file");
  }
  if (stream_size <= max_chunk_bytes_) {
    // One IDAT, its CRC combined from the stream's.
    put_u32_be_at(out_, idat_at_, static_cast<std::uint32_t>(stream_size));
    put_u32_be(out_, static_cast<std::uint32_t>(crc32_combine(
                         idat_crc_start(), stream.stream_crc32(), static_cast<z_off_t>(stream_size))));
  } else {
    split_idat_in_place(out_, idat_at_, max_chunk_bytes_);
  }
  write_png_chunk(out_, "IEND", {});
  return std::move(out_);
}

}  // namespace tarnwick::png
