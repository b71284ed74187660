#include "png/png_encode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/avx2_clones.h"
#include "common/fault.h"
#include "common/huge_pages.h"
#include "common/worker_pool.h"
#include "png/zlib_stream.h"

namespace tarnwick::png {

namespace {

std::uint8_t paeth(int left, int up, int upper_left) {
  const int p = left + up - upper_left;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upper_left);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(upper_left);
}

// A filtered byte's weight in the filter choice: its absolute value as a signed byte.
inline std::uint32_t signed_weight(std::uint32_t residual) {
  const std::uint32_t b = residual & 0xFF;
  return b < 128 ? b : 256 - b;
}

// The five filters' sums of signed weights over bytes [begin, end) of a row, in one pass and
// without branches on the data, so that the compiler can vectorise it (twice as wide with AVX2
// where the processor has it). Every byte has a left neighbour here (begin >= 4).
TARNWICK_AVX2_CLONES
void add_filter_sums(const std::uint8_t* row, const std::uint8_t* prior, std::size_t begin,
                     std::size_t end, std::array<std::uint64_t, 5>& sums) {
  constexpr std::size_t bpp = 4;
  // 32-bit partial sums cannot overflow within a block (128 per byte).
  constexpr std::size_t kBlock = std::size_t{1} << 24;
  for (std::size_t block = begin; block < end; block += kBlock) {
    std::uint32_t none = 0, sub = 0, up = 0, average = 0, paeth_sum = 0;
    const std::size_t stop = std::min(end, block + kBlock);
    for (std::size_t i = block; i < stop; ++i) {
      const int x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      none += signed_weight(static_cast<std::uint32_t>(x));
      sub += signed_weight(static_cast<std::uint32_t>(x - a));
      up += signed_weight(static_cast<std::uint32_t>(x - b));
      average += signed_weight(static_cast<std::uint32_t>(x - ((a + b) >> 1)));
      paeth_sum += signed_weight(static_cast<std::uint32_t>(x - predicted));
    }
    sums[0] += none;
    sums[1] += sub;
    sums[2] += up;
    sums[3] += average;
    sums[4] += paeth_sum;
  }
}

// Rows handed to one filtering job.
constexpr std::size_t kRowsPerJob = 16;

}  // namespace

std::array<std::uint64_t, 5> filter_sums(std::span<const std::uint8_t> row,
                                         std::span<const std::uint8_t> prior) {
  std::array<std::uint64_t, 5> sums{};
  // The first pixel has no left neighbour: left and upper-left count as 0.
  const std::size_t head = std::min<std::size_t>(4, row.size());
  for (std::size_t i = 0; i < head; ++i) {
    const int x = row[i], b = prior[i];
    sums[0] += signed_weight(static_cast<std::uint32_t>(x));
    sums[1] += signed_weight(static_cast<std::uint32_t>(x));
    sums[2] += signed_weight(static_cast<std::uint32_t>(x - b));
    sums[3] += signed_weight(static_cast<std::uint32_t>(x - (b >> 1)));
    sums[4] += signed_weight(static_cast<std::uint32_t>(x - paeth(0, b, 0)));
  }
  add_filter_sums(row.data(), prior.data(), head, row.size(), sums);
  return sums;
}

std::optional<std::string> check_pixel_buffer(std::uint64_t length, std::uint64_t bytes_per_row,
                                              std::uint32_t width, std::uint32_t height,
                                              std::string_view label) {
  const std::uint64_t expected = bytes_per_row * height;
  if (length == expected) return std::nullopt;
  return std::string(label) + " is " + std::to_string(length) + " bytes, expected " +
         std::to_string(expected) + " for " + std::to_string(width) + " x " + std::to_string(height);
}

