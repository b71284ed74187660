#include "png/png_encode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/allocation_failure.h"
#include "common/avx2_clones.h"
#include "common/fault.h"
#include "common/worker_pool.h"

namespace tarnwick::png {

namespace {

// The Paeth predictor: left when its distance is no greater than the other two, else up when no
// greater than upper-left's, else upper-left. Written as selects, so that loops over it
// vectorise.
inline int paeth(int left, int up, int upper_left) {
  const int p = left + up - upper_left;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upper_left);
  return (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upper_left);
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
      const int predicted = paeth(a, b, c);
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

// zlib's allocation (its own default, malloc) noting the size of a request the system refuses,
// so that a compressor that cannot be made says how much it lacked.
struct DeflateMemory {
  std::uint64_t refused = 0;
};

voidpf deflate_alloc(voidpf opaque, uInt items, uInt size) {
  const std::uint64_t bytes = std::uint64_t{items} * size;
  void* memory = std::malloc(static_cast<std::size_t>(bytes));
  auto& record = *static_cast<DeflateMemory*>(opaque);
  if (memory == nullptr && record.refused == 0) record.refused = bytes;
  return memory;
}

void deflate_free(voidpf, voidpf address) { std::free(address); }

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
  apply_png_filter(filter, row, prior, 0, out);
}

void apply_png_filter(Filter filter, std::span<const std::uint8_t> row,
                      std::span<const std::uint8_t> prior, std::size_t begin,
                      std::span<std::uint8_t> out) {
  constexpr std::size_t bpp = 4;
  const std::size_t end = begin + out.size();
  const std::uint8_t* x = row.data();
  const std::uint8_t* up = prior.data();
  std::uint8_t* o = out.data();
  // The first pixel has no left neighbour: left and upper-left count as 0.
  const std::size_t head_end = std::min(end, bpp);
  for (std::size_t i = begin; i < head_end; ++i) {
    const int b = up[i];
    int predicted = 0;
    switch (filter) {
      case Filter::None: case Filter::Sub: predicted = 0; break;
      case Filter::Up: case Filter::Paeth: predicted = b; break;
      case Filter::Average: predicted = b >> 1; break;
    }
    o[i - begin] = static_cast<std::uint8_t>(x[i] - predicted);
  }
  // The rest without branches on the position, so that the loops vectorise.
  const std::size_t from = std::max(begin, head_end);
  switch (filter) {
    case Filter::None:
      if (end > from) std::memcpy(o + (from - begin), x + from, end - from);
      return;
    case Filter::Sub:
      for (std::size_t i = from; i < end; ++i)
        o[i - begin] = static_cast<std::uint8_t>(x[i] - x[i - bpp]);
      return;
    case Filter::Up:
      for (std::size_t i = from; i < end; ++i)
        o[i - begin] = static_cast<std::uint8_t>(x[i] - up[i]);
      return;
    case Filter::Average:
      for (std::size_t i = from; i < end; ++i)
        o[i - begin] = static_cast<std::uint8_t>(x[i] - ((x[i - bpp] + up[i]) >> 1));
      return;
    case Filter::Paeth:
      for (std::size_t i = from; i < end; ++i)
        o[i - begin] = static_cast<std::uint8_t>(x[i] - paeth(x[i - bpp], up[i], up[i - bpp]));
      return;
  }
}

void choose_row_filters(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                        std::size_t first, std::size_t last, std::span<std::uint8_t> filters) {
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
      filters[r] = static_cast<std::uint8_t>(std::min_element(sums.begin(), sums.end()) - sums.begin());
    }
  });
}

namespace {

// Bytes [begin, begin + out.size()) of the first row, filtered against the row of zeros above
// it. The filters read the prior row only under those bytes and one pixel to their left, so
// zeros for that much are enough, seen through a view of the row that starts one pixel before
// the piece: a segment of a very wide first row then costs its own length, not the row's.
void filter_first_row_piece(Filter filter, std::span<const std::uint8_t> row, std::size_t begin,
                            std::span<std::uint8_t> out) {
  constexpr std::size_t bpp = 4;
  const std::size_t shift = begin >= bpp ? begin - bpp : 0;
  const std::vector<std::uint8_t> zeros(begin - shift + out.size(), 0);
  apply_png_filter(filter, row.subspan(shift), zeros, begin - shift, out);
}

}  // namespace

