/*
 * Tests the APNG writer by compressing frames with ZlibStreamBuilder, handing each stream with its
 * CRC to ApngWriter, and parsing the file back into CRC-checked chunks. The checks cover chunk
 * order and contents, the sequence numbering of fcTL and fdAT, splitting of long streams at a
 * chunk limit, frames that arrive out of order or from several threads, an allocation refused when
 * the file's room is reserved, and IDAT splitting on its own.
 */
#include "png/apng.h"
#include "png/zlib_stream.h"
#include "common/allocation_failure.h"
#include "common/worker_pool.h"
#include "refused_allocation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace tarnwick::png {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A parsed chunk: its four-letter type and its data, without the length and CRC fields.
struct Chunk {
  std::string type;
  Bytes data;
};

// PNG stores its lengths and numbers big-endian.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunks after the signature, each CRC checked.
std::vector<Chunk> chunks_of(const Bytes& file) {
  // The eight bytes every PNG file begins with.
  static const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), kSignature);
  std::vector<Chunk> chunks;
  std::size_t pos = 8;
  // A chunk takes 12 + length bytes (length, type, data, CRC); the loop stops when fewer than an
  // empty chunk's 12 bytes remain.
  while (pos + 12 <= file.size()) {
    const std::uint32_t length = be32(&file[pos]);
    Chunk chunk{std::string(file.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                            file.begin() + static_cast<std::ptrdiff_t>(pos + 8)),
                Bytes(file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length))};
    // The CRC covers the type and the data but not the length, hence length + 4 bytes from pos +
    // 4.
    const uLong crc = crc32(0, &file[pos + 4], static_cast<uInt>(length + 4));
    EXPECT_EQ(be32(&file[pos + 8 + length]), crc) << chunk.type;
    chunks.push_back(std::move(chunk));
    pos += 12 + length;
  }
  // Bytes left over after the last whole chunk fail here.
  EXPECT_EQ(pos, file.size());
  return chunks;
}

Bytes inflate_all(const Bytes& stream, std::size_t size) {
  // One byte of spare room: a stream that inflates to one byte too many comes back with the wrong
  // size, and anything longer makes uncompress fail the Z_OK check.
  Bytes out(size + 1);
  uLongf out_len = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &out_len, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  out.resize(out_len);
  return out;
}

Bytes noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  // The top eight bits of each 32-bit draw.
  for (auto& b : v) b = static_cast<std::uint8_t>(rng() >> 24);
  return v;
}

