#pragma once
// The zlib stream of a raster, built while the raster is still being drawn. The rows are handed
// over in blocks, in any order and from any thread; the filter choice and segment compression
// that a block completes run at once on the thread that handed it over (and on the pool). A
// block's filters are chosen once it and the block above it are final, and a segment is
// compressed once the filters of every row it covers are chosen, so the stream is byte for byte
// the one built from the finished raster.
//
// Memory stays close to the raster and the stream themselves: a segment's filtered bytes are
// made from the raster by the task that compresses them, into a buffer of the segment's size
// that lives as long as the task, as does the room it is compressed into; finished segments are
// appended to the output in order as soon as the segments before them are there, and only a
// segment that finishes early is kept meanwhile, in a buffer of its own compressed size.
//
// A buffer the system refuses stops the stream: the first such failure is kept, the work not yet
// started is skipped, and finish() reports it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/worker_pool.h"

namespace tarnwick::png {

class ZlibStreamBuilder {
 public:
  // Called with the number of rows from the top that the builder will not read again, growing
  // from call to call, under the builder's lock.
  using RowsDone = std::function<void(std::size_t rows)>;

  // `pixels` is the whole raster; the caller writes the rows of a block before handing it over.
  // Blocks are `block_rows` rows each, the last one possibly shorter. The stream is appended to
  // `out` (which it must outlive) as it is built: reserving zlib_stream_bound bytes of room
  // beforehand spares it from moving.
  ZlibStreamBuilder(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                    std::size_t height, std::size_t block_rows, std::vector<std::uint8_t>& out,
                    RowsDone rows_done = {});
  ZlibStreamBuilder(const ZlibStreamBuilder&) = delete;
  ZlibStreamBuilder& operator=(const ZlibStreamBuilder&) = delete;
  ~ZlibStreamBuilder();

  std::size_t block_count() const { return blocks_; }

  // Block `index` is final; every block is handed over exactly once. Segments it completes are
  // compressed by tasks on the pool.
  void block_ready(std::size_t index);
  // Once every block has been handed over: waits for the last compressions, after which the
  // whole stream (0x78 0x9C, the segments, the Adler-32) is in the output, or gives the
  // MemoryError of the first buffer that could not be allocated.
  Status finish();

  // After finish(): the stream's length and its CRC-32, combined from the segments' own.
  std::size_t stream_size() const { return written_bytes_; }
  std::uint32_t stream_crc32() const { return crc_; }

 private:
  // A segment compressed before the segments ahead of it were written: held until they are.
  struct Waiting {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0;
    std::uint32_t adler = 1;
    bool ready = false;
  };

  std::size_t segment_length(std::size_t index) const;
  void choose_block_filters(std::size_t block);
  void compress_segment(std::size_t index);
  Status deflate_into_output(std::size_t index);
  Status segment_compressed(std::size_t index, std::span<const std::uint8_t> bytes,
                            std::uint32_t crc, std::uint32_t adler);
  Status append_locked(std::span<const std::uint8_t> bytes, std::uint32_t crc);
  Status write_segment_locked(std::size_t index, std::span<const std::uint8_t> bytes,
                              std::uint32_t crc, std::uint32_t adler);

  std::span<const std::uint8_t> pixels_;
  std::size_t bytes_per_row_;
  std::size_t height_;
  std::size_t block_rows_;
  std::size_t blocks_;
  std::size_t filtered_size_;
  std::unique_ptr<std::uint8_t[]> row_filters_;
  // Blocks wait for themselves and for the block above (whose last row they filter against).
  std::unique_ptr<std::atomic<std::uint32_t>[]> block_waiting_;
  std::size_t segment_count_;
  // Per segment: blocks covering it whose filters are not chosen yet.
  std::unique_ptr<std::atomic<std::uint32_t>[]> segment_waiting_;

  // The writing in order, under the lock.
  std::mutex write_lock_;
  std::vector<std::uint8_t>& out_;
  RowsDone rows_done_;
  std::unique_ptr<Waiting[]> waiting_;
  std::size_t next_segment_ = 0;
  std::size_t written_bytes_ = 0;
  std::uint32_t crc_ = 0;
  std::uint32_t adler_ = 1;

  pool::FirstError failure_;

  // Last: destroyed first, so that running compressions end before what they use.
  pool::TaskGroup compressions_;
};

}  // namespace tarnwick::png
