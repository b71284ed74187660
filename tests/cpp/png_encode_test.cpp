#include "png/png_encode.h"
#include "png/png_file.h"
#include "png/zlib_stream.h"
#include "common/allocation_failure.h"
#include "common/worker_pool.h"
#include "refused_allocation.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::png {
namespace {

std::vector<std::uint8_t> inflate_zlib(const std::vector<std::uint8_t>& stream, std::size_t size) {
  std::vector<std::uint8_t> out(size + 1);
  uLongf out_len = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &out_len, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  out.resize(out_len);
  return out;
}

std::vector<std::uint8_t> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng() >> 24);
  return v;
}

// The zlib stream the builder makes of a raster handed over in blocks of `block_rows` rows, in
// the given order (all blocks in increasing order when none is given).
std::vector<std::uint8_t> built_stream(const std::vector<std::uint8_t>& pixels, std::size_t bpr,
                                       std::size_t height, std::size_t block_rows,
                                       std::vector<std::size_t> order = {}) {
  std::vector<std::uint8_t> stream;
  ZlibStreamBuilder builder(pixels, bpr, height, block_rows, stream);
  if (order.empty()) {
    for (std::size_t block = 0; block < builder.block_count(); ++block) order.push_back(block);
  }
  EXPECT_EQ(builder.block_count(), order.size());
  for (const std::size_t block : order) builder.block_ready(block);
  EXPECT_TRUE(builder.finish());
  EXPECT_EQ(stream.size(), builder.stream_size());
  EXPECT_EQ(builder.stream_crc32(), crc32(0, stream.data(), static_cast<uInt>(stream.size())));
  return stream;
}

// The stream of the whole raster handed over as one block.
std::vector<std::uint8_t> whole_stream(const std::vector<std::uint8_t>& pixels, std::size_t bpr,
                                       std::size_t height) {
  return built_stream(pixels, bpr, height, height);
}

// The filtered data the encoder wrote: its stream, inflated.
std::vector<std::uint8_t> encoded_filtered_data(const std::vector<std::uint8_t>& pixels,
                                                std::size_t bpr, std::size_t height) {
  return inflate_zlib(whole_stream(pixels, bpr, height), (bpr + 1) * height);
}

// The filtered data as the PNG rule makes it, row by row, from whole filtered rows: the type
// whose bytes, taken as signed numbers, have the smallest sum of absolute values (the lower type
// on a tie), then the row filtered with it.
std::vector<std::uint8_t> reference_filtered_data(const std::vector<std::uint8_t>& pixels,
                                                  std::size_t bpr, std::size_t height) {
  std::vector<std::uint8_t> filtered, zero(bpr, 0), out(bpr), best_row;
  for (std::size_t r = 0; r < height; ++r) {
    const std::span<const std::uint8_t> row(pixels.data() + r * bpr, bpr);
    const std::span<const std::uint8_t> prior(r ? pixels.data() + (r - 1) * bpr : zero.data(), bpr);
    std::uint64_t best_sum = UINT64_MAX;
    std::uint8_t best = 0;
    for (std::uint8_t type = 0; type < 5; ++type) {
      apply_png_filter(static_cast<Filter>(type), row, prior, out);
      std::uint64_t sum = 0;
      for (const std::uint8_t b : out) sum += b < 128 ? b : 256 - b;
      if (sum < best_sum) {
        best = type;
        best_sum = sum;
        best_row = out;
      }
    }
    filtered.push_back(best);
    filtered.insert(filtered.end(), best_row.begin(), best_row.end());
  }
  return filtered;
}