std::uint32_t crc_of(const Bytes& bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Every frame's zlib stream, made as the APNG export makes it.
std::vector<Bytes> frame_streams(const std::vector<Bytes>& frames, std::uint32_t w,
                                 std::uint32_t h) {
  std::vector<Bytes> streams;
  for (const Bytes& pixels : frames) {
    // Four bytes per pixel: 5 x 3 pixels are 60 bytes.
    EXPECT_EQ(pixels.size(), std::size_t{w} * h * 4);
    Bytes stream;
    ZlibStreamBuilder builder(pixels, std::size_t{w} * 4, h, h, stream);
    // finish is called only after every block has been reported ready.
    for (std::size_t block = 0; block < builder.block_count(); ++block) builder.block_ready(block);
    EXPECT_TRUE(builder.finish());
    streams.push_back(std::move(stream));
  }
  return streams;
}

// The file of the streams added in frame order, with the room the APNG export reserves, which
// the file must never outgrow.
Bytes apng_of(const std::vector<Bytes>& streams, std::uint32_t w, std::uint32_t h,
              std::uint32_t pixels_per_metre, ApngTiming timing,
              std::uint64_t max_chunk = kMaxChunkBytes) {
  std::uint64_t room = kApngFixedBytes;
  for (const Bytes& stream : streams) room += apng_frame_bytes(stream.size(), max_chunk);
  auto writer = ApngWriter::create(streams.size(), w, h, pixels_per_metre, timing, room, max_chunk);
  EXPECT_TRUE(writer);
  for (std::size_t k = 0; k < streams.size(); ++k) {
    (*writer)->add_frame(k, streams[k], crc_of(streams[k]));
  }
  Bytes file = (*writer)->finish();
  EXPECT_LE(file.size(), room);
  return file;
}

// write_fctl writes the whole chunk; the 8-byte length and type and the 4-byte CRC are cut off to
// compare the data alone.
Bytes fctl_data(std::uint32_t sequence, std::uint32_t w, std::uint32_t h, std::uint16_t num,
                std::uint16_t den) {
  Bytes out;
  write_fctl(out, sequence, w, h, num, den);
  return Bytes(out.begin() + 8, out.end() - 4);
}

TEST(Apng, FrameControlLayout) {
  // Sequence, width 300 = 0x012C, height 0x10000, two zero offsets, delay 1/0, then zero dispose
  // and blend bytes: 26 bytes.
  EXPECT_EQ(fctl_data(0x01020304, 300, 0x10000, 1, 0),
            (Bytes{1, 2, 3, 4, 0, 0, 1, 44, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(Apng, ChunkSequenceAndNumbering) {
  const std::uint32_t w = 5, h = 3;
  for (const std::size_t frames : {1u, 3u}) {
    std::vector<Bytes> pixels;
    for (std::size_t k = 0; k < frames; ++k) pixels.push_back(noise(w * h * 4, static_cast<unsigned>(k)));
    const auto streams = frame_streams(pixels, w, h);
    for (const bool infinite : {true, false}) {
      const Bytes file = apng_of(streams, w, h, 2835, {2, 25, infinite});
      const auto chunks = chunks_of(file);
      std::vector<std::string> types;
      for (const auto& c : chunks) types.push_back(c.type);
      std::vector<std::string> expected = {"IHDR", "pHYs", "acTL", "fcTL", "IDAT"};
      for (std::size_t k = 1; k < frames; ++k) expected.insert(expected.end(), {"fcTL", "fdAT"});
      expected.push_back("IEND");
      EXPECT_EQ(types, expected);
      // acTL holds the frame count and the play count, 0 for endless looping and 1 otherwise.
      EXPECT_EQ(chunks[2].data, (Bytes{0, 0, 0, static_cast<std::uint8_t>(frames), 0, 0, 0,
                                       static_cast<std::uint8_t>(infinite ? 0 : 1)}));
      // The first frame's fcTL takes sequence 0; its image goes in IDAT, which carries no sequence
      // number.
      EXPECT_EQ(chunks[3].data, fctl_data(0, w, h, 2, 25));
      EXPECT_EQ(chunks[4].data, streams[0]);
      // Each row gains a filter byte: 3 rows of 5 * 4 + 1 bytes inflate to 63.
      EXPECT_EQ(inflate_all(streams[0], h * (w * 4 + 1)).size(), h * (w * 4 + 1));
      for (std::size_t k = 1; k < frames; ++k) {
        // Frame k's fcTL takes 2k - 1 and its fdAT 2k: frame 1 gets 1 and 2, frame 2 gets 3 and 4.
        const auto seq = static_cast<std::uint32_t>(2 * k);
        EXPECT_EQ(chunks[3 + 2 * k].data, fctl_data(seq - 1, w, h, 2, 25));
        const Bytes& fdat = chunks[4 + 2 * k].data;
        EXPECT_EQ(be32(fdat.data()), seq);
        EXPECT_EQ(Bytes(fdat.begin() + 4, fdat.end()), streams[k]);
      }
    }
  }
}

TEST(Apng, LongStreamsAreSplitOverNumberedChunks) {
  // With chunks lowered to 100 bytes, every frame's stream of noise needs several chunks; the
  // fdAT chunks take consecutive sequence numbers after their fcTL.
  const std::uint32_t w = 40, h = 10;
  std::vector<Bytes> pixels;
  for (unsigned k = 0; k < 3; ++k) pixels.push_back(noise(w * h * 4, 10 + k));
  const auto streams = frame_streams(pixels, w, h);
  constexpr std::uint64_t kLimit = 100;
  const auto chunks = chunks_of(apng_of(streams, w, h, 2835, {1, 10, true}, kLimit));

  std::vector<Bytes> joined(3);
  std::uint32_t next_sequence = 0;
  // No frame is open until the first fcTL.
  int frame = -1;
  for (const Chunk& c : chunks) {
    EXPECT_LE(c.data.size(), kLimit) << c.type;
    if (c.type == "fcTL") {
      EXPECT_EQ(be32(c.data.data()), next_sequence++);
      ++frame;
    } else if (c.type == "IDAT") {
      EXPECT_EQ(frame, 0);
      joined[0].insert(joined[0].end(), c.data.begin(), c.data.end());
    } else if (c.type == "fdAT") {
      EXPECT_EQ(be32(c.data.data()), next_sequence++);
      // The first four bytes of fdAT data are its sequence number, not stream bytes.
      joined[static_cast<std::size_t>(frame)].insert(joined[static_cast<std::size_t>(frame)].end(),
                                                     c.data.begin() + 4, c.data.end());
    }
  }
  EXPECT_EQ(frame, 2);
  for (std::size_t k = 0; k < 3; ++k) {
    // 1600 bytes of noise barely compress, so each stream needs more than three 100-byte chunks.
    EXPECT_GT(streams[k].size(), 3 * kLimit);
    EXPECT_EQ(joined[k], streams[k]) << k;
    // Each frame's chunks hold the whole filtered image.
    EXPECT_EQ(inflate_all(joined[k], h * (w * 4 + 1)).size(), h * (w * 4 + 1));
  }
  // Split streams fill their chunks: all but a frame's last chunk carry exactly the limit.
  std::size_t full = 0;
  for (const Chunk& c : chunks) full += c.data.size() == kLimit;
  // The bound is taken from frame 0's stream length, with one chunk of slack for each of the three
  // frames.
  EXPECT_GE(full, 3 * (streams[0].size() / kLimit) - 3);
}

// Frames handed to the writer out of order, from several threads at once, are written in frame
// order: the file is the one assembled from the streams in order, split chunks and their
// sequence numbers included.
TEST(Apng, FramesArrivingInAnyOrderAreWrittenInFrameOrder) {
  const std::uint32_t w = 40, h = 10;
  const std::size_t frames = 7;
  std::vector<Bytes> pixels;
  for (std::size_t k = 0; k < frames; ++k) pixels.push_back(noise(w * h * 4, 30 + static_cast<unsigned>(k)));
  const auto streams = frame_streams(pixels, w, h);
  for (const std::uint64_t max_chunk : {std::uint64_t{100}, kMaxChunkBytes}) {
    const Bytes expected = apng_of(streams, w, h, 3780, {3, 40, false}, max_chunk);
    // A fixed permutation of the seven frames for the threaded run.
    std::vector<std::size_t> order = {6, 0, 5, 3, 1, 2, 4};
    auto in_reverse = ApngWriter::create(frames, w, h, 3780, {3, 40, false}, 0, max_chunk);
    ASSERT_TRUE(in_reverse);
    // k-- > 0 visits 6 down to 0, so every frame arrives before the ones ahead of it.
    for (std::size_t k = frames; k-- > 0;) {
      (*in_reverse)->add_frame(k, streams[k], crc_of(streams[k]));
    }
    EXPECT_EQ((*in_reverse)->finish(), expected) << max_chunk;
    auto at_once = ApngWriter::create(frames, w, h, 3780, {3, 40, false}, 0, max_chunk);
    ASSERT_TRUE(at_once);
    // The lambda may run on several threads at once; order maps each index to the frame it adds.
    pool::for_each_index(frames, [&](std::size_t i) {
      const std::size_t k = order[i];
      (*at_once)->add_frame(k, streams[k], crc_of(streams[k]));
    });
    EXPECT_EQ((*at_once)->finish(), expected) << max_chunk;
  }
}

TEST(Apng, RoomTheSystemRefusesIsAMemoryError) {
  // Where a refused operator new ends the process, the refusal cannot be seen as an error.
  if (testing::kRefusedNewEndsTheProcess) GTEST_SKIP() << "a refused operator new ends the process";
  // The room is asked for up front, so create itself must fail and name the APNG file and the size
  // refused.
  auto writer = ApngWriter::create(2, 10, 10, 2835, {1, 10, true}, testing::kRefusedBytes);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error(), allocation_failure("APNG file", testing::kRefusedBytes));
}

TEST(Apng, IdatSplitsAtTheLimitToo) {
  const Bytes stream = noise(250, 3);
  Bytes out;
  // 250 bytes at a limit of 100 split as 100, 100 and 50.
  write_idat(out, stream, 100);
  std::size_t pos = 0;
  Bytes joined;
  std::vector<std::uint32_t> lengths;
  while (pos < out.size()) {
    const std::uint32_t length = be32(&out[pos]);
    lengths.push_back(length);
    // Data starts after the length and type; the next chunk starts after the 4-byte CRC too.
    joined.insert(joined.end(), out.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                  out.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
    pos += 12 + length;
  }
  EXPECT_EQ(lengths, (std::vector<std::uint32_t>{100, 100, 50}));
  EXPECT_EQ(joined, stream);
}

}  // namespace
}  // namespace tarnwick::png
