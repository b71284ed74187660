/*
 * Maps characters to glyph ids through a face's cmap table. The constructor keeps only the
 * subtables that counts_as_unicode accepts, each as a span from its offset to the end of the
 * table. glyph() tries them in table order with one decoder per format and returns the first
 * non-zero id. missing_chars and chars_missing_from_chain rely on this to report what one face or
 * a fallback chain cannot draw.
 */
#include "text/character_map.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "text/utf8.h"

namespace tarnwick::text {

namespace {

bool counts_as_unicode(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
  if (platform == 0) return true;
  if (platform != 3) return false;
  return encoding == 1 || (encoding == 10 && (format == 12 || format == 13));
}

// Format 0: one byte per code below 256.
std::uint32_t glyph_format0(Bytes table, char32_t c) {
  if (c > 0xFF) return 0;
  // The glyph bytes follow a six-byte header, so code 0x41 reads byte 71.
  const std::size_t at = 6 + c;
  return at < table.size() ? table[at] : 0;
}

// Format 4: segments of the Basic Multilingual Plane, found by binary search on their end codes.
std::uint32_t glyph_format4(Bytes table, char32_t c) {
  if (c > 0xFFFF) return 0;
  // The table stores twice the segment count. The end, start, delta and range-offset arrays follow
  // one another, with a two-byte pad between the end codes and the start codes.
  const std::size_t seg_count = read_u16(table, 6) / 2;
  const std::size_t ends = 14;
  const std::size_t starts = ends + seg_count * 2 + 2;
  const std::size_t deltas = starts + seg_count * 2;
  const std::size_t range_offsets = deltas + seg_count * 2;
  // A lower-bound search finds the first segment whose end code is at least c; when there is none,
  // c is unmapped.
  std::size_t lo = 0, hi = seg_count;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (read_u16(table, ends + mid * 2) < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == seg_count) return 0;
  const std::uint16_t start = read_u16(table, starts + lo * 2);
  if (c < start) return 0;
  const std::uint16_t delta = read_u16(table, deltas + lo * 2);
  const std::size_t range_offset_at = range_offsets + lo * 2;
  const std::uint16_t range_offset = read_u16(table, range_offset_at);
  // Without a range offset the glyph is c plus delta modulo 65536: c = 0x41 with delta 0xFFE0
  // gives 0x21.
  if (range_offset == 0) return std::uint16_t(c + delta);
  // The range offset counts bytes from its own slot, so the glyph lies that far past the slot,
  // plus two bytes for each code after the segment's start.
  const std::size_t glyph_at = range_offset_at + range_offset + (c - start) * 2;
  const std::uint16_t glyph = read_u16(table, glyph_at);
  // A zero entry means no glyph and does not get the delta.
  return glyph == 0 ? 0 : std::uint16_t(glyph + delta);
}

// Format 6: a dense array of 16-bit glyph ids from a first code.
std::uint32_t glyph_format6(Bytes table, char32_t c) {
  const std::uint16_t first = read_u16(table, 6);
  const std::uint16_t count = read_u16(table, 8);
  // The subtraction runs only once c >= first, so it cannot wrap.
  if (c < first || c - first >= count) return 0;
  return read_u16(table, 10 + std::size_t(c - first) * 2);
}

// Format 10: the 32-bit form of format 6.
std::uint32_t glyph_format10(Bytes table, char32_t c) {
  const std::uint32_t first = read_u32(table, 12);
  const std::uint32_t count = read_u32(table, 16);
  if (c < first || c - first >= count) return 0;
  return read_u16(table, 20 + std::size_t(c - first) * 2);
}

// Formats 12 and 13: sorted groups of codes; 12 maps a group to consecutive glyphs, 13 to one.
std::uint32_t glyph_groups(Bytes table, char32_t c, bool consecutive) {
  // Capping the count by the table's length keeps the search within what the bytes could hold.
  const std::size_t count = std::min<std::size_t>(read_u32(table, 12), table.size() / 12);
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const std::size_t group = 16 + mid * 12;
    if (read_u32(table, group + 4) < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == count) return 0;
  const std::size_t group = 16 + lo * 12;
  const std::uint32_t start = read_u32(table, group);
  if (c < start) return 0;
  const std::uint32_t glyph = read_u32(table, group + 8);
  const std::uint32_t result = consecutive ? glyph + (c - start) : glyph;
  // Ids above 0xFFFF count as unmapped.
  return result > 0xFFFF ? 0 : result;
}

}  // namespace

CharacterMap::CharacterMap(const ParsedFace& face) {
  const auto cmap = face.tables.table(tag("cmap"));
  if (!cmap) return;
  const std::uint16_t count = read_u16(*cmap, 2);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t record = 4 + std::size_t{i} * 8;
    // Encoding records are eight bytes each, starting at offset 4; the loop stops at the first
    // record that runs past the table.
    if (record + 8 > cmap->size()) break;
    const std::uint32_t offset = read_u32(*cmap, record + 4);
    // An offset outside the table skips only that record.
    if (offset >= cmap->size()) continue;
    const Bytes data = cmap->subspan(offset);
    const std::uint16_t format = read_u16(data, 0);
    if (counts_as_unicode(read_u16(*cmap, record), read_u16(*cmap, record + 2), format)) {
      subtables_.push_back({format, data});
    }
  }
}

CharacterMap::CharacterMap(const FaceRef& face) {
  if (!face.bytes) return;
  if (const auto parsed = parse_face(*face.bytes, face.face_index)) {
    *this = CharacterMap(*parsed);
    // This is set after the assignment, which replaced bytes_ with the temporary map's empty one,
    // so the subtables' spans stay backed by the kept buffer.
    bytes_ = face.bytes;
  }
}

std::uint32_t CharacterMap::glyph(char32_t c) const {
  for (const Subtable& subtable : subtables_) {
    std::uint32_t glyph = 0;
    switch (subtable.format) {
      case 0: glyph = glyph_format0(subtable.data, c); break;
      case 4: glyph = glyph_format4(subtable.data, c); break;
      case 6: glyph = glyph_format6(subtable.data, c); break;
      case 10: glyph = glyph_format10(subtable.data, c); break;
      case 12: glyph = glyph_groups(subtable.data, c, true); break;
      case 13: glyph = glyph_groups(subtable.data, c, false); break;
      default: break;  // formats that map no single character to a glyph by themselves
    }
    if (glyph != 0) return glyph;
  }
  return 0;
}

std::vector<char32_t> missing_chars(const FaceRef& face, std::string_view text) {
  const CharacterMap map(face);
  std::vector<char32_t> missing;
  std::unordered_set<char32_t> seen;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    // White space, controls and covered characters are skipped before the seen set, so the set
    // only ever holds missing characters.
    if (is_space_or_control(c) || map.covers(c)) continue;
    if (seen.insert(c).second) missing.push_back(c);
  }
  return missing;
}

std::vector<char32_t> chars_missing_from_chain(std::span<const char32_t> chars,
                                               std::span<const FaceRef> chain) {
  // A face's map is parsed only when some character reaches it, so a face after one that covers
  // every character is never read.
  std::vector<std::optional<CharacterMap>> maps(chain.size());  // read on first use
  std::vector<char32_t> missing;
  for (const char32_t c : chars) {
    bool covered = false;
    for (std::size_t k = 0; k < chain.size() && !covered; ++k) {
      if (!maps[k]) maps[k].emplace(chain[k]);
      covered = maps[k]->covers(c);
    }
    if (!covered) missing.push_back(c);
  }
  return missing;
}

}  // namespace tarnwick::text
