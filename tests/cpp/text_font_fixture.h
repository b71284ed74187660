#pragma once
// Fonts for the text tests, made from the embedded fonts by replacing or removing whole tables,
// so that each test holds exactly the table it is about.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/payload.h"
#include "text/embedded_fonts.h"
#include "text/sfnt.h"

namespace tarnwick::text::fixture {

using ByteVector = std::vector<std::uint8_t>;

// The embedded font's bytes.
inline const ByteVector& embedded(EmbeddedFont font) {
  static const auto copies = [] {
    std::array<ByteVector, 7> all;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto bytes = embedded_font_bytes(EmbeddedFont(i));
      all[i].assign(bytes.begin(), bytes.end());
    }
    return all;
  }();
  return copies[static_cast<std::size_t>(font)];
}

inline SharedBytes shared(ByteVector bytes) {
  return std::make_shared<const ByteVector>(std::move(bytes));
}

// A face over a buffer of its own.
inline FaceRef face_of(ByteVector bytes, std::uint32_t index = 0) {
  return FaceRef{shared(std::move(bytes)), index};
}

inline FaceRef embedded_face(EmbeddedFont font) { return face_of(embedded(font)); }

// Big-endian writers.
inline void put16(ByteVector& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}
inline void put32(ByteVector& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
inline void set16(ByteVector& data, std::size_t at, std::uint32_t v) {
  data[at] = std::uint8_t(v >> 8);
  data[at + 1] = std::uint8_t(v);
}

// All tables of face 0, by tag.
inline std::map<std::uint32_t, ByteVector> tables_of(const ByteVector& font) {
  std::map<std::uint32_t, ByteVector> tables;
  const Bytes file(font);
  const std::uint16_t count = read_u16(file, 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t record = 12 + std::size_t{i} * 16;
    const std::uint32_t offset = read_u32(file, record + 8);
    const std::uint32_t length = read_u32(file, record + 12);
    tables[read_u32(file, record)] =
        ByteVector(font.begin() + offset, font.begin() + offset + length);
  }
  return tables;
}

// Writes the table directory of one face to `out` and appends its tables to `data`, which will
// start at `data_start` in the whole file.
inline void write_face(ByteVector& out, ByteVector& data, std::size_t data_start,
                       std::uint32_t version, const std::map<std::uint32_t, ByteVector>& tables) {
  put32(out, version);
  const std::uint16_t count = std::uint16_t(tables.size());
  std::uint16_t power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;
  put16(out, count);
  put16(out, power * 16);
  put16(out, log2);
  put16(out, count * 16 - power * 16);
  for (const auto& [table_tag, bytes] : tables) {
    put32(out, table_tag);
    put32(out, 0);  // checksum: nothing here reads it
    put32(out, std::uint32_t(data_start + data.size()));
    put32(out, std::uint32_t(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
    while (data.size() % 4 != 0) data.push_back(0);
  }
}

inline ByteVector build_font(std::uint32_t version,
                             const std::map<std::uint32_t, ByteVector>& tables) {
  ByteVector out, data;
  write_face(out, data, 12 + tables.size() * 16, version, tables);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The font with some tables replaced (or added) and others removed (a nullopt value).
inline ByteVector with_tables(const ByteVector& font,
                              const std::map<std::uint32_t, std::optional<ByteVector>>& edits) {
  auto tables = tables_of(font);
  for (const auto& [table_tag, bytes] : edits) {
    if (bytes) {
      tables[table_tag] = *bytes;
    } else {
      tables.erase(table_tag);
    }
  }
  return build_font(read_u32(Bytes(font), 0), tables);
}

// A collection of single fonts.
inline ByteVector collection(const std::vector<ByteVector>& fonts) {
  ByteVector header;
  put32(header, tag("ttcf"));
  put32(header, 0x00010000);
  put32(header, std::uint32_t(fonts.size()));
  std::vector<std::map<std::uint32_t, ByteVector>> faces;
  std::size_t directories = 12 + fonts.size() * 4;
  for (const auto& font : fonts) {
    faces.push_back(tables_of(font));
    put32(header, std::uint32_t(directories));
    directories += 12 + faces.back().size() * 16;
  }
  ByteVector data;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    write_face(header, data, directories, read_u32(Bytes(fonts[i]), 0), faces[i]);
  }
  header.insert(header.end(), data.begin(), data.end());
  return header;
}

// A cmap subtable: its platform, encoding and bytes (starting with its format).
struct CmapSubtable {
  std::uint16_t platform;
  std::uint16_t encoding;
  ByteVector bytes;
};

inline ByteVector cmap_table(const std::vector<CmapSubtable>& subtables) {
  ByteVector out;
  put16(out, 0);
  put16(out, std::uint16_t(subtables.size()));
  std::size_t offset = 4 + subtables.size() * 8;
  for (const auto& s : subtables) {
    put16(out, s.platform);
    put16(out, s.encoding);
    put32(out, std::uint32_t(offset));
    offset += s.bytes.size();
  }
  for (const auto& s : subtables) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

// Format 4 with one segment per mapping (glyph ids through the delta), plus the final segment.
inline ByteVector format4(const std::map<char32_t, std::uint16_t>& map) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> segments(map.begin(), map.end());
  segments.push_back({0xFFFF, 0});
  const std::uint16_t seg_x2 = std::uint16_t(segments.size() * 2);
  ByteVector out;
  put16(out, 4);
  put16(out, 16 + segments.size() * 8);
  put16(out, 0);
  put16(out, seg_x2);
  put16(out, 0), put16(out, 0), put16(out, 0);  // search fields: nothing here reads them
  for (auto [c, g] : segments) put16(out, c);   // end codes
  put16(out, 0);
  for (auto [c, g] : segments) put16(out, c);  // start codes
  for (auto [c, g] : segments) put16(out, c == 0xFFFF ? 1 : std::uint16_t(g - c));
  for (std::size_t i = 0; i < segments.size(); ++i) put16(out, 0);  // range offsets
  return out;
}

// Format 12 (consecutive glyphs) or 13 (one glyph per group): groups of (first, last, glyph).
inline ByteVector groups_format(std::uint16_t format,
                                const std::vector<std::array<std::uint32_t, 3>>& groups) {
  ByteVector out;
  put16(out, format);
  put16(out, 0);
  put32(out, std::uint32_t(16 + groups.size() * 12));
  put32(out, 0);
  put32(out, std::uint32_t(groups.size()));
  for (const auto& g : groups) put32(out, g[0]), put32(out, g[1]), put32(out, g[2]);
  return out;
}

// The font with a cmap holding only a format 4 subtable (3, 1) of the given mappings.
inline ByteVector with_cmap(const ByteVector& font, const std::map<char32_t, std::uint16_t>& map) {
  return with_tables(font, {{tag("cmap"), cmap_table({{3, 1, format4(map)}})}});
}

// A name record; Windows and Unicode strings are written in UTF-16, Macintosh ones as bytes.
struct NameEntry {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t language;
  std::uint16_t name_id;
  std::u16string text;
};

inline ByteVector name_table(const std::vector<NameEntry>& entries) {
  ByteVector out, strings;
  put16(out, 0);
  put16(out, std::uint16_t(entries.size()));
  put16(out, std::uint16_t(6 + entries.size() * 12));
  for (const auto& e : entries) {
    const std::size_t start = strings.size();
    for (char16_t c : e.text) {
      if (e.platform == 1) {
        strings.push_back(std::uint8_t(c));
      } else {
        put16(strings, c);
      }
    }
    put16(out, e.platform), put16(out, e.encoding), put16(out, e.language), put16(out, e.name_id);
    put16(out, std::uint16_t(strings.size() - start)), put16(out, std::uint16_t(start));
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

// A face of its own for the database tests: the font renamed to `family` (name id 1, Windows
// English) with `postscript` (id 6), and its OS/2 weight, width and style set.
struct FaceStyle {
  std::uint16_t weight = 400;
  std::uint16_t width = 5;
  bool italic = false;
  bool oblique = false;
};

inline ByteVector styled(const ByteVector& font, const std::u16string& family,
                         const std::u16string& postscript, FaceStyle style = {}) {
  ByteVector os2 = tables_of(font)[tag("OS/2")];
  set16(os2, 4, style.weight);
  set16(os2, 6, style.width);
  set16(os2, 62,
        (style.italic ? 1 : 0) | (style.oblique ? 1 << 9 : 0) |
            (!style.italic && !style.oblique ? 1 << 6 : 0));
  return with_tables(
      font, {{tag("OS/2"), os2},
             {tag("name"), name_table({{3, 1, 0x409, 1, family}, {3, 1, 0x409, 6, postscript}})}});
}

}  // namespace tarnwick::text::fixture
