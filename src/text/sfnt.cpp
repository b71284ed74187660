/*
 * Locates a face inside an OpenType single font or collection and looks up its tables, checking
 * each offset and length against the file before taking any subspan. face_offset feeds
 * TableDirectory::read, table() scans the resulting directory, and parse_face uses both to require
 * head, hhea and maxp. TableDirectory keeps a view into the file, so the bytes must outlive it.
 */
#include "text/sfnt.h"

namespace tarnwick::text {

namespace {

constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kCollection = tag("ttcf");

bool is_single_font(std::uint32_t version) {
  return version == kTrueType || version == tag("OTTO") || version == tag("true");
}

// Where face `index` starts: 0 for a single font, its collection offset otherwise.
std::optional<std::size_t> face_offset(Bytes file, std::uint32_t index) {
  const std::uint32_t version = read_u32(file, 0);
  if (is_single_font(version)) {
    if (index != 0 || file.size() < 12) return std::nullopt;
    return 0;
  }
  if (version != kCollection || index >= sfnt_face_count(file)) return std::nullopt;
  // The offsets follow the 12-byte collection header at four bytes each, so face 2's offset is
  // read at 20.
  return read_u32(file, 12 + std::size_t{index} * 4);
}

}  // namespace

std::uint32_t sfnt_face_count(Bytes file) {
  const std::uint32_t version = read_u32(file, 0);
  if (is_single_font(version)) return file.size() >= 12 ? 1 : 0;
  // Checking the size first keeps the subtraction below from wrapping. For example, a 28-byte
  // collection can hold at most 4 offsets.
  if (version != kCollection || file.size() < 12) return 0;
  const std::uint32_t count = read_u32(file, 8);
  // Every face needs a four-byte offset after the 12-byte header.
  if (count > (file.size() - 12) / 4) return 0;
  return count;
}

std::optional<TableDirectory> TableDirectory::read(Bytes file, std::uint32_t face_index) {
  const auto offset = face_offset(file, face_index);
  if (!offset || *offset > file.size() || file.size() - *offset < 12) return std::nullopt;
  // A collection entry must point at a single-font header, not at another collection.
  if (!is_single_font(read_u32(file, *offset))) return std::nullopt;
  const std::uint16_t count = read_u16(file, *offset + 4);
  const std::size_t records = *offset + 12;
  // Written as a subtraction so it cannot overflow; records is within the file because at least 12
  // bytes follow the offset. For example, ten tables need 160 bytes.
  if (file.size() - records < std::size_t{count} * 16) return std::nullopt;
  return TableDirectory(file, records, count);
}

std::optional<Bytes> TableDirectory::table(std::uint32_t table_tag) const {
  for (std::uint16_t i = 0; i < count_; ++i) {
    const std::size_t record = records_ + std::size_t{i} * 16;
    // The first record with the tag decides, even when its bounds then fail. Offsets count from
    // the start of the whole file.
    if (read_u32(file_, record) != table_tag) continue;
    const std::size_t offset = read_u32(file_, record + 8);
    const std::size_t length = read_u32(file_, record + 12);
    if (offset > file_.size() || file_.size() - offset < length) return std::nullopt;
    return file_.subspan(offset, length);
  }
  return std::nullopt;
}

std::optional<ParsedFace> parse_face(Bytes file, std::uint32_t face_index) {
  auto tables = TableDirectory::read(file, face_index);
  if (!tables) return std::nullopt;
  const auto head = tables->table(tag("head"));
  const auto hhea = tables->table(tag("hhea"));
  const auto maxp = tables->table(tag("maxp"));
  if (!head || head->size() < 54 || !hhea || hhea->size() < 36 || !maxp || maxp->size() < 6) {
    return std::nullopt;
  }
  const std::uint16_t units_per_em = read_u16(*head, 18);
  if (units_per_em < 16 || units_per_em > 16384) return std::nullopt;
  return ParsedFace{*tables, units_per_em};
}

}  // namespace tarnwick::text
