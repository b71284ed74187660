#pragma once
// A whole PNG file of 8-bit RGBA rows, assembled from the stream pieces of png_encode.h: the
// signature, IHDR, an optional pHYs, the zlib stream as IDAT, IEND.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "png/png_encode.h"

namespace tarnwick::png {

class ZlibStreamBuilder;

// `pixels` must hold width × height × 4 bytes (checked by the caller; a mismatch is an internal
// fault). Without a resolution no pHYs chunk is written. Fails only with the MemoryError of a
// buffer the system refuses.
Result<std::vector<std::uint8_t>> encode_rgba_png(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::optional<std::uint32_t> pixels_per_metre = {});

// A PNG file written around its zlib stream while the stream is built, so that the stream is
// never copied: the signature, IHDR, pHYs (with a resolution) and the IDAT chunk's header come
// first, with room behind them for the longest stream the image can give (address space only:
// its pages are used as the stream reaches them); once the stream is complete the chunk is
// closed and IEND written. A stream longer than one chunk can hold is split in place over
// consecutive IDAT chunks of at most `max_chunk_bytes` (only tests lower it).
class PngFileWriter {
 public:
  // The writer with the file's head written and its room reserved, or the MemoryError of room
  // the system refuses.
  static Result<PngFileWriter> create(std::uint32_t width, std::uint32_t height,
                                      std::optional<std::uint32_t> pixels_per_metre,
                                      std::uint64_t max_chunk_bytes = kMaxChunkBytes);

  // Where the stream is to be appended.
  std::vector<std::uint8_t>& stream_target() { return out_; }
  // The whole file, once `stream` (appended to stream_target()) is finished.
  std::vector<std::uint8_t> finish(const ZlibStreamBuilder& stream);

 private:
  explicit PngFileWriter(std::uint64_t max_chunk_bytes) : max_chunk_bytes_(max_chunk_bytes) {}

  std::vector<std::uint8_t> out_;
  std::size_t idat_at_ = 0;
  std::uint64_t max_chunk_bytes_;
};

}  // namespace tarnwick::png
