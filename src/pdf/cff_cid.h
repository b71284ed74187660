#pragma once
// CFF font programs in the form a CIDFontType0C font needs: CID-keyed, with every CID equal to
// its glyph id, so that a content stream can show glyphs by their ids.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"

namespace tarnwick::pdf {

// Rewrites a bare CFF table as a CID-keyed font (registry "Adobe", ordering "Identity") whose
// charset maps each glyph id to the same CID. A name-keyed font gets one font dict holding its
// private dict; a CID-keyed font keeps its font dicts and their selection. The charstrings and
// subroutines are copied unchanged. An error describes a table that does not parse.
Result<std::vector<std::uint8_t>> cid_keyed_cff(std::span<const std::uint8_t> cff);

}  // namespace tarnwick::pdf
