#include "gif/lzw.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

#include "common/fault.h"
#include "gif_test_support.h"

namespace tarnwick::gif {
namespace {

using testing::lzw_decode;

std::vector<std::uint8_t> random_indices(std::size_t n, int bits, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) x = static_cast<std::uint8_t>(rng() & ((1u << bits) - 1));
  return v;
}

// The code stream of `indices`, written into room of lzw_code_bound bytes, which it must never
// outgrow: the GIF export reserves exactly that much.
std::vector<std::uint8_t> lzw_codes(std::span<const std::uint8_t> indices, int code_size) {
  std::vector<std::uint8_t> out;
  out.reserve(lzw_code_bound(indices.size()));
  const std::size_t room = out.capacity();
  lzw_encode(indices, code_size, out);
  EXPECT_LE(out.size(), lzw_code_bound(indices.size())) << indices.size() << " " << code_size;
  EXPECT_EQ(out.capacity(), room);
  return out;
}

TEST(GifLzw, MinimumCodeSizeCoversTheLargestIndexAndIsAtLeastTwo) {
  const std::pair<int, int> cases[] = {{0, 2},   {1, 2},   {3, 2},   {4, 3},  {7, 3},
                                       {8, 4},   {15, 4},  {16, 5},  {63, 6}, {64, 7},
                                       {127, 7}, {128, 8}, {255, 8}};
  for (const auto& [largest, bits] : cases) {
    EXPECT_EQ(min_code_size_for(static_cast<std::uint8_t>(largest)), bits) << largest;
  }
}

TEST(GifLzw, FourEqualPixelsGiveTheTextbookCodes) {
  // clear (4), 0, 6, 0 at 3 bits; the end code (5) at 4 bits, because the next free code has
  // reached 8 by the time the decoder reads it.
  const std::vector<std::uint8_t> indices(4, 0);
  EXPECT_EQ(lzw_codes(indices, 2), (std::vector<std::uint8_t>{0x84, 0x51}));
}

TEST(GifLzw, RoundTripsThroughAReferenceDecoder) {
  struct Case {
    std::size_t pixels;
    int bits;  // of the random indices
    int code_size;
  };
  // Small tables grow through every width; long noise fills the 4096-entry table many times
  // over; runs make long strings.
  const Case cases[] = {{1, 1, 2},     {2, 1, 2},    {3, 2, 2},     {5000, 2, 2},
                        {5000, 3, 3},  {70000, 8, 8}, {200000, 4, 4}, {200000, 1, 5},
                        {100000, 7, 7}};
  for (const Case& c : cases) {
    const auto indices = random_indices(c.pixels, c.bits, static_cast<unsigned>(c.pixels + c.bits));
    const auto data = lzw_codes(indices, c.code_size);
    const auto decoded = lzw_decode(data, c.code_size);
    EXPECT_TRUE(decoded.ended) << c.pixels << " " << c.code_size;
    EXPECT_EQ(decoded.bytes_used, data.size());
    EXPECT_EQ(decoded.indices, indices) << c.pixels << " " << c.code_size;
  }
}

TEST(GifLzw, FullTableIsClearedAndRestarted) {
  const auto indices = random_indices(300000, 8, 7);
  const auto decoded = lzw_decode(lzw_codes(indices, 8), 8);
  // Noise adds about one entry per pixel: a 3838-entry table fills every few thousand pixels.
  EXPECT_GT(decoded.clear_codes, 50);
  EXPECT_EQ(decoded.indices, indices);

  // One colour: strings grow by one pixel per code, so 4096 codes cover millions of pixels.
  const std::vector<std::uint8_t> flat(3'000'000, 1);
  const auto flat_data = lzw_codes(flat, 2);
  EXPECT_LT(flat_data.size(), 6000u);
  EXPECT_EQ(lzw_decode(flat_data, 2).indices, flat);
}

TEST(GifLzw, EmptyInputIsClearThenEnd) {
  const auto decoded = lzw_decode(lzw_codes({}, 2), 2);
  EXPECT_TRUE(decoded.ended);
  EXPECT_EQ(decoded.clear_codes, 1);
  EXPECT_TRUE(decoded.indices.empty());
}

TEST(GifLzw, IndexBeyondTheCodeSizeIsAFault) {
  const std::vector<std::uint8_t> indices = {0, 1, 4};
  std::vector<std::uint8_t> out;
  EXPECT_THROW(lzw_encode(indices, 2, out), Fault);
  EXPECT_THROW(lzw_encode(indices, 1, out), Fault);
}

TEST(GifLzw, SubBlocksHoldAtMost255BytesThenATerminator) {
  for (const std::size_t n : {0u, 1u, 254u, 255u, 256u, 510u, 1000u}) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> out;
    append_sub_blocks(out, data);
    std::size_t pos = 0;
    std::vector<std::size_t> lengths;
    EXPECT_EQ(testing::read_sub_blocks(out, pos, &lengths), data);
    EXPECT_EQ(pos, out.size());
    EXPECT_EQ(lengths.size(), (n + 254) / 255);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 255u);
  }
}

}  // namespace
}  // namespace tarnwick::gif
