#pragma once
// One font of a document: the face, the glyphs shown with it and the codes that show them, each
// standing for one text. When the document is finished the face is subsetted to those glyphs
// and written as a Type0 font with Identity-H encoding over a CID font whose CIDs are the codes,
// with widths and a ToUnicode map. A glyph's own code is its id; a glyph shown for several texts
// gets further codes after the face's glyph ids, which the CID font maps back to the glyph.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "pdf/font_program.h"
#include "pdf/object_writer.h"

namespace tarnwick::pdf {

// The code a glyph is shown with, and whether the font's ToUnicode map gives a reader the text
// it was shown for.
struct GlyphCode {
  std::uint16_t code = 0;
  bool carries_text = false;
};

class DocumentFont {
 public:
  // `type0` is the object the Type0 font will be written to (content streams refer to it
  // before it is written).
  DocumentFont(FontProgram program, ObjectId type0) : program_(std::move(program)), type0_(type0) {}

  const FontProgram& program() const { return program_; }
  ObjectId object() const { return type0_; }
  // True when the face's glyphs can be embedded (TrueType or CFF outlines).
  bool embeds_glyphs() const { return program_.format() != OutlineFormat::Other; }

  // True for the glyph ids the face has; only those are shown.
  bool has_glyph(std::uint32_t glyph) const { return glyph < program_.glyph_count(); }

  // The code that shows `glyph` (one the face has) standing for `text`, its source characters
  // (possibly none). A code stands for the text it was first shown for: the glyph's own code
  // serves the first text it is shown for and that text again; any other text gets a code of
  // its own for this glyph. A text no ToUnicode entry can hold (fits_unicode_entry), or one for
  // which no code is left, is shown with a code that stands for no text or another, and
  // `carries_text` is false: the content stream must give the reader that text itself.
  GlyphCode code_for(std::uint16_t glyph, std::string_view text);

  // Writes the font's objects; `ordinal` (the font's number in the document) makes its subset
  // tag differ from other fonts'. An error describes a face the subsetter could not handle.
  Status write(ObjectWriter& file, std::size_t ordinal, bool compress) const;

 private:
  // A glyph shown, its width and the text its own code stands for.
  struct ShownGlyph {
    std::uint16_t glyph = 0;
    float width = 0;
    std::string text;
  };

  // The further code for (glyph, text), made on first use; none when the codes have run out.
  std::optional<std::uint16_t> added_code(std::uint16_t glyph, std::string_view text);
  std::uint32_t first_added_code() const { return program_.glyph_count(); }
  // Every code shown with the width of its glyph; every code with the text it stands for.
  std::map<std::uint16_t, float> code_widths() const;
  std::map<std::uint16_t, std::string> code_texts() const;
  // The glyphs shown, by id.
  std::vector<const ShownGlyph*> shown_by_id() const;
  // A TrueType font's CIDToGIDMap stream once codes have been added.
  std::vector<std::uint8_t> cid_to_gid_map() const;

  FontProgram program_;
  ObjectId type0_;
  // Every glyph shown, in the order first shown; text is shown glyph by glyph, so they are
  // found by id in a table over all the face's glyphs (made on first use) rather than a tree.
  std::vector<ShownGlyph> shown_;
  std::vector<std::uint32_t> place_of_glyph_;  // 1 + its index in shown_; 0: not shown
  std::map<std::pair<std::uint16_t, std::string>, std::uint16_t> added_codes_;
  std::vector<std::uint16_t> added_glyphs_;  // the glyph of code first_added_code() + i
  std::vector<std::string> added_texts_;     // and the text it stands for
};

}  // namespace tarnwick::pdf
