#pragma once
// ToUnicode CMaps: the map from the two-byte glyph codes a content stream shows to the text
// each glyph stands for, which is what makes a PDF's text searchable and copyable.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tarnwick::pdf {

// The most UTF-16 code units one map entry gives. Readers differ in what they take: poppler
// refuses a destination of 64 units or more and MuPDF ignores one of more than 8, so every entry
// stays within the smaller. A longer text needs another way to reach the reader.
inline constexpr std::size_t kMaxUnicodeEntryUnits = 8;

// True when `utf8` is one map entry's worth: not empty and at most kMaxUnicodeEntryUnits long.
bool fits_unicode_entry(std::string_view utf8);

// The CMap program for `texts` (glyph code -> its text in UTF-8; a ligature's text is its whole
// cluster). Codes whose text is empty are left out; a text longer than an entry allows is cut.
std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& texts);

}  // namespace tarnwick::pdf
