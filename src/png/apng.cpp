#include "png/apng.h"

#include <algorithm>

#include "common/fault.h"
#include "common/huge_pages.h"
#include "common/worker_pool.h"

namespace tarnwick::png {

namespace {

constexpr std::size_t kSequenceBytes = 4;

void put_u16_be(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void write_actl(std::vector<std::uint8_t>& out, std::uint32_t frames, bool infinite) {
  std::vector<std::uint8_t> data;
  put_u32_be(data, frames);
  put_u32_be(data, infinite ? 0 : 1);  // number of plays, 0 = forever
  write_png_chunk(out, "acTL", data);
}

// A frame's stream as fdAT chunks, each led by the next sequence number.
void write_fdat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> stream,
                std::uint32_t& sequence, std::uint64_t max_chunk_bytes) {
  const std::uint64_t piece_limit = max_chunk_bytes - kSequenceBytes;
  std::size_t offset = 0;
  do {
    const std::size_t piece = std::min<std::size_t>(stream.size() - offset, piece_limit);
    std::vector<std::uint8_t> head;
    put_u32_be(head, sequence++);
    write_png_chunk(out, "fdAT", head, stream.subspan(offset, piece));
    offset += piece;
  } while (offset < stream.size());
}

std::uint64_t chunks_for(std::uint64_t bytes, std::uint64_t per_chunk) {
  return std::max<std::uint64_t>(1, (bytes + per_chunk - 1) / per_chunk);
}

}  // namespace

void write_fctl(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::uint32_t width,
                std::uint32_t height, std::uint16_t delay_num, std::uint16_t delay_den) {
  std::vector<std::uint8_t> data;
  put_u32_be(data, sequence);
  put_u32_be(data, width);
  put_u32_be(data, height);
  put_u32_be(data, 0);  // x offset
  put_u32_be(data, 0);  // y offset
  put_u16_be(data, delay_num);
  put_u16_be(data, delay_den);
  data.push_back(0);  // dispose: none
  data.push_back(0);  // blend: source
  write_png_chunk(out, "fcTL", data);
}

std::vector<std::vector<std::uint8_t>> compress_frames(
    std::span<const std::span<const std::uint8_t>> frames, std::uint32_t width,
    std::uint32_t height) {
  const std::size_t bytes_per_row = std::size_t{width} * 4;
  std::vector<std::vector<std::uint8_t>> streams(frames.size());
  pool::for_each_index(frames.size(), [&](std::size_t k) {
    if (frames[k].size() != bytes_per_row * height) {
      raise_fault("APNG frame " + std::to_string(k) + " has " + std::to_string(frames[k].size()) +
                  " bytes");
    }
    streams[k] = encode_zlib_parallel(frames[k], bytes_per_row, height);
  });
  return streams;
}

std::vector<std::uint8_t> assemble_apng(std::span<const std::vector<std::uint8_t>> streams,
                                        std::uint32_t width, std::uint32_t height,
                                        std::uint32_t pixels_per_metre, ApngTiming timing,
                                        std::uint64_t max_chunk_bytes) {
  if (streams.empty()) raise_fault("an APNG needs at least one frame");
  if (max_chunk_bytes <= kSequenceBytes || max_chunk_bytes > kMaxChunkBytes) {
    raise_fault("APNG chunks of " + std::to_string(max_chunk_bytes) + " bytes");
  }
  // One reservation for everything: the streams, 64 bytes of chunk framing per frame, 128 for
  // the fixed chunks, and 16 for every chunk a long stream is split into.
  std::uint64_t reserve = 128;
  for (const auto& stream : streams) {
    reserve += stream.size() + 64 + 16 * chunks_for(stream.size(), max_chunk_bytes - kSequenceBytes);
  }
  std::vector<std::uint8_t> out;
  out.reserve(reserve);
  advise_huge_pages(out.data(), reserve);

  write_signature(out);
  write_ihdr(out, width, height);
  write_phys(out, pixels_per_metre);
  write_actl(out, static_cast<std::uint32_t>(streams.size()), timing.infinite);
  std::uint32_t sequence = 0;
  write_fctl(out, sequence++, width, height, timing.delay_num, timing.delay_den);
  write_idat(out, streams[0], max_chunk_bytes);
  for (std::size_t k = 1; k < streams.size(); ++k) {
    write_fctl(out, sequence++, width, height, timing.delay_num, timing.delay_den);
    write_fdat(out, streams[k], sequence, max_chunk_bytes);
  }
  write_png_chunk(out, "IEND", {});
  return out;
}

}  // namespace tarnwick::png