TEST(PngFilters, MatchTheStandardDefinitions) {
  const std::vector<std::uint8_t> prior = {10, 20, 30, 40, 50, 60, 70, 80};
  const std::vector<std::uint8_t> row = {15, 25, 35, 45, 5, 65, 200, 90};
  std::vector<std::uint8_t> out(8);
  apply_png_filter(Filter::Sub, row, prior, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{15, 25, 35, 45, 246, 40, 165, 45}));
  apply_png_filter(Filter::Up, row, prior, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 5, 5, 5, 211, 5, 130, 10}));
  apply_png_filter(Filter::Average, row, prior, out);
  // first pixel: row - prior/2; then row - (left + up)/2
  EXPECT_EQ(out, (std::vector<std::uint8_t>{10, 15, 20, 25, 229, 23, 148, 28}));
  apply_png_filter(Filter::Paeth, row, prior, out);
  // first pixel: predictor = up (left = upper-left = 0); second: p = left + up - ul
  EXPECT_EQ(out[0], 5);
  // byte 4: left 15, up 50, upper-left 10; p = 55 is nearest to up.
  EXPECT_EQ(out[4], static_cast<std::uint8_t>(5 - 50));
  // byte 6: left 35, up 70, upper-left 30; p = 75 is nearest to up.
  EXPECT_EQ(out[6], static_cast<std::uint8_t>(200 - 70));
}

TEST(PngFilters, ChoiceIsMinimalSumWithLowerTypeOnTies) {
  // Row 0 all zero: None. Row 1 equal to row 0... also all zero: None (ties keep the lower type).
  // Row 2 equal to a non-zero row 1: Up (all zero bytes) unless Sub is zero too.
  const std::size_t w = 3, bpr = w * 4;
  std::vector<std::uint8_t> pixels(bpr * 4, 0);
  for (std::size_t i = 0; i < bpr; ++i) pixels[2 * bpr + i] = pixels[3 * bpr + i] = static_cast<std::uint8_t>(i * 37);
  const auto filtered = encoded_filtered_data(pixels, bpr, 4);
  ASSERT_EQ(filtered.size(), 4 * (bpr + 1));
  EXPECT_EQ(filtered[0], 0);
  EXPECT_EQ(filtered[bpr + 1], 0);
  EXPECT_EQ(filtered[3 * (bpr + 1)], 2);
  for (std::size_t i = 1; i <= bpr; ++i) EXPECT_EQ(filtered[3 * (bpr + 1) + i], 0);
}

// The filter chosen for each row is the one whose filtered bytes, taken as signed numbers, have
// the smallest sum of absolute values (the lower type on a tie), checked here filter by filter.
TEST(PngFilters, ChoiceMatchesTheSumsOfEveryFilter) {
  const std::size_t w = 37, bpr = w * 4, height = 64;
  std::mt19937 rng(5);
  std::vector<std::uint8_t> pixels(bpr * height);
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t i = 0; i < bpr; ++i) {
      const std::uint8_t noise = static_cast<std::uint8_t>(rng() >> (24 + r % 8));
      std::uint8_t& byte = pixels[r * bpr + i];
      switch (r % 4) {
        case 0: byte = static_cast<std::uint8_t>(rng() >> 24); break;             // noise
        case 1: byte = static_cast<std::uint8_t>(i * 3 + noise); break;           // ramps
        case 2: byte = static_cast<std::uint8_t>(pixels[(r - 1) * bpr + i] + noise % 3); break;
        case 3: byte = static_cast<std::uint8_t>((i % 4 == 3) ? 255 : r * 5 + i / 4); break;
      }
    }
  }
  const auto filtered = encoded_filtered_data(pixels, bpr, height);
  ASSERT_EQ(filtered.size(), height * (bpr + 1));
  std::vector<std::uint8_t> zero(bpr, 0), out(bpr);
  std::array<int, 5> chosen{};
  for (std::size_t r = 0; r < height; ++r) {
    const std::span<const std::uint8_t> row(pixels.data() + r * bpr, bpr);
    const std::span<const std::uint8_t> prior(r ? pixels.data() + (r - 1) * bpr : zero.data(), bpr);
    std::size_t best = 0;
    std::uint64_t best_sum = UINT64_MAX;
    const std::array<std::uint64_t, 5> sums = filter_sums(row, prior);
    for (std::size_t type = 0; type < 5; ++type) {
      apply_png_filter(static_cast<Filter>(type), row, prior, out);
      std::uint64_t sum = 0;
      for (const std::uint8_t b : out) sum += b < 128 ? b : 256 - b;
      ASSERT_EQ(sums[type], sum) << "row " << r << ", filter " << type;
      if (sum < best_sum) {
        best = type;
        best_sum = sum;
      }
    }
    ASSERT_EQ(filtered[r * (bpr + 1)], best) << "row " << r;
    apply_png_filter(static_cast<Filter>(best), row, prior, out);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), filtered.begin() + r * (bpr + 1) + 1)) << r;
    ++chosen[best];
  }
  // The rows were made so that more than one filter wins somewhere.
  EXPECT_GE(std::count_if(chosen.begin(), chosen.end(), [](int n) { return n > 0; }), 3);
}

