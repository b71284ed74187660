/*
 * Writes a font's ToUnicode CMap. Each glyph code with a text becomes a bfchar mapping from its
 * four hex digits to the text's UTF-16 hex. The mappings come in ascending code order because the
 * std::map is ordered, and they are grouped into blocks of at most 100 between a fixed header and
 * trailer.
 */
#include "pdf/to_unicode.h"

#include <vector>

namespace tarnwick::pdf {

namespace {

// A bfchar block holds at most 100 mappings.
constexpr std::size_t kBlockEntries = 100;

// "<hex>" of the text's UTF-16 code units, without cutting a surrogate pair; empty when the
// text has no characters.
std::string destination(const std::string& utf8) {
  std::string hex;
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = next_code_point(utf8, pos);
    const std::size_t needed = utf16_units(c);
    // Text past the cap on code units is dropped a whole character at a time, so a surrogate pair
    // is kept or dropped as one.
    if (units + needed > kMaxUnicodeEntryUnits) break;
    append_utf16_hex(hex, c);
    units += needed;
  }
  return hex;
}

}  // namespace

std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& texts) {
  std::vector<std::pair<std::uint16_t, std::string>> entries;
  for (const auto& [code, text] : texts) {
    std::string hex = destination(text);
    // A code whose text has no characters gets no mapping.
    if (!hex.empty()) entries.emplace_back(code, std::move(hex));
  }
  std::string out =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  // 250 entries give blocks of 100, 100 and 50; with no entries, no block is written.
  for (std::size_t start = 0; start < entries.size(); start += kBlockEntries) {
    const std::size_t end = std::min(entries.size(), start + kBlockEntries);
    append_integer(out, end - start);
    out += " beginbfchar\n";
    for (std::size_t i = start; i < end; ++i) {
      out += '<';
      append_hex16(out, entries[i].first);
      out += "> <";
      out += entries[i].second;
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return out;
}

}  // namespace tarnwick::pdf
