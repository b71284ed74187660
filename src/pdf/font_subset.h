#pragma once
// Subsetting a face to the glyphs a document shows, with HarfBuzz's subsetter. Glyph ids are
// kept, so content streams show the shaped runs' ids unchanged.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "pdf/cff_cid.h"
#include "pdf/font_program.h"

namespace tarnwick::pdf {

// The font program to embed for `glyphs` (glyph 0 is always kept): for TrueType outlines the
// whole subset font file, for CFF outlines the subset's CFF table made CID-keyed, with the
// `added` CIDs (a TrueType program has no CIDs of its own: its font dict maps them). Layout
// tables and hinting are left out: a PDF reader draws the glyphs it is told to, unhinted.
Result<std::vector<std::uint8_t>> subset_font_program(const FontProgram& program,
                                                      std::span<const std::uint16_t> glyphs,
                                                      const AddedCids& added = {});

}  // namespace tarnwick::pdf
