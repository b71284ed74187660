#pragma once
// ToUnicode CMaps: the map from the two-byte glyph codes a content stream shows to the text
// each glyph stands for, which is what makes a PDF's text searchable and copyable.

#include <cstdint>
#include <map>
#include <string>

namespace tarnwick::pdf {

// The CMap program for `texts` (glyph code -> its text in UTF-8; a ligature's text is its whole
// cluster). Codes whose text is empty are left out; a text longer than a CMap allows is cut.
std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& texts);

}  // namespace tarnwick::pdf
