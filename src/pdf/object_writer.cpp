#include "pdf/object_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "common/fault.h"
#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

namespace {

// Content streams are long runs of similar numbers: the fastest level costs half the time of
// level 4 on a large scatter for a file 7% larger, and a quarter of level 6's for 13%.
constexpr int kDeflateLevel = 1;

// The file identifier: checksums of the body (its CRC-32, Adler-32 and length, big-endian), so
// that identical documents get identical identifiers.
std::array<std::uint8_t, 16> file_identifier(std::span<const std::uint8_t> body) {
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, body.data(), body.size()));
  const auto adler = static_cast<std::uint32_t>(adler32_z(1, body.data(), body.size()));
  const auto length = static_cast<std::uint64_t>(body.size());
  std::array<std::uint8_t, 16> id{};
  std::size_t at = 0;
  for (const std::uint32_t word :
       {crc, adler, static_cast<std::uint32_t>(length >> 32), static_cast<std::uint32_t>(length)}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      id[at++] = static_cast<std::uint8_t>(word >> shift);
    }
  }
  return id;
}

// A stream object's dictionary, with its exact length, and the keyword that opens its data.
std::string stream_head(std::size_t length, bool compressed, const PdfDictionary& entries) {
  PdfDictionary dictionary;
  dictionary.key("Length").integer(length);
  if (compressed) dictionary.key("Filter").name("FlateDecode");
  dictionary.entries_of(entries);
  std::string head;
  dictionary.append_to(head);
  head += "\nstream\n";
  return head;
}

}  // namespace

void deflate_into(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  if (deflateInit(&stream, kDeflateLevel) != Z_OK) raise_fault("deflateInit failed");
  // zlib counts in 32-bit units: the input passes in pieces that fit, the output grows in steps.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  const std::size_t step = std::clamp<std::size_t>(bytes.size() / 4, std::size_t{1} << 12, kPiece);
  const std::size_t start = out.size();
  std::size_t consumed = 0;
  int status = Z_OK;
  do {
    if (stream.avail_in == 0 && consumed < bytes.size()) {
      const std::size_t piece = std::min(kPiece, bytes.size() - consumed);
      stream.next_in = const_cast<Bytef*>(bytes.data() + consumed);
      stream.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    const std::size_t written = start + stream.total_out;
    if (written == out.size()) out.resize(out.size() + step);
    stream.next_out = out.data() + written;
    stream.avail_out = static_cast<uInt>(out.size() - written);
    status = deflate(&stream, consumed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&stream);
      raise_fault("deflate failed");
    }
  } while (status != Z_STREAM_END);
  out.resize(start + stream.total_out);
  deflateEnd(&stream);
}

ObjectWriter::ObjectWriter(std::string_view version) {
  append("%PDF-");
  append(version);
  // A comment of high bytes marks the file as binary for transfer programs.
  append("\n%\xE2\xE3\xCF\xD3\n");
}

ObjectId ObjectWriter::allocate() {
  offsets_.push_back(0);
  return {static_cast<std::uint32_t>(offsets_.size())};
}

void ObjectWriter::begin_object(ObjectId id) {
  if (id.number == 0 || id.number > offsets_.size()) raise_fault("unknown PDF object number");
  if (offsets_[id.number - 1] != 0) raise_fault("PDF object written twice");
  offsets_[id.number - 1] = out_.size();
  std::string head;
  append_integer(head, id.number);
  head += " 0 obj\n";
  append(head);
}

void ObjectWriter::write_body(ObjectId id, std::string_view body) {
  begin_object(id);
  append(body);
  append("\nendobj\n");
}

void ObjectWriter::write_object(ObjectId id, const PdfDictionary& body) {
  write_body(id, body.text());
}

void ObjectWriter::write_object(ObjectId id, const PdfArray& body) { write_body(id, body.text()); }

void ObjectWriter::write_stream(ObjectId id, const PdfDictionary& entries,
                                std::span<const std::uint8_t> data, bool compress) {
  begin_object(id);
  const std::size_t head_at = out_.size();
  if (!compress) {
    append(stream_head(data.size(), false, entries));
    append(data);
  } else {
    // The compressed length is known once the data is in the file: the head goes in before it
    // then, which moves the data once (as copying it from a buffer of its own would).
    deflate_into(out_, data);
    const std::string head = stream_head(out_.size() - head_at, true, entries);
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(head_at), head.begin(), head.end());
  }
  append("\nendstream\nendobj\n");
}

bool append_xref_entry(std::string& table, std::uint64_t offset) {
  constexpr std::uint64_t kMostOffset = 9'999'999'999;
  if (offset > kMostOffset) return false;
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, offset).ptr;
  table.append(sizeof digits - static_cast<std::size_t>(end - digits), '0');
  table.append(digits, end);
  table += " 00000 n \n";
  return true;
}

Result<std::vector<std::uint8_t>> ObjectWriter::finish(ObjectId root,
                                                       std::optional<ObjectId> info) {
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    if (offsets_[i] == 0) {
      return Error::value("object " + std::to_string(i + 1) + " was allocated but never written");
    }
  }
  const std::array<std::uint8_t, 16> id = file_identifier(out_);
  const std::uint64_t xref_offset = out_.size();
  std::string table = "xref\n0 ";
  append_integer(table, offsets_.size() + 1);
  // Every entry is exactly 20 bytes: ten digits, space, five digits, space, type, space, LF.
  table += "\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    if (!append_xref_entry(table, offsets_[i])) {
      return Error::value("object " + std::to_string(i + 1) + " starts at byte " +
                          std::to_string(offsets_[i]) +
                          ", beyond what a cross-reference entry can hold");
    }
  }
  PdfDictionary trailer;
  trailer.key("Size").integer(offsets_.size() + 1).key("Root").reference(root);
  if (info) trailer.key("Info").reference(*info);
  trailer.key("ID").array(PdfArray().hex_string(id).hex_string(id));
  table += "trailer\n";
  trailer.append_to(table);
  table += "\nstartxref\n";
  append_integer(table, xref_offset);
  table += "\n%%EOF\n";
  append(table);
  return std::move(out_);
}

void ObjectWriter::append(std::string_view text) {
  append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ObjectWriter::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::size_t at = out_.size();
  out_.resize(at + bytes.size());
  std::memcpy(out_.data() + at, bytes.data(), bytes.size());
}

}  // namespace tarnwick::pdf
