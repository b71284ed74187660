#include "png/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "common/allocation_failure.h"
#include "common/worker_pool.h"
#include "png/png_encode.h"

namespace tarnwick::png {

namespace {

// True for the caller that brings the count to zero: it then sees every write that the other
// callers made before theirs.
bool count_down(std::atomic<std::uint32_t>& waiting) {
  return waiting.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9C};

constexpr std::string_view kWhat = "PNG stream";

// `count` items in `items`; false, with the failure offered, when the system refuses them.
template <class T>
bool allocate(std::unique_ptr<T[]>& items, std::size_t count, pool::FirstError& failure) {
  items.reset(new (std::nothrow) T[count]);
  if (!items) failure.offer(allocation_failure(kWhat, std::uint64_t{count} * sizeof(T)));
  return items != nullptr;
}

}  // namespace

ZlibStreamBuilder::ZlibStreamBuilder(std::span<const std::uint8_t> pixels,
                                     std::size_t bytes_per_row, std::size_t height,
                                     std::size_t block_rows, std::vector<std::uint8_t>& out,
                                     RowsDone rows_done)
    : pixels_(pixels),
      bytes_per_row_(bytes_per_row),
      height_(height),
      block_rows_(std::max<std::size_t>(block_rows, 1)),
      blocks_((height + block_rows_ - 1) / block_rows_),
      filtered_size_((bytes_per_row + 1) * height),
      segment_count_(segment_count(filtered_size_)),
      out_(out),
      rows_done_(std::move(rows_done)) {
  // Without its bookkeeping the builder takes no block: finish() reports the failure.
  if (!allocate(row_filters_, height, failure_) || !allocate(block_waiting_, blocks_, failure_) ||
      !allocate(segment_waiting_, segment_count_, failure_) ||
      !allocate(waiting_, segment_count_, failure_)) {
    return;
  }
  for (std::size_t b = 0; b < blocks_; ++b) block_waiting_[b].store(b == 0 ? 1 : 2);
  const std::size_t block_bytes = block_rows_ * (bytes_per_row + 1);
  for (std::size_t k = 0; k < segment_count_; ++k) {
    const std::size_t begin = k * kSegmentBytes;
    const std::size_t end = begin + segment_length(k);
    const std::size_t covered = end > begin ? (end - 1) / block_bytes - begin / block_bytes + 1 : 0;
    segment_waiting_[k].store(static_cast<std::uint32_t>(covered));
  }
  // No other thread knows the builder yet.
  if (Status appended = append_locked(kZlibHeader, crc32_of(kZlibHeader)); !appended) {
    failure_.offer(std::move(appended).error());
    return;
  }
  // No rows at all: the one empty segment is complete already.
  if (blocks_ == 0) compress_segment(0);
}

ZlibStreamBuilder::~ZlibStreamBuilder() = default;

std::size_t ZlibStreamBuilder::segment_length(std::size_t index) const {
  return std::min(kSegmentBytes, filtered_size_ - index * kSegmentBytes);
}

void ZlibStreamBuilder::block_ready(std::size_t index) {
  // After a failure the rest is not worth doing (and the bookkeeping may not exist).
  if (failure_.failed()) return;
  if (count_down(block_waiting_[index])) choose_block_filters(index);
  // The block below filters its first row against this block's last one.
  if (index + 1 < blocks_ && count_down(block_waiting_[index + 1])) choose_block_filters(index + 1);
}

void ZlibStreamBuilder::choose_block_filters(std::size_t block) {
  const std::size_t first = block * block_rows_;
  const std::size_t last = std::min(height_, first + block_rows_);
  choose_row_filters(pixels_, bytes_per_row_, first, last, {row_filters_.get(), height_});
  const std::size_t stride = bytes_per_row_ + 1;
  const std::size_t begin = first * stride, end = last * stride;
  for (std::size_t k = begin / kSegmentBytes; k * kSegmentBytes < end; ++k) {
    // A segment takes far longer to compress than a band to filter: handed to the pool, so that
    // this thread goes on with its own work and idle threads take the compressions.
    if (count_down(segment_waiting_[k])) compressions_.run([this, k] { compress_segment(k); });
  }
}

Status ZlibStreamBuilder::finish() {
  compressions_.wait();
  return failure_.outcome();
}

void ZlibStreamBuilder::compress_segment(std::size_t index) {
  if (failure_.failed()) return;
  if (Status done = deflate_into_output(index); !done) failure_.offer(std::move(done).error());
}

Status ZlibStreamBuilder::deflate_into_output(std::size_t index) {
  // The filtered bytes exist only here, one segment at a time per thread.
  const std::size_t length = segment_length(index);
  std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[length]);
  if (!filtered) return allocation_failure(kWhat, length);
  const std::span<std::uint8_t> input(filtered.get(), length);
  filter_data_range(pixels_, bytes_per_row_, {row_filters_.get(), height_},
                    index * kSegmentBytes, input);
  // Room for the worst case, so that deflate finishes the segment in one call: how it cuts its
  // blocks can depend on running out of room, and the stream must not. Only the pages the
  // compressed bytes reach are used, and the buffer lives as long as the task.
  const std::size_t slot_bytes = segment_slot_bytes();
  std::unique_ptr<std::uint8_t[]> slot(new (std::nothrow) std::uint8_t[slot_bytes]);
  if (!slot) return allocation_failure(kWhat, slot_bytes);
  std::vector<std::uint8_t> spill;
  const auto size =
      deflate_segment(input, index + 1 == segment_count_, {slot.get(), slot_bytes}, spill);
  if (!size) return size.error();
  const std::span<const std::uint8_t> bytes =
      spill.empty() ? std::span<const std::uint8_t>(slot.get(), *size) : std::span(spill);
  return segment_compressed(index, bytes, crc32_of(bytes), adler32_of(input));
}

