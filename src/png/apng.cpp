/*
 * Assembles an animated PNG in one buffer under a mutex. create checks its arguments, reserves the
 * file's room and writes the fixed chunks. add_frame accepts frames in any order and writes each
 * one only once every earlier frame is written. finish appends IEND and hands the buffer over.
 * Each fcTL and fdAT takes the next value of the single counter sequence_ as it is written, which
 * is why early frames wait in waiting_ rather than being written at once.
 */
#include "png/apng.h"

#include <algorithm>

#include "common/allocation_failure.h"
#include "common/fault.h"
#include "common/huge_pages.h"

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

// A frame's stream as fdAT chunks, each led by the next sequence number; `stream_crc` serves
// when the stream fits one chunk.
void write_fdat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> stream,
                std::uint32_t stream_crc, std::uint32_t& sequence, std::uint64_t max_chunk_bytes) {
  // Positive, since create requires max_chunk_bytes above kSequenceBytes.
  const std::uint64_t piece_limit = max_chunk_bytes - kSequenceBytes;
  std::size_t offset = 0;
  // A do-while, so an empty stream still gets one fdAT carrying its sequence number.
  do {
    const std::size_t piece = std::min<std::size_t>(stream.size() - offset, piece_limit);
    std::vector<std::uint8_t> head;
    put_u32_be(head, sequence++);
    // Only when the whole stream fits one chunk (offset 0) does the caller's CRC cover the chunk's
    // data; pieces are summed afresh.
    if (piece == stream.size()) {
      write_png_chunk(out, "fdAT", head, stream, stream_crc);
    } else {
      write_png_chunk(out, "fdAT", head, stream.subspan(offset, piece));
    }
    offset += piece;
  } while (offset < stream.size());
}

std::uint64_t chunks_for(std::uint64_t bytes, std::uint64_t per_chunk) {
  // Ceiling division with a floor of 1 for an empty stream: 10 bytes at 4 per chunk give (10 + 3)
  // / 4 = 3.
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

// For a 10-byte stream and max_chunk_bytes 8, each chunk holds 4 bytes, so 3 chunks and 10 + 64 +
// 48 = 122.
std::uint64_t apng_frame_bytes(std::uint64_t stream_bytes, std::uint64_t max_chunk_bytes) {
  // 64 bytes of framing for the fcTL and the first data chunk, 16 for every further one.
  return stream_bytes + 64 + 16 * chunks_for(stream_bytes, max_chunk_bytes - kSequenceBytes);
}

ApngWriter::ApngWriter(std::size_t frames, std::uint32_t width, std::uint32_t height,
                       ApngTiming timing, std::uint64_t max_chunk_bytes)
    : waiting_(frames), width_(width), height_(height), timing_(timing),
      max_chunk_bytes_(max_chunk_bytes) {}

Result<std::unique_ptr<ApngWriter>> ApngWriter::create(std::size_t frames, std::uint32_t width,
                                                       std::uint32_t height,
                                                       std::uint32_t pixels_per_metre,
                                                       ApngTiming timing, std::uint64_t room,
                                                       std::uint64_t max_chunk_bytes) {
  if (frames == 0) raise_fault("an APNG needs at least one frame");
  // The lower bound leaves room for data after the sequence number; the upper keeps a chunk within
  // the PNG limit.
  if (max_chunk_bytes <= kSequenceBytes || max_chunk_bytes > kMaxChunkBytes) {
    raise_fault("APNG chunks of " + std::to_string(max_chunk_bytes) + " bytes");
  }
  std::unique_ptr<ApngWriter> writer(
      new ApngWriter(frames, width, height, timing, max_chunk_bytes));
  std::vector<std::uint8_t>& out = writer->out_;
  if (!try_reserve(out, room)) return allocation_failure("APNG file", room);
  advise_huge_pages(out.data(), room);
  write_signature(out);
  write_ihdr(out, width, height);
  write_phys(out, pixels_per_metre);
  write_actl(out, static_cast<std::uint32_t>(frames), timing.infinite);
  return writer;
}

void ApngWriter::add_frame(std::size_t index, std::vector<std::uint8_t> stream,
                           std::uint32_t stream_crc) {
  const std::lock_guard lock(lock_);
  // Rejects an index past the end, one already written (below next_frame_), and one already
  // waiting.
  if (index >= waiting_.size() || index < next_frame_ || waiting_[index].ready) {
    raise_fault("APNG frame " + std::to_string(index) + " added twice or past the last frame");
  }
  // An early frame is parked with its stream moved in until every frame before it is written.
  if (index != next_frame_) {
    waiting_[index] = {std::move(stream), stream_crc, true};
    return;
  }
  write_frame_locked(stream, stream_crc);
  // Releases the written stream before draining, so it is not held while later frames are written.
  stream = {};
  // write_frame_locked advances next_frame_, so this writes consecutive waiting frames and stops
  // at the first gap.
  while (next_frame_ < waiting_.size() && waiting_[next_frame_].ready) {
    Waiting& waiting = waiting_[next_frame_];
    write_frame_locked(waiting.stream, waiting.crc);
    waiting = {};
  }
}

void ApngWriter::write_frame_locked(std::span<const std::uint8_t> stream, std::uint32_t crc) {
  write_fctl(out_, sequence_++, width_, height_, timing_.delay_num, timing_.delay_den);
  // Only the first frame goes in IDAT, which carries no sequence number; later frames use fdAT and
  // the shared counter.
  if (next_frame_ > 0) {
    write_fdat(out_, stream, crc, sequence_, max_chunk_bytes_);
  } else if (stream.size() <= max_chunk_bytes_) {
    write_png_chunk(out_, "IDAT", {}, stream, crc);
  } else {
    write_idat(out_, stream, max_chunk_bytes_);
  }
  ++next_frame_;
}

std::vector<std::uint8_t> ApngWriter::finish() {
  const std::lock_guard lock(lock_);
  if (next_frame_ != waiting_.size()) raise_fault("an APNG finished before all its frames");
  write_png_chunk(out_, "IEND", {});
  // Moves the buffer out, leaving the writer without its file.
  return std::move(out_);
}

}  // namespace tarnwick::png
