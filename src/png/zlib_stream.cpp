#include "png/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "common/fault.h"
#include "common/worker_pool.h"
#include "png/png_encode.h"

namespace tarnwick::png {

namespace {

// True for the caller that brings the count to zero: it then sees every write that the other
// callers made before theirs.
bool count_down(std::atomic<std::uint32_t>& waiting) {
  return waiting.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

HugeBytes allocate_or_fault(std::size_t bytes) {
  HugeBytes data = allocate_huge_bytes(bytes);
  if (!data) throw std::bad_alloc();
  return data;
}

}  // namespace

std::span<const std::uint8_t> ZlibStreamBuilder::Segment::bytes(const std::uint8_t* slot) const {
  return spill.empty() ? std::span<const std::uint8_t>(slot, size) : std::span(spill);
}

ZlibStreamBuilder::ZlibStreamBuilder(std::span<const std::uint8_t> pixels,
                                     std::size_t bytes_per_row, std::size_t height,
                                     std::size_t block_rows)
    : pixels_(pixels),
      bytes_per_row_(bytes_per_row),
      height_(height),
      block_rows_(std::max<std::size_t>(block_rows, 1)),
      blocks_((height + block_rows_ - 1) / block_rows_),
      filtered_size_((bytes_per_row + 1) * height),
      filtered_(allocate_or_fault(filtered_size_)),
      block_waiting_(new std::atomic<std::uint32_t>[blocks_]),
      segment_count_(segment_count(filtered_size_)),
      segments_(new Segment[segment_count_]),
      slot_bytes_(segment_slot_bytes()),
      slots_(allocate_or_fault(slot_bytes_ * segment_count_)) {
  for (std::size_t b = 0; b < blocks_; ++b) block_waiting_[b].store(b == 0 ? 1 : 2);
  const std::size_t block_bytes = block_rows_ * (bytes_per_row + 1);
  for (std::size_t k = 0; k < segment_count_; ++k) {
    const std::size_t begin = k * kSegmentBytes;
    const std::size_t end = std::min(filtered_size_, begin + kSegmentBytes);
    const std::size_t covered = end > begin ? (end - 1) / block_bytes - begin / block_bytes + 1 : 0;
    segments_[k].waiting.store(static_cast<std::uint32_t>(covered));
  }
  // No rows at all: the one empty segment is complete already.
  if (blocks_ == 0) compress_segment(0);
}

ZlibStreamBuilder::~ZlibStreamBuilder() = default;

std::size_t ZlibStreamBuilder::block_bytes_begin(std::size_t block) const {
  return block * block_rows_ * (bytes_per_row_ + 1);
}

std::size_t ZlibStreamBuilder::block_bytes_end(std::size_t block) const {
  return std::min(height_, (block + 1) * block_rows_) * (bytes_per_row_ + 1);
}

void ZlibStreamBuilder::block_ready(std::size_t index) {
  if (count_down(block_waiting_[index])) filter_block(index);
  // The block below filters its first row against this block's last one.
  if (index + 1 < blocks_ && count_down(block_waiting_[index + 1])) filter_block(index + 1);
}

void ZlibStreamBuilder::filter_block(std::size_t block) {
  const std::size_t first = block * block_rows_;
  const std::size_t last = std::min(height_, first + block_rows_);
  filter_row_range(pixels_, bytes_per_row_, first, last, {filtered_.get(), filtered_size_});
  const std::size_t begin = block_bytes_begin(block), end = block_bytes_end(block);
  for (std::size_t k = begin / kSegmentBytes; k * kSegmentBytes < end; ++k) {
    // A segment takes far longer to compress than a band to filter: handed to the pool, so that
    // this thread goes on with its own work and idle threads take the compressions.
    if (count_down(segments_[k].waiting)) compressions_.run([this, k] { compress_segment(k); });
  }
}

void ZlibStreamBuilder::finish() { compressions_.wait(); }

void ZlibStreamBuilder::compress_segment(std::size_t index) {
  const std::size_t begin = index * kSegmentBytes;
  const std::size_t length = std::min(kSegmentBytes, filtered_size_ - begin);
  const std::span<const std::uint8_t> input(filtered_.get() + begin, length);
  Segment& segment = segments_[index];
  std::uint8_t* slot = slots_.get() + index * slot_bytes_;
  segment.adler = adler32_of(input);
  segment.size =
      deflate_segment(input, index + 1 == segment_count_, {slot, slot_bytes_}, segment.spill);
  const std::span<const std::uint8_t> bytes = segment.bytes(slot);
  segment.crc = static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::size_t ZlibStreamBuilder::stream_size() const {
  std::size_t total = 6;
  for (std::size_t k = 0; k < segment_count_; ++k) total += segments_[k].size;
  return total;
}

std::uint32_t ZlibStreamBuilder::combined_adler() const {
  // Combined from the segments' values: the filtered data is never summed a second time.
  uLong adler = 1;
  for (std::size_t k = 0; k < segment_count_; ++k) {
    const std::size_t length = std::min(kSegmentBytes, filtered_size_ - k * kSegmentBytes);
    adler = adler32_combine(adler, segments_[k].adler, static_cast<z_off_t>(length));
  }
  return static_cast<std::uint32_t>(adler);
}

void ZlibStreamBuilder::append_stream(std::vector<std::uint8_t>& out) const {
  out.push_back(0x78);
  out.push_back(0x9C);
  for (std::size_t k = 0; k < segment_count_; ++k) {
    const std::span<const std::uint8_t> bytes = segments_[k].bytes(slots_.get() + k * slot_bytes_);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  put_u32_be(out, combined_adler());
}

std::uint32_t ZlibStreamBuilder::continue_crc32(std::uint32_t crc) const {
  static constexpr std::uint8_t kHeader[2] = {0x78, 0x9C};
  uLong value = crc32(crc, kHeader, 2);
  for (std::size_t k = 0; k < segment_count_; ++k) {
    value = crc32_combine(value, segments_[k].crc, static_cast<z_off_t>(segments_[k].size));
  }
  const std::uint32_t adler = combined_adler();
  const std::uint8_t tail[4] = {static_cast<std::uint8_t>(adler >> 24),
                                static_cast<std::uint8_t>(adler >> 16),
                                static_cast<std::uint8_t>(adler >> 8),
                                static_cast<std::uint8_t>(adler)};
  return static_cast<std::uint32_t>(crc32(value, tail, 4));
}

}  // namespace tarnwick::png
