#pragma once
// The zlib stream of a raster, built while the raster is still being drawn. The rows are handed
// over in blocks, in any order and from any thread; the row filtering and segment compression
// that a block completes run at once on the thread that handed it over (and on the pool). Rows
// are filtered once they and the row above them are final, and a segment is compressed once
// every row it covers is filtered, so the stream is byte for byte the one built from the
// finished raster.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/huge_pages.h"
#include "common/worker_pool.h"

namespace tarnwick::png {

class ZlibStreamBuilder {
 public:
  // `pixels` is the whole raster; the caller writes the rows of a block before handing it over.
  // Blocks are `block_rows` rows each, the last one possibly shorter.
  ZlibStreamBuilder(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                    std::size_t height, std::size_t block_rows);
  ZlibStreamBuilder(const ZlibStreamBuilder&) = delete;
  ZlibStreamBuilder& operator=(const ZlibStreamBuilder&) = delete;
  ~ZlibStreamBuilder();

  std::size_t block_count() const { return blocks_; }

  // Block `index` is final; every block is handed over exactly once. Segments it completes are
  // compressed by tasks on the pool.
  void block_ready(std::size_t index);
  // Once every block has been handed over: waits for the last compressions.
  void finish();

  // After finish(): the stream (0x78 0x9C, the segments, the Adler-32).
  std::size_t stream_size() const;
  void append_stream(std::vector<std::uint8_t>& out) const;
  // The CRC-32 of `crc`'s bytes followed by the stream, from the segments' own CRCs.
  std::uint32_t continue_crc32(std::uint32_t crc) const;

 private:
  struct Segment {
    std::atomic<std::uint32_t> waiting{0};  // blocks not yet filtered that the segment covers
    std::size_t size = 0;                   // compressed bytes
    std::vector<std::uint8_t> spill;        // the compressed bytes when the slot was too small
    std::uint32_t adler = 1;
    std::uint32_t crc = 0;
    std::span<const std::uint8_t> bytes(const std::uint8_t* slot) const;
  };

  std::uint32_t combined_adler() const;
  std::size_t block_bytes_begin(std::size_t block) const;
  std::size_t block_bytes_end(std::size_t block) const;
  void filter_block(std::size_t block);
  void compress_segment(std::size_t index);

  std::span<const std::uint8_t> pixels_;
  std::size_t bytes_per_row_;
  std::size_t height_;
  std::size_t block_rows_;
  std::size_t blocks_;
  std::size_t filtered_size_;
  HugeBytes filtered_;
  // Blocks wait for themselves and for the block above (whose last row they filter against).
  std::unique_ptr<std::atomic<std::uint32_t>[]> block_waiting_;
  std::size_t segment_count_;
  std::unique_ptr<Segment[]> segments_;
  std::size_t slot_bytes_;
  HugeBytes slots_;  // one slot of compressed bytes per segment
  // Last: destroyed first, so that running compressions end before the buffers they use.
  pool::TaskGroup compressions_;
};

}  // namespace tarnwick::png
