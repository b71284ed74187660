#pragma once
// Which characters a face can draw, by its Unicode character maps.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/payload.h"
#include "text/sfnt.h"

namespace tarnwick::text {

// The Unicode subtables of a face's cmap table in table order: platform 0 (any encoding),
// Windows BMP (3, 1), and Windows full repertoire (3, 10) in format 12 or 13. Read once, then
// asked per character.
class CharacterMap {
 public:
  // A map that covers nothing: for a face without a cmap table, or bytes that do not parse.
  CharacterMap() = default;
  // Points into the face's bytes, which must outlive the map.
  explicit CharacterMap(const ParsedFace& face);
  // Reads the face from its bytes (and keeps them); an empty map when they do not parse.
  explicit CharacterMap(const FaceRef& face);

  // The glyph of the first subtable, in table order, that maps `c` to a glyph other than 0.
  std::uint32_t glyph(char32_t c) const;
  bool covers(char32_t c) const { return glyph(c) != 0; }

 private:
  struct Subtable {
    std::uint16_t format;
    Bytes data;  // from the subtable's start to the end of the cmap table
  };
  SharedBytes bytes_;  // what the subtables point into, when the map was made from a FaceRef
  std::vector<Subtable> subtables_;
};

// The characters of `text` that the face cannot draw, each once, in order of first appearance;
// white space and control characters are never reported. A face whose bytes do not parse covers
// nothing.
std::vector<char32_t> missing_chars(const FaceRef& face, std::string_view text);

// The characters no face of the chain can draw, kept in order: each is dropped as soon as one
// face, taken in chain order, covers it.
std::vector<char32_t> chars_missing_from_chain(std::span<const char32_t> chars,
                                               std::span<const FaceRef> chain);

}  // namespace tarnwick::text
