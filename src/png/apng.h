#pragma once
// Animated PNG: the frames' zlib streams (each built by the parallel zlib stream builder)
// assembled into the APNG chunk sequence: signature, IHDR, pHYs, acTL, then fcTL and IDAT for the
// first frame and fcTL and fdAT for every further one, then IEND.
//
// fcTL and fdAT chunks share one sequence numbering starting at 0. A zlib stream longer than one
// chunk can hold is split over consecutive IDAT or fdAT chunks, each fdAT taking the next
// sequence number, so the numbering stays consecutive.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/error.h"
#include "png/png_encode.h"

namespace tarnwick::png {

struct ApngTiming {
  std::uint16_t delay_num = 0;  // frame delay in seconds, as a fraction
  std::uint16_t delay_den = 0;
  bool infinite = true;         // loop forever, else play once
};

// Appends fcTL: the frame covers the whole canvas, no disposal, source blending.
void write_fctl(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::uint32_t width,
                std::uint32_t height, std::uint16_t delay_num, std::uint16_t delay_den);

// An animated PNG written frame by frame: the fixed chunks at once, then each frame's chunks as
// soon as its stream and those of all frames before it are there. Frames may arrive in any order
// and from any thread; one that arrives early waits, and every stream is released once written,
// so the streams are never held twice.
class ApngWriter {
 public:
  // The writer with the fixed chunks written and `room` reserved for the file at once (see
  // apng_frame_bytes), or the MemoryError of room the system refuses. `max_chunk_bytes` is the
  // most data one IDAT or fdAT chunk carries (only tests lower it).
  static Result<std::unique_ptr<ApngWriter>> create(std::size_t frames, std::uint32_t width,
                                                    std::uint32_t height,
                                                    std::uint32_t pixels_per_metre,
                                                    ApngTiming timing, std::uint64_t room,
                                                    std::uint64_t max_chunk_bytes = kMaxChunkBytes);
  ApngWriter(const ApngWriter&) = delete;
  ApngWriter& operator=(const ApngWriter&) = delete;

  // Frame `index`'s zlib stream and the stream's CRC-32; every frame is added exactly once.
  void add_frame(std::size_t index, std::vector<std::uint8_t> stream, std::uint32_t stream_crc);
  // Once every frame is added: the whole file.
  std::vector<std::uint8_t> finish();

 private:
  struct Waiting {
    std::vector<std::uint8_t> stream;
    std::uint32_t crc = 0;
    bool ready = false;
  };
  ApngWriter(std::size_t frames, std::uint32_t width, std::uint32_t height, ApngTiming timing,
             std::uint64_t max_chunk_bytes);
  void write_frame_locked(std::span<const std::uint8_t> stream, std::uint32_t crc);

  std::mutex lock_;
  std::vector<std::uint8_t> out_;
  std::vector<Waiting> waiting_;
  std::size_t next_frame_ = 0;
  std::uint32_t sequence_ = 0;
  std::uint32_t width_, height_;
  ApngTiming timing_;
  std::uint64_t max_chunk_bytes_;
};

// The room one frame takes in the file for a stream of `stream_bytes`: the stream and the
// framing of its fcTL and data chunks. The fixed chunks take kApngFixedBytes more.
std::uint64_t apng_frame_bytes(std::uint64_t stream_bytes,
                               std::uint64_t max_chunk_bytes = kMaxChunkBytes);
inline constexpr std::uint64_t kApngFixedBytes = 128;

}  // namespace tarnwick::png