Status ZlibStreamBuilder::segment_compressed(std::size_t index,
                                             std::span<const std::uint8_t> bytes,
                                             std::uint32_t crc, std::uint32_t adler) {
  const std::lock_guard lock(write_lock_);
  if (index != next_segment_) {
    Waiting& waiting = waiting_[index];
    if (!try_reserve(waiting.bytes, bytes.size())) return allocation_failure(kWhat, bytes.size());
    waiting.bytes.assign(bytes.begin(), bytes.end());
    waiting.crc = crc;
    waiting.adler = adler;
    waiting.ready = true;
    return Ok{};
  }
  if (Status written = write_segment_locked(index, bytes, crc, adler); !written) return written;
  while (next_segment_ < segment_count_ && waiting_[next_segment_].ready) {
    Waiting& waiting = waiting_[next_segment_];
    Status written = write_segment_locked(next_segment_, waiting.bytes, waiting.crc, waiting.adler);
    if (!written) return written;
    waiting = {};
  }
  if (!rows_done_) return Ok{};
  if (next_segment_ == segment_count_) {
    rows_done_(height_);
    return Ok{};
  }
  // Segments from here on read their rows and the row above their first one.
  const std::size_t first_row = next_segment_ * kSegmentBytes / (bytes_per_row_ + 1);
  if (first_row > 1) rows_done_(first_row - 1);
  return Ok{};
}

Status ZlibStreamBuilder::write_segment_locked(std::size_t index,
                                               std::span<const std::uint8_t> bytes,
                                               std::uint32_t crc, std::uint32_t adler) {
  if (Status appended = append_locked(bytes, crc); !appended) return appended;
  // The stream's Adler-32 is combined from the segments': the data is never summed twice.
  adler_ = static_cast<std::uint32_t>(
      adler32_combine(adler_, adler, static_cast<z_off_t>(segment_length(index))));
  ++next_segment_;
  if (next_segment_ < segment_count_) return Ok{};
  const std::uint8_t tail[4] = {static_cast<std::uint8_t>(adler_ >> 24),
                                static_cast<std::uint8_t>(adler_ >> 16),
                                static_cast<std::uint8_t>(adler_ >> 8),
                                static_cast<std::uint8_t>(adler_)};
  return append_locked(tail, crc32_of(tail));
}

Status ZlibStreamBuilder::append_locked(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // Callers that reserve the stream's bound beforehand never get here with too little room.
  if (out_.capacity() - out_.size() < bytes.size()) {
    const std::size_t wanted = std::max(out_.size() + bytes.size(), 2 * out_.capacity());
    if (!try_reserve(out_, wanted)) return allocation_failure(kWhat, wanted);
  }
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  crc_ = written_bytes_ == 0 ? crc
                             : static_cast<std::uint32_t>(crc32_combine(
                                   crc_, crc, static_cast<z_off_t>(bytes.size())));
  written_bytes_ += bytes.size();
  return Ok{};
}

}  // namespace tarnwick::png