// Any piece of a row, or of the filtered data, comes out as the same bytes of the whole: pieces
// that start inside the first pixel, at it, past it, end at the row's end or span rows (with
// their type bytes).
TEST(PngFilters, PiecesFilterAsTheWholeDoes) {
  const std::size_t w = 9, bpr = w * 4, height = 5, stride = bpr + 1;
  const auto pixels = noise(bpr * height, 21);
  const std::span<const std::uint8_t> row(pixels.data() + 2 * bpr, bpr);
  const std::span<const std::uint8_t> prior(pixels.data() + bpr, bpr);
  const std::size_t row_pieces[][2] = {{0, bpr}, {0, 1}, {1, 3}, {2, 9}, {4, 5}, {3, bpr}, {17, bpr}, {bpr, bpr}};
  for (int type = 0; type < 5; ++type) {
    std::vector<std::uint8_t> whole(bpr);
    apply_png_filter(static_cast<Filter>(type), row, prior, whole);
    for (const auto& [begin, end] : row_pieces) {
      std::vector<std::uint8_t> piece(end - begin);
      apply_png_filter(static_cast<Filter>(type), row, prior, begin, piece);
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + begin))
          << "filter " << type << ", bytes " << begin << " to " << end;
    }
  }
  const auto filtered = reference_filtered_data(pixels, bpr, height);
  std::vector<std::uint8_t> filters(height);
  for (std::size_t r = 0; r < height; ++r) filters[r] = filtered[r * stride];
  const std::size_t data_pieces[][2] = {{0, filtered.size()}, {0, 1}, {1, stride}, {stride - 1, stride + 1},
                                        {5, 3 * stride + 2}, {stride, 2 * stride}, {filtered.size() - 3, filtered.size()}};
  for (const auto& [begin, end] : data_pieces) {
    std::vector<std::uint8_t> piece(end - begin);
    filter_data_range(pixels, bpr, filters, begin, piece);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), filtered.begin() + begin))
        << "bytes " << begin << " to " << end;
  }
}