void apply_png_filter(Filter filter, std::span<const std::uint8_t> row,
                      std::span<const std::uint8_t> prior, std::span<std::uint8_t> out) {
  const std::size_t n = row.size();
  constexpr std::size_t bpp = 4;
  switch (filter) {
    case Filter::None:
      std::memcpy(out.data(), row.data(), n);
      return;
    case Filter::Sub:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t left = i >= bpp ? row[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - left);
      }
      return;
    case Filter::Up:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      return;
    case Filter::Average:
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - ((left + prior[i]) >> 1));
      }
      return;
    case Filter::Paeth:
      for (std::size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upper_left = i >= bpp ? prior[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - paeth(left, prior[i], upper_left));
      }
      return;
  }
}

std::vector<std::uint8_t> filter_rows(std::span<const std::uint8_t> pixels,
                                      std::size_t bytes_per_row, std::size_t height) {
  std::vector<std::uint8_t> filtered = large_vector<std::uint8_t>((bytes_per_row + 1) * height);
  filter_rows_into(pixels, bytes_per_row, height, filtered);
  return filtered;
}

void filter_rows_into(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                      std::size_t height, std::span<std::uint8_t> filtered) {
  filter_row_range(pixels, bytes_per_row, 0, height, filtered);
}

void filter_row_range(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                      std::size_t first, std::size_t last, std::span<std::uint8_t> filtered) {
  const std::size_t stride = bytes_per_row + 1;
  const std::size_t jobs = (last - first + kRowsPerJob - 1) / kRowsPerJob;
  pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t begin = first + job * kRowsPerJob;
    const std::size_t end = std::min(last, begin + kRowsPerJob);
    // The row above the first row is all zeros.
    std::vector<std::uint8_t> zero_row(begin == 0 ? bytes_per_row : 0, 0);
    for (std::size_t r = begin; r < end; ++r) {
      const std::span<const std::uint8_t> row = pixels.subspan(r * bytes_per_row, bytes_per_row);
      const std::span<const std::uint8_t> prior =
          r == 0 ? std::span<const std::uint8_t>(zero_row)
                 : pixels.subspan((r - 1) * bytes_per_row, bytes_per_row);
      // The smallest sum wins; the lower type on a tie.
      const std::array<std::uint64_t, 5> sums = filter_sums(row, prior);
      const auto best = static_cast<Filter>(std::min_element(sums.begin(), sums.end()) - sums.begin());
      std::uint8_t* slot = filtered.data() + r * stride;
      slot[0] = static_cast<std::uint8_t>(best);
      apply_png_filter(best, row, prior, {slot + 1, bytes_per_row});
    }
  });
}

std::size_t segment_count(std::size_t filtered_bytes) {
  return filtered_bytes == 0 ? 1 : (filtered_bytes + kSegmentBytes - 1) / kSegmentBytes;
}

std::size_t segment_slot_bytes() {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    raise_fault("deflate of an in-memory buffer cannot fail");
  }
  const std::size_t bound = deflateBound(&stream, static_cast<uLong>(kSegmentBytes));
  deflateEnd(&stream);
  // A sync flush adds an empty stored block after the data.
  return bound + 64;
}

std::size_t deflate_segment(std::span<const std::uint8_t> input, bool last,
                            std::span<std::uint8_t> slot, std::vector<std::uint8_t>& spill) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    raise_fault("deflate of an in-memory buffer cannot fail");
  }
  struct End {
    z_stream* s;
    ~End() { deflateEnd(s); }
  } end{&stream};
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  std::uint8_t* out = slot.data();
  std::size_t capacity = slot.size();
  while (true) {
    const std::size_t written = stream.total_out;
    if (written == capacity) {
      // The slot is full: go on in the spill vector, which then holds everything.
      if (out == slot.data()) {
        spill.assign(slot.begin(), slot.end());
        spill.resize(std::max<std::size_t>(2 * capacity, 64));
      } else {
        spill.resize(2 * capacity);
      }
      out = spill.data();
      capacity = spill.size();
    }
    stream.next_out = out + written;
    stream.avail_out = static_cast<uInt>(capacity - written);
    const int status = deflate(&stream, flush);
    if (status == Z_STREAM_ERROR) raise_fault("deflate of an in-memory buffer cannot fail");
    // A sync flush is complete once deflate leaves output space unused.
    if (last ? status == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0)) break;
  }
  if (out != slot.data()) spill.resize(stream.total_out);
  return stream.total_out;
}

