#pragma once
// Animated PNG: every frame of 8-bit RGBA rows compressed with the parallel zlib stream builder
// (frames in parallel, each frame's rows and segments in parallel too) and assembled into the
// APNG chunk sequence: signature, IHDR, pHYs, acTL, then fcTL and IDAT for the first frame and
// fcTL and fdAT for every further one, then IEND.
//
// fcTL and fdAT chunks share one sequence numbering starting at 0. A zlib stream longer than one
// chunk can hold is split over consecutive IDAT or fdAT chunks, each fdAT taking the next
// sequence number, so the numbering stays consecutive.

#include <cstdint>
#include <span>
#include <vector>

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

// The zlib stream of every frame (each width × height × 4 bytes), in frame order.
std::vector<std::vector<std::uint8_t>> compress_frames(
    std::span<const std::span<const std::uint8_t>> frames, std::uint32_t width,
    std::uint32_t height);

// The whole file from the frames' zlib streams (at least one). `max_chunk_bytes` is the most
// data one IDAT or fdAT chunk carries; only tests lower it.
std::vector<std::uint8_t> assemble_apng(std::span<const std::vector<std::uint8_t>> streams,
                                        std::uint32_t width, std::uint32_t height,
                                        std::uint32_t pixels_per_metre, ApngTiming timing,
                                        std::uint64_t max_chunk_bytes = kMaxChunkBytes);

}  // namespace tarnwick::png