// A first row far wider than memory: only its two ends are real pages, the rest is address
// space that is never touched. A piece of its filtered data must be made from the bytes under
// the piece alone (the row above it is all zeros), never from a zero row as wide as the image.
TEST(PngFilters, PiecesOfAVeryWideFirstRowNeedOnlyTheirOwnBytes) {
  constexpr std::size_t bpr = std::size_t{1} << 38, page_bytes = std::size_t{1} << 16;
  void* const base = mmap(nullptr, bpr, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) GTEST_SKIP() << "no address space for a 2^38-byte row";
  struct Unmap {
    void* at;
    ~Unmap() { munmap(at, bpr); }
  } unmap{base};
  auto* const bytes = static_cast<std::uint8_t*>(base);
  for (std::uint8_t* end : {bytes, bytes + bpr - page_bytes}) {
    ASSERT_EQ(mprotect(end, page_bytes, PROT_READ | PROT_WRITE), 0);
    const auto values = noise(page_bytes, 5);
    std::copy(values.begin(), values.end(), end);
  }
  const std::span<const std::uint8_t> pixels(bytes, bpr);
  // Filtered data offsets: the type byte and the row's first bytes, and the row's last bytes.
  const std::size_t pieces[][2] = {{0, 40}, {3, 9}, {bpr - 100, bpr + 1}};
  for (int type = 0; type < 5; ++type) {
    const std::uint8_t filters[] = {static_cast<std::uint8_t>(type)};
    for (const auto& [begin, end] : pieces) {
      std::vector<std::uint8_t> piece(end - begin);
      filter_data_range(pixels, bpr, filters, begin, piece);
      for (std::size_t at = begin; at < end; ++at) {
        std::uint8_t expected = static_cast<std::uint8_t>(type);
        if (at > 0) {
          // Against zeros above: Up is None, Paeth picks the left byte as Sub does.
          const std::size_t i = at - 1;
          const int x = pixels[i], left = i >= 4 ? pixels[i - 4] : 0;
          const int predicted = type == 1 || type == 4 ? left : type == 3 ? left >> 1 : 0;
          expected = static_cast<std::uint8_t>(x - predicted);
        }
        ASSERT_EQ(piece[at - begin], expected) << "filter " << type << ", byte " << at;
      }
    }
  }
}

// Deflate's block choices can depend on how much output room each call has, so the stream is
// pinned to one reading of the format: every segment compressed by a fresh raw level-6
// compressor in a single call with room for its worst case, the sync-flushed segments and the
// finished last one joined between the zlib header and the Adler-32 of all filtered data.
TEST(PngStream, EverySegmentIsDeflatedInOneCallWithRoomForItsWorstCase) {
  const std::size_t bpr = 520 * 4, height = 400;
  auto pixels = noise(bpr * height, 13);
  // Smooth rows in the middle, so that some segments compress well and others not at all.
  for (std::size_t r = 150; r < 260; ++r)
    for (std::size_t i = 0; i < bpr; ++i) pixels[r * bpr + i] = static_cast<std::uint8_t>(i / 8 + r);
  const auto filtered = reference_filtered_data(pixels, bpr, height);
  ASSERT_GT(filtered.size(), 3 * kSegmentBytes);
  std::vector<std::uint8_t> expected = {0x78, 0x9C};
  for (std::size_t begin = 0; begin < filtered.size(); begin += kSegmentBytes) {
    const std::size_t length = std::min(kSegmentBytes, filtered.size() - begin);
    const bool last = begin + length == filtered.size();
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&z, length) + 64);
    z.next_in = const_cast<Bytef*>(filtered.data() + begin);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
    ASSERT_GT(z.avail_out, 0u);
    expected.insert(expected.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(z.total_out));
    deflateEnd(&z);
  }
  const uLong adler = adler32(adler32(0, nullptr, 0), filtered.data(), static_cast<uInt>(filtered.size()));
  for (int shift = 24; shift >= 0; shift -= 8) expected.push_back(static_cast<std::uint8_t>(adler >> shift));
  EXPECT_EQ(whole_stream(pixels, bpr, height), expected);
}

TEST(PngStream, SegmentsJoinIntoOneValidZlibStream) {
  for (const std::size_t height : {1u, 100u, 700u}) {
    const std::size_t bpr = 400 * 4;
    const auto pixels = noise(bpr * height, static_cast<unsigned>(height));
    const auto filtered = reference_filtered_data(pixels, bpr, height);
    EXPECT_EQ(segment_count(filtered.size()),
              (filtered.size() + kSegmentBytes - 1) / kSegmentBytes);
    const auto stream = whole_stream(pixels, bpr, height);
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x9C);
    EXPECT_EQ(inflate_zlib(stream, filtered.size()), filtered);
    const uLong adler = adler32(adler32(0, nullptr, 0), filtered.data(), static_cast<uInt>(filtered.size()));
    const std::size_t n = stream.size();
    EXPECT_EQ((std::uint32_t(stream[n - 4]) << 24 | stream[n - 3] << 16 | stream[n - 2] << 8 | stream[n - 1]),
              adler);
  }
}