std::uint32_t adler32_of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      adler32(adler32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<DeflateSegment> deflate_segments(std::span<const std::uint8_t> filtered) {
  const std::size_t count = segment_count(filtered.size());
  std::vector<DeflateSegment> segments(count);
  pool::for_each_index(count, [&](std::size_t index) {
    const std::size_t begin = index * kSegmentBytes;
    const std::size_t length = std::min(kSegmentBytes, filtered.size() - begin);
    const std::span<const std::uint8_t> input = filtered.subspan(begin, length);
    DeflateSegment& segment = segments[index];
    segment.length = length;
    segment.adler = adler32_of(input);
    std::vector<std::uint8_t> slot(segment_slot_bytes());
    const std::size_t size = deflate_segment(input, index + 1 == count, slot, segment.compressed);
    if (segment.compressed.empty()) {
      slot.resize(size);
      segment.compressed = std::move(slot);
    }
  });
  return segments;
}

std::vector<std::uint8_t> encode_zlib_parallel(std::span<const std::uint8_t> pixels,
                                               std::size_t bytes_per_row, std::size_t height) {
  ZlibStreamBuilder builder(pixels, bytes_per_row, height, height);
  for (std::size_t block = 0; block < builder.block_count(); ++block) builder.block_ready(block);
  builder.finish();
  std::vector<std::uint8_t> stream;
  stream.reserve(builder.stream_size());
  builder.append_stream(stream);
  return stream;
}

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void write_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                     std::span<const std::uint8_t> data) {
  write_png_chunk(out, type, {}, data);
}

void write_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                     std::span<const std::uint8_t> head, std::span<const std::uint8_t> data) {
  if (head.size() + data.size() > kMaxChunkBytes) {
    raise_fault("a PNG chunk of " + std::to_string(head.size() + data.size()) + " bytes");
  }
  put_u32_be(out, static_cast<std::uint32_t>(head.size() + data.size()));
  const auto* type_bytes = reinterpret_cast<const std::uint8_t*>(type);
  out.insert(out.end(), type_bytes, type_bytes + 4);
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, type_bytes, 4);
  if (!head.empty()) crc = crc32(crc, head.data(), static_cast<uInt>(head.size()));
  // crc32 takes a 32-bit length; feed large data in pieces.
  for (std::size_t offset = 0; offset < data.size();) {
    const std::size_t piece = std::min<std::size_t>(data.size() - offset, 1u << 30);
    crc = crc32(crc, data.data() + offset, static_cast<uInt>(piece));
    offset += piece;
  }
  put_u32_be(out, static_cast<std::uint32_t>(crc));
}

void write_signature(std::vector<std::uint8_t>& out) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  out.insert(out.end(), kSignature, kSignature + 8);
}

void write_ihdr(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> data;
  put_u32_be(data, width);
  put_u32_be(data, height);
  data.insert(data.end(), {8, 6, 0, 0, 0});
  write_png_chunk(out, "IHDR", data);
}

void write_phys(std::vector<std::uint8_t>& out, std::uint32_t ppm) {
  std::vector<std::uint8_t> data;
  put_u32_be(data, ppm);
  put_u32_be(data, ppm);
  data.push_back(1);
  write_png_chunk(out, "pHYs", data);
}

void write_idat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> zlib_stream,
                std::uint64_t max_chunk_bytes) {
  if (max_chunk_bytes == 0) raise_fault("IDAT chunks must hold at least one byte");
  std::size_t offset = 0;
  do {
    const std::size_t piece = std::min<std::size_t>(zlib_stream.size() - offset, max_chunk_bytes);
    write_png_chunk(out, "IDAT", zlib_stream.subspan(offset, piece));
    offset += piece;
  } while (offset < zlib_stream.size());
}

std::uint32_t pixels_per_metre(double dpi) {
  const double value = std::round(dpi / 0.0254);
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 0xFFFF'FFFFu;
  return static_cast<std::uint32_t>(value);
}

}  // namespace tarnwick::png
