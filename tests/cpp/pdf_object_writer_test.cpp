// The file layer of the PDF writer: every cross-reference entry points at its object, the
// trailer points at the table, stream lengths are the bytes between the keywords, and
// compressed streams inflate back to their data.
#include "pdf/object_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::pdf {
namespace {

// The view borrows the vector's storage, so it is valid only while that vector is alive and
// unchanged; the tests keep the finished file alive for as long as they read through it.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The offsets listed in the cross-reference table, by object number (entry 0 is the free head).
std::vector<std::size_t> xref_offsets(std::string_view file) {
  // The last "startxref\n" in the file is the one that counts. The 10 skips that keyword and its
  // newline to reach the decimal offset of the table.
  const std::size_t startxref = file.rfind("startxref\n");
  EXPECT_NE(startxref, std::string_view::npos);
  const std::size_t table = std::strtoull(file.data() + startxref + 10, nullptr, 10);
  // The table must open with a single subsection that starts at object 0. Seven bytes on, at
  // count_at, is its entry count.
  EXPECT_EQ(file.substr(table, 7), "xref\n0 ");
  const std::size_t count_at = table + 7;
  const std::size_t count = std::strtoull(file.data() + count_at, nullptr, 10);
  // Entries begin on the line after the subsection header "0 <count>".
  const std::size_t entries = file.find('\n', count_at) + 1;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < count; ++i) {
    // Every entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
    // space, the type letter, a space and a newline. Entry 0 is the free head, "65535 f"; all the
    // others are "00000 n".
    const std::string_view entry = file.substr(entries + 20 * i, 20);
    EXPECT_EQ(entry.size(), 20u);
    EXPECT_EQ(entry.substr(10, 7), i == 0 ? " 65535 " : " 00000 ");
    EXPECT_EQ(entry.substr(17), i == 0 ? "f \n" : "n \n");
    offsets.push_back(std::strtoull(entry.data(), nullptr, 10));
  }
  // The trailer must follow the last entry directly, so the count in the header must equal the
  // number of entries written.
  EXPECT_EQ(file.substr(entries + 20 * count, 8), "trailer\n");
  return offsets;
}

// uncompress needs its output room fixed in advance. The buffer is 1 << 20 bytes (1,048,576); data
// that inflates to more fails the Z_OK check. The 20000-line stream below stays under this limit.
// On success size holds the bytes produced, and the buffer is cut to that.
std::vector<std::uint8_t> inflate_all(std::string_view data) {
  std::vector<std::uint8_t> out(1 << 20);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()),
            Z_OK);
  out.resize(size);
  return out;
}

// The data of the stream object that starts at `offset`, checked against its Length.
std::string_view stream_data(std::string_view file, std::size_t offset) {
  // The 8 skips "/Length ". The number after it is taken as the exact byte count of the data.
  const std::size_t length_at = file.find("/Length ", offset) + 8;
  const std::size_t length = std::strtoull(file.data() + length_at, nullptr, 10);
  // The 10 skips ">>\nstream\n", so data_at is the first data byte. If Length is off by even one
  // byte, the 18-byte "\nendstream\nendobj\n" check fails.
  const std::size_t data_at = file.find(">>\nstream\n", offset) + 10;
  EXPECT_EQ(file.substr(data_at + length, 18), "\nendstream\nendobj\n");
  return file.substr(data_at, length);
}

TEST(PdfObjectWriter, CrossReferenceEntriesPointAtTheirObjects) {
  ObjectWriter writer("1.7");
  const ObjectId a = writer.allocate(), b = writer.allocate(), c = writer.allocate();
  // Written out of order: the table follows the numbers, not the writing order.
  writer.write_object(c, PdfArray().text_string("third"));
  writer.write_stream(b, PdfDictionary().key("Type").name("Test"),
                      std::string_view("raw stream data"), false);
  writer.write_object(a, PdfDictionary().key("Type").name("Catalog"));
  auto file = writer.finish(a, std::nullopt);
  ASSERT_TRUE(file.ok());
  const std::string_view text = as_text(*file);
  EXPECT_EQ(text.substr(0, 9), "%PDF-1.7\n");
  const std::vector<std::size_t> offsets = xref_offsets(text);
  // Four entries: the free head plus the three objects.
  ASSERT_EQ(offsets.size(), 4u);
  EXPECT_EQ(offsets[0], 0u);
  for (std::uint32_t n = 1; n <= 3; ++n) {
    // For object n the expected header is its digits plus " 0 obj\n", which is seven bytes; "1 0
    // obj\n" is eight.
    EXPECT_EQ(text.substr(offsets[n], std::to_string(n).size() + 7),
              std::to_string(n) + " 0 obj\n");
    // offsets() starts at object 1, so object n sits at index n - 1.
    EXPECT_EQ(writer.offsets()[n - 1], offsets[n]);
  }
  // Object 2 is the stream, and its 15 data bytes are "raw stream data".
  EXPECT_EQ(stream_data(text, offsets[2]), "raw stream data");
  // The exact length opens the dictionary, the entries follow it.
  const std::string_view object =
      "2 0 obj\n<< /Length 15 /Type /Test >>\nstream\nraw stream data\nendstream\nendobj\n";
  EXPECT_EQ(text.substr(offsets[2], object.size()), object);
  // /Size 4 counts the free head. With no Info object, /ID follows /Root directly.
  EXPECT_NE(text.find("trailer\n<< /Size 4 /Root 1 0 R /ID [<"), std::string_view::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "%%EOF\n");
}

