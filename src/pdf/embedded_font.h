#pragma once
// One font of a document: the face, the glyphs shown with it and the text each stands for.
// When the document is finished the face is subsetted to those glyphs and written as a Type0
// font with Identity-H encoding over a CID font whose CIDs are the glyph ids, with widths and a
// ToUnicode map.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/error.h"
#include "pdf/font_program.h"
#include "pdf/object_writer.h"

namespace tarnwick::pdf {

class EmbeddedFont {
 public:
  // `type0` is the object the Type0 font will be written to (content streams refer to it
  // before it is written).
  EmbeddedFont(FontProgram program, ObjectId type0) : program_(std::move(program)), type0_(type0) {}

  const FontProgram& program() const { return program_; }
  ObjectId object() const { return type0_; }
  // True when the face's glyphs can be embedded (TrueType or CFF outlines).
  bool embeds_glyphs() const { return program_.format() != OutlineFormat::Other; }

  // Records that `glyph` is shown standing for `text` (its source characters, possibly none);
  // the first non-empty text recorded for a glyph becomes its Unicode mapping.
  void use_glyph(std::uint16_t glyph, std::string_view text);

  // Writes the font's objects; `ordinal` (the font's number in the document) makes its subset
  // tag differ from other fonts'. An error describes a face the subsetter could not handle.
  Status write(ObjectWriter& file, std::size_t ordinal, bool compress) const;

 private:
  FontProgram program_;
  ObjectId type0_;
  std::map<std::uint16_t, float> widths_;       // every glyph shown
  std::map<std::uint16_t, std::string> texts_;  // glyph -> its text
};

}  // namespace tarnwick::pdf