TEST(PngStream, EmptyAndSinglePixelRasters) {
  const std::vector<std::uint8_t> pixel = {1, 2, 3, 4};
  const auto stream = whole_stream(pixel, 4, 1);
  EXPECT_EQ(inflate_zlib(stream, 5), (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
  const auto empty = whole_stream({}, 0, 0);
  EXPECT_TRUE(inflate_zlib(empty, 0).empty());
}

TEST(PngStream, BlocksHandedOverInAnyOrderGiveTheWholeRasterStream) {
  // 700 rows of 1601 filtered bytes: segments end inside rows, and blocks of 32 or 7 rows put
  // segment ends inside blocks and blocks inside segments.
  const std::size_t bpr = 400 * 4, height = 700;
  auto pixels = noise(bpr * height, 7);
  // Rows equal to the rows above them, so that Up wins there and the prior row matters.
  for (std::size_t r = 300; r < 340; ++r)
    std::copy_n(pixels.begin() + (r - 1) * bpr, bpr, pixels.begin() + r * bpr);
  const auto whole = whole_stream(pixels, bpr, height);
  ASSERT_EQ(inflate_zlib(whole, height * (bpr + 1)), reference_filtered_data(pixels, bpr, height));
  for (const std::size_t block_rows : {32u, 7u, 700u, 1000u}) {
    const std::size_t blocks = (height + block_rows - 1) / block_rows;
    std::vector<std::size_t> order(blocks);
    for (std::size_t b = 0; b < blocks; ++b) order[b] = b;
    std::reverse(order.begin(), order.end());
    std::shuffle(order.begin() + blocks / 2, order.end(), std::mt19937(block_rows));
    EXPECT_EQ(built_stream(pixels, bpr, height, block_rows, order), whole) << block_rows;
  }
  // Blocks handed over from many threads at once.
  std::vector<std::uint8_t> parallel;
  ZlibStreamBuilder builder(pixels, bpr, height, 3, parallel);
  pool::for_each_index(builder.block_count(), [&](std::size_t b) { builder.block_ready(b); });
  EXPECT_TRUE(builder.finish());
  EXPECT_EQ(parallel, whole);
}

// The builder reports the rows it is done with, so that their memory can be given back while
// the rest is encoded. Rows reported are overwritten here at once: were any of them read
// afterwards (by a segment's filtering or by a block's filter choice), the stream would change.
// Each row is its predecessor plus a little noise, so that the filters read the row above. The
// blocks are handed over one by one, each only once everything the earlier ones completed is
// written, so that the segments after a report are always compressed after it; then all at
// once from many threads.
TEST(PngStream, RowsReportedDoneAreNeverReadAgain) {
  const std::size_t bpr = 300 * 4, height = 2000, stride = bpr + 1;
  auto pixels = noise(bpr * height, 17);
  for (std::size_t i = bpr; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(pixels[i - bpr] + pixels[i] % 3);
  const auto whole = whole_stream(pixels, bpr, height);
  std::vector<std::size_t> written_after;  // stream length once segments [0, k) are written
  std::size_t length = 2;
  const auto filtered = reference_filtered_data(pixels, bpr, height);
  for (std::size_t begin = 0; begin < filtered.size(); begin += kSegmentBytes) {
    const std::size_t end = std::min(filtered.size(), begin + kSegmentBytes);
    std::vector<std::uint8_t> slot(segment_slot_bytes()), spill;
    const auto compressed = deflate_segment({filtered.data() + begin, end - begin},
                                            end == filtered.size(), slot, spill);
    ASSERT_TRUE(compressed);
    written_after.push_back(length);
    length += *compressed;
  }
  written_after.push_back(length + 4);
  ASSERT_EQ(length + 4, whole.size());
  const std::size_t segments = written_after.size() - 1;
  ASSERT_GT(segments, 5u);
  for (const std::size_t block_rows : {1u, 7u, 32u}) {
    for (const bool one_by_one : {true, false}) {
      std::vector<std::uint8_t> consumed = pixels, stream;
      std::vector<std::size_t> reports;
      std::atomic<std::size_t> written{2};  // the header is there from the start
      ZlibStreamBuilder builder(consumed, bpr, height, block_rows, stream, [&](std::size_t rows) {
        reports.push_back(rows);
        std::fill_n(consumed.begin(), rows * bpr, 0xA5);
        written.store(stream.size());
      });
      if (one_by_one) {
        for (std::size_t b = 0; b < builder.block_count(); ++b) {
          builder.block_ready(b);
          const std::size_t ready_bytes = std::min(height, (b + 1) * block_rows) * stride;
          const std::size_t complete = ready_bytes == height * stride ? segments : ready_bytes / kSegmentBytes;
          for (int wait = 0; written.load() < written_after[complete] && wait < 20'000; ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          ASSERT_GE(written.load(), written_after[complete]) << block_rows << " block " << b;
        }
      } else {
        pool::for_each_index(builder.block_count(), [&](std::size_t b) { builder.block_ready(b); });
      }
      EXPECT_TRUE(builder.finish());
      EXPECT_EQ(stream, whole) << block_rows << (one_by_one ? " one by one" : " at once");
      ASSERT_FALSE(reports.empty());
      EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << block_rows;
      EXPECT_EQ(reports.back(), height);
      // Handed over one by one, rows are given up as the stream goes, not all at the end.
      if (one_by_one) {
        EXPECT_GE(reports.size(), segments) << block_rows;
      }
    }
  }
}

// A raster of 2^50 empty rows: the builder's bookkeeping of a byte per row is more than the
// system gives. The builder then takes no block, writes nothing, and finish() says what it
// lacked.
TEST(PngStream, BookkeepingTheSystemRefusesIsReportedByFinish) {
  std::vector<std::uint8_t> stream;
  const std::size_t height = testing::kRefusedBytes;
  ZlibStreamBuilder builder({}, 0, height, height, stream);
  ASSERT_EQ(builder.block_count(), 1u);
  builder.block_ready(0);
  const Status finished = builder.finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error(), allocation_failure("PNG stream", testing::kRefusedBytes));
  EXPECT_TRUE(stream.empty());
}

TEST(PngStream, SegmentsTooLargeForTheirSlotSpillWithoutChange) {
  const auto data = noise(100'000, 3);
  for (const bool last : {false, true}) {
    std::vector<std::uint8_t> roomy(segment_slot_bytes()), spill;
    const std::size_t size = deflate_segment(data, last, roomy, spill).value();
    ASSERT_TRUE(spill.empty());
    roomy.resize(size);
    for (const std::size_t slot_size : {0u, 1u, 1000u}) {
      std::vector<std::uint8_t> small(slot_size), small_spill;
      EXPECT_EQ(deflate_segment(data, last, small, small_spill).value(), size);
      EXPECT_EQ(small_spill, roomy) << slot_size << " " << last;
    }
  }
}

TEST(PngFile, IdatCrcCombinedFromTheSegmentsMatchesAPlainCrc) {
  const std::size_t bpr = 300 * 4, height = 500;
  const auto pixels = noise(bpr * height, 11);
  const auto file = encode_rgba_png(pixels, 300, 500, 2835).value();
  // Signature, IHDR (25 bytes), pHYs (21 bytes), then IDAT.
  const std::size_t idat = 8 + 25 + 21;
  const std::uint32_t length = std::uint32_t(file[idat]) << 24 | file[idat + 1] << 16 |
                               file[idat + 2] << 8 | file[idat + 3];
  ASSERT_EQ(std::string(file.begin() + idat + 4, file.begin() + idat + 8), "IDAT");
  const std::vector<std::uint8_t> stream(file.begin() + idat + 8, file.begin() + idat + 8 + length);
  EXPECT_EQ(stream, whole_stream(pixels, bpr, height));
  const uLong crc = crc32(0, file.data() + idat + 4, length + 4);
  const std::size_t at = idat + 8 + length;
  EXPECT_EQ((std::uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]),
            crc);
  EXPECT_EQ(std::string(file.begin() + at + 8, file.begin() + at + 12), "IEND");
}

// A stream longer than a chunk can hold is cut in place over IDAT chunks, as write_idat cuts a
// stream it is given whole.
TEST(PngFile, LongStreamsAreSplitOverIdatChunksInPlace) {
  const std::uint32_t w = 30, h = 8;
  const auto pixels = noise(std::size_t{w} * h * 4, 19);
  const auto stream = whole_stream(pixels, w * 4, h);
  for (const std::uint64_t max_chunk : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{100},
                                        std::uint64_t{stream.size() - 1}, std::uint64_t{stream.size()},
                                        kMaxChunkBytes}) {
    auto created = PngFileWriter::create(w, h, 2835, max_chunk);
    ASSERT_TRUE(created);
    PngFileWriter& file = *created;
    ZlibStreamBuilder builder(pixels, w * 4, h, 3, file.stream_target());
    for (std::size_t b = builder.block_count(); b-- > 0;) builder.block_ready(b);
    ASSERT_TRUE(builder.finish());
    std::vector<std::uint8_t> expected;
    write_signature(expected);
    write_ihdr(expected, w, h);
    write_phys(expected, 2835);
    write_idat(expected, stream, max_chunk);
    write_png_chunk(expected, "IEND", {});
    EXPECT_EQ(file.finish(builder), expected) << max_chunk;
  }
}

// 2^24 x 2^24 pixels: room for the longest stream of such a raster is about 2^50 bytes.
TEST(PngFile, RoomTheSystemRefusesIsAMemoryError) {
  if (testing::kRefusedNewEndsTheProcess) GTEST_SKIP() << "a refused operator new ends the process";
  const std::uint32_t side = 1u << 24;
  auto file = PngFileWriter::create(side, side, 2835);
  ASSERT_FALSE(file);
  const Error& error = file.error();
  EXPECT_EQ(error.kind, ErrorKind::Memory);
  // The room asked for is the stream's bound and the chunks around it.
  const std::string prefix = "cannot allocate ", suffix = " bytes for PNG file";
  ASSERT_TRUE(error.message.starts_with(prefix) && error.message.ends_with(suffix)) << error.message;
  const std::uint64_t room = std::stoull(error.message.substr(prefix.size()));
  const std::uint64_t bound = zlib_stream_bound((std::uint64_t{side} * 4 + 1) * side);
  EXPECT_GT(room, bound);
  EXPECT_LT(room, bound + bound / 1000);
}

TEST(PngChunks, LayoutAndCrc) {
  std::vector<std::uint8_t> out;
  write_ihdr(out, 2, 3);
  ASSERT_EQ(out.size(), 25u);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 8),
            (std::vector<std::uint8_t>{0, 0, 0, 13, 'I', 'H', 'D', 'R'}));
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 8, out.begin() + 21),
            (std::vector<std::uint8_t>{0, 0, 0, 2, 0, 0, 0, 3, 8, 6, 0, 0, 0}));
  const uLong crc = crc32(0, out.data() + 4, 17);
  EXPECT_EQ((std::uint32_t(out[21]) << 24 | out[22] << 16 | out[23] << 8 | out[24]), crc);
}

TEST(PngChunks, PixelsPerMetreAndBufferCheck) {
  EXPECT_EQ(pixels_per_metre(72), 2835u);
  EXPECT_EQ(pixels_per_metre(200), 7874u);
  EXPECT_EQ(pixels_per_metre(1e300), 0xFFFFFFFFu);
  EXPECT_FALSE(check_pixel_buffer(24, 8, 2, 3, "pixel buffer").has_value());
  EXPECT_EQ(check_pixel_buffer(20, 8, 2, 3, "frame 1").value(), "frame 1 is 20 bytes, expected 24 for 2 x 3");
}

}  // namespace
}  // namespace tarnwick::png