TEST(PdfObjectWriter, CompressedStreamsInflateToTheirData) {
  std::string data;
  for (int i = 0; i < 20000; ++i)
    data += "q 1 0 0 1 " + std::to_string(i * 0.37) + " 12.5 cm /X0 Do Q\n";
  ObjectWriter writer("1.7");
  const ObjectId root = writer.allocate(), stream = writer.allocate();
  writer.write_object(root, PdfDictionary());
  // An empty dictionary, so the writer adds only /Length and /Filter.
  writer.write_stream(stream, {}, std::string_view(data), true);
  auto file = writer.finish(root, std::nullopt);
  ASSERT_TRUE(file.ok());
  const std::string_view text = as_text(*file);
  const std::size_t offset = xref_offsets(text)[2];
  const std::string_view compressed = stream_data(text, offset);
  // For a compressed stream, /Length counts the compressed bytes, not the size of the original
  // data.
  const std::string head =
      "2 0 obj\n<< /Length " + std::to_string(compressed.size()) + " /Filter /FlateDecode >>\n";
  EXPECT_EQ(text.substr(offset, head.size()), head);
  const std::vector<std::uint8_t> back = inflate_all(compressed);
  EXPECT_EQ(std::string(back.begin(), back.end()), data);
}

TEST(PdfObjectWriter, EmptyStreamsAndTheInfoEntry) {
  ObjectWriter writer("1.7");
  const ObjectId root = writer.allocate(), info = writer.allocate(), empty = writer.allocate();
  writer.write_object(root, PdfDictionary());
  writer.write_object(info, PdfDictionary().key("Producer").text_string("x"));
  writer.write_stream(empty, {}, std::string_view(), true);
  auto file = writer.finish(root, info);
  ASSERT_TRUE(file.ok());
  const std::string_view text = as_text(*file);
  // Index 3 is the empty stream. Even compressed, it must inflate to zero bytes.
  EXPECT_TRUE(inflate_all(stream_data(text, xref_offsets(text)[3])).empty());
  // When an Info object is given, /Info comes right after /Root.
  EXPECT_NE(text.find("/Root 1 0 R /Info 2 0 R"), std::string_view::npos);
}

TEST(PdfObjectWriter, CrossReferenceEntriesHoldOffsetsOfTenDigits) {
  // 9999999999 is the largest offset that fits in ten digits. A null expected entry means
  // append_xref_entry refuses the offset.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0000000000 00000 n \n"},
      {1234, "0000001234 00000 n \n"},
      {4294967296, "4294967296 00000 n \n"},  // past 32 bits
      {9999999999, "9999999999 00000 n \n"},
      {10000000000, nullptr},  // eleven digits: no entry holds it
      {18446744073709551615ULL, nullptr},
  };
  // Each case starts from a fresh "xref\n", so a refused offset must return false and leave the
  // table exactly as it was.
  for (const auto& [offset, entry] : cases) {
    std::string table = "xref\n";
    EXPECT_EQ(append_xref_entry(table, offset), entry != nullptr) << offset;
    EXPECT_EQ(table, std::string("xref\n") + (entry ? entry : "")) << offset;
  }
}

TEST(PdfObjectWriter, AnObjectNeverWrittenIsAnError) {
  ObjectWriter writer("1.7");
  const ObjectId root = writer.allocate();
  writer.allocate();
  writer.write_object(root, PdfDictionary());
  const auto file = writer.finish(root, std::nullopt);
  ASSERT_FALSE(file.ok());
  // Object 2 was allocated but only root was written, so finish fails and names that object.
  EXPECT_EQ(file.error().message, "object 2 was allocated but never written");
}

}  // namespace
}  // namespace tarnwick::pdf