void filter_data_range(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                       std::span<const std::uint8_t> filters, std::size_t begin,
                       std::span<std::uint8_t> out) {
  const std::size_t stride = bytes_per_row + 1;
  const std::size_t end = begin + out.size();
  for (std::size_t at = begin; at < end;) {
    const std::size_t r = at / stride;
    const std::size_t row_begin = r * stride;
    const std::size_t row_end = std::min(end, row_begin + stride);
    std::uint8_t* target = out.data() + (at - begin);
    if (at == row_begin) *target++ = filters[r];
    // Filtered bytes of the row, counted without the type byte.
    const std::size_t first = std::max(at, row_begin + 1) - row_begin - 1;
    const std::size_t last = row_end - row_begin - 1;
    if (last > first) {
      const auto filter = static_cast<Filter>(filters[r]);
      const std::span<const std::uint8_t> row = pixels.subspan(r * bytes_per_row, bytes_per_row);
      const std::span<std::uint8_t> piece(target, last - first);
      if (r == 0) {
        filter_first_row_piece(filter, row, first, piece);
      } else {
        apply_png_filter(filter, row, pixels.subspan((r - 1) * bytes_per_row, bytes_per_row),
                         first, piece);
      }
    }
    at = row_end;
  }
}

std::size_t segment_count(std::size_t filtered_bytes) {
  return filtered_bytes == 0 ? 1 : (filtered_bytes + kSegmentBytes - 1) / kSegmentBytes;
}

std::size_t segment_slot_bytes() {
  static const std::size_t bytes = [] {
    z_stream stream{};
    const int init = deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Asked once per process, as the first export sizes its buffers; a size cannot carry an
    // error value, and an export with no memory for one compressor cannot go on anyway.
    if (init == Z_MEM_ERROR) throw std::bad_alloc();
    if (init != Z_OK) raise_fault("deflate of an in-memory buffer cannot fail");
    const std::size_t bound = deflateBound(&stream, static_cast<uLong>(kSegmentBytes));
    deflateEnd(&stream);
    // A sync flush adds an empty stored block after the data.
    return bound + 64;
  }();
  return bytes;
}

std::uint64_t zlib_stream_bound(std::uint64_t filtered_bytes) {
  // Header and Adler-32 around the segments, each at most a slot.
  return 6 + std::uint64_t{segment_count(filtered_bytes)} * segment_slot_bytes();
}

Result<std::size_t> deflate_segment(std::span<const std::uint8_t> input, bool last,
                                    std::span<std::uint8_t> slot,
                                    std::vector<std::uint8_t>& spill) {
  DeflateMemory memory;
  z_stream stream{};
  stream.zalloc = deflate_alloc;
  stream.zfree = deflate_free;
  stream.opaque = &memory;
  const int init = deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (init == Z_MEM_ERROR) return allocation_failure("PNG stream", memory.refused);
  if (init != Z_OK) raise_fault("deflate of an in-memory buffer cannot fail");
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
      const std::size_t grown = std::max<std::size_t>(2 * capacity, 64);
      if (!try_reserve(spill, grown)) return allocation_failure("PNG stream", grown);
      if (out == slot.data()) spill.assign(slot.begin(), slot.end());
      spill.resize(grown);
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

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  return continue_crc32(static_cast<std::uint32_t>(crc32(0, nullptr, 0)), bytes);
}

std::uint32_t continue_crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong value = crc;
  // crc32 takes a 32-bit length; large data goes in pieces.
  for (std::size_t offset = 0; offset < bytes.size();) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - offset, 1u << 30);
    value = crc32(value, bytes.data() + offset, static_cast<uInt>(piece));
    offset += piece;
  }
  return static_cast<std::uint32_t>(value);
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
  write_png_chunk(out, type, head, data, crc32_of(data));
}

void write_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                     std::span<const std::uint8_t> head, std::span<const std::uint8_t> data,
                     std::uint32_t data_crc) {
  if (head.size() + data.size() > kMaxChunkBytes) {
    raise_fault("a PNG chunk of " + std::to_string(head.size() + data.size()) + " bytes");
  }
  put_u32_be(out, static_cast<std::uint32_t>(head.size() + data.size()));
  const auto* type_bytes = reinterpret_cast<const std::uint8_t*>(type);
  out.insert(out.end(), type_bytes, type_bytes + 4);
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), data.begin(), data.end());
  const std::uint32_t crc = continue_crc32(crc32_of({type_bytes, 4}), head);
  put_u32_be(out, static_cast<std::uint32_t>(
                      crc32_combine(crc, data_crc, static_cast<z_off_t>(data.size()))));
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
