#pragma once
// Reading OpenType font files (single fonts and collections) without trusting them: every read is
// bounds-checked, and a table whose record points outside the file counts as absent.

#include <cstdint>
#include <optional>
#include <span>

namespace tarnwick::text {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t tag(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// Big-endian fields of a table; a field that lies (partly) beyond the end reads as 0.
inline std::uint16_t read_u16(Bytes data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 2) return 0;
  return std::uint16_t(data[offset] << 8 | data[offset + 1]);
}
inline std::int16_t read_i16(Bytes data, std::size_t offset) {
  return static_cast<std::int16_t>(read_u16(data, offset));
}
inline std::uint32_t read_u32(Bytes data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 4) return 0;
  return std::uint32_t(data[offset]) << 24 | std::uint32_t(data[offset + 1]) << 16 |
         std::uint32_t(data[offset + 2]) << 8 | std::uint32_t(data[offset + 3]);
}

// The number of faces in a font file: the collection's count, 1 for a single font, 0 when the
// bytes are neither.
std::uint32_t sfnt_face_count(Bytes file);

// The table directory of one face of a font file.
class TableDirectory {
 public:
  // Nothing when the face index is out of range or the directory does not fit in the file.
  static std::optional<TableDirectory> read(Bytes file, std::uint32_t face_index);

  // The table's bytes; nothing when the face has no such table or it lies outside the file.
  std::optional<Bytes> table(std::uint32_t table_tag) const;

 private:
  TableDirectory(Bytes file, std::size_t records, std::uint16_t count)
      : file_(file), records_(records), count_(count) {}
  Bytes file_;
  std::size_t records_;
  std::uint16_t count_;
};

// A face that the module can use: its table directory, with the tables every font must have
// (head, hhea, maxp) present and a units-per-em value within the range fonts are allowed to use.
struct ParsedFace {
  TableDirectory tables;
  std::uint16_t units_per_em;
};

// Nothing when the bytes do not hold such a face ("invalid font data" for the callers that need
// one).
std::optional<ParsedFace> parse_face(Bytes file, std::uint32_t face_index);

}  // namespace tarnwick::text
