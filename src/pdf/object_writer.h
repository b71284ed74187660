#pragma once
// The file layer of the PDF writer: numbered indirect objects appended to one byte buffer as
// they are finished, then the cross-reference table and the trailer. Objects may be written in
// any order; every number handed out must have been written before the file is finished.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pdf/pdf_objects.h"

namespace tarnwick::pdf {

// Appends the zlib stream (RFC 1950) of the bytes, as FlateDecode reads it, to `out`.
void deflate_into(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

// Appends the cross-reference entry of an object starting at byte `offset`: exactly 20 bytes,
// "{offset in ten digits} 00000 n \n". False, with nothing appended, for an offset of more than
// ten digits, which no entry can hold.
bool append_xref_entry(std::string& table, std::uint64_t offset);

class ObjectWriter {
 public:
  // Starts the file with the header of the given version ("1.7").
  explicit ObjectWriter(std::string_view version);

  ObjectId allocate();

  // "{n} 0 obj\n{body}\nendobj\n".
  void write_object(ObjectId id, const PdfDictionary& body);
  void write_object(ObjectId id, const PdfArray& body);

  // A stream object: its dictionary holds the Length and, when compressed, the Filter, then
  // `entries`; the data follows. `compress` deflates the data.
  void write_stream(ObjectId id, const PdfDictionary& entries, std::span<const std::uint8_t> data,
                    bool compress);
  void write_stream(ObjectId id, const PdfDictionary& entries, std::string_view data,
                    bool compress) {
    write_stream(id, entries,
                 std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                 compress);
  }

  // Appends the cross-reference table and the trailer (Root, optional Info, ID) and returns the
  // file. An allocated object that was never written is an error, and so is an object starting
  // beyond the ten digits of a cross-reference entry (a file of 10^10 bytes or more).
  Result<std::vector<std::uint8_t>> finish(ObjectId root, std::optional<ObjectId> info);

  // The byte offset at which each object starts (0 for unwritten ones); index = number - 1.
  const std::vector<std::uint64_t>& offsets() const { return offsets_; }

 private:
  void begin_object(ObjectId id);
  void write_body(ObjectId id, std::string_view body);
  void append(std::string_view text);
  void append(std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> out_;
  std::vector<std::uint64_t> offsets_;
};

}  // namespace tarnwick::pdf
