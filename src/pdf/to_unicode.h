#pragma once
// ToUnicode CMaps: the map from the two-byte glyph codes a content stream shows to the text
// each glyph stands for, which is what makes a PDF's text searchable and copyable.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

// The most UTF-16 code units one map entry gives. Readers differ in what they take: poppler
// refuses a destination of 64 units or more and MuPDF ignores one of more than 8, so every entry
// stays within the smaller. A longer text needs another way to reach the reader.
inline constexpr std::size_t kMaxUnicodeEntryUnits = 8;

// The UTF-16 code units of a code point: two beyond the BMP.
inline std::size_t utf16_units(char32_t code_point) { return code_point >= 0x10000 ? 2 : 1; }

// True when `utf8` is one map entry's worth: not empty and at most kMaxUnicodeEntryUnits long.
inline bool fits_unicode_entry(std::string_view utf8) {
  // No character takes more UTF-16 units than UTF-8 bytes, so short texts need no decoding.
  if (utf8.size() <= kMaxUnicodeEntryUnits) return !utf8.empty();
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size() && units <= kMaxUnicodeEntryUnits;) {
    units += utf16_units(next_code_point(utf8, pos));
  }
  return units <= kMaxUnicodeEntryUnits;
}

// The CMap program for `texts` (glyph code -> its text in UTF-8; a ligature's text is its whole
// cluster). Codes whose text is empty are left out; a text longer than an entry allows is cut.
std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& texts);

}  // namespace tarnwick::pdf
