#pragma once
// CFF font programs in the form a CIDFontType0C font needs: CID-keyed, with every CID equal to
// its glyph id, so that a content stream can show glyphs by their ids.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"

namespace tarnwick::pdf {

// Further CIDs that draw glyphs the font already has: CID first_cid + i draws glyph glyphs[i].
// They lie beyond every glyph id of the font.
struct AddedCids {
  std::uint32_t first_cid = 0;
  std::span<const std::uint16_t> glyphs;
};

// Rewrites a bare CFF table as a CID-keyed font (registry "Adobe", ordering "Identity") whose
// charset maps each glyph id to the same CID. A name-keyed font gets one font dict holding its
// private dict; a CID-keyed font keeps its font dicts and their selection. The charstrings and
// subroutines are copied unchanged; each added CID gets a copy of its glyph's charstring (with
// the glyph's font dict) after them. An error describes a table that does not parse or added
// CIDs that do not fit it.
Result<std::vector<std::uint8_t>> cid_keyed_cff(std::span<const std::uint8_t> cff,
                                                const AddedCids& added = {});

}  // namespace tarnwick::pdf
