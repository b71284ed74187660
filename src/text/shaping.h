#pragma once
// Turning text into positioned glyphs: one face for a whole text, or per-character fallback over
// an ordered list of faces.

#include <span>
#include <string_view>
#include <vector>

#include "core/payload.h"

namespace tarnwick::text {

// Shapes the whole text with one face at `size` points. Right-to-left scripts are shaped in
// logical order, left to right, so clusters rise along the run. Internal fault "invalid font
// data" when the face's bytes do not parse.
ShapedRun shape_run(const FaceRef& face, std::string_view text, float size);

// Whether the text holds characters of a right-to-left script (letters, points, digits) or a
// right-to-left mark: a reader that applies the bidirectional algorithm may lay such text out
// otherwise than shape_run.
bool has_right_to_left_characters(std::string_view text);

// Whether a reader that draws each character of the run on its own, with the run's face, draws
// the run's glyphs: one glyph per character in text order, each the glyph the face's character
// map gives that character (glyph 0 where it gives none). Any shaping that substitutes, joins,
// composes or reorders glyphs makes it false; so does a face whose bytes do not parse.
bool glyphs_follow_characters(const ShapedRun& run);

// Splits the text into maximal stretches that one face can draw (the primary where it has the
// character, else the first fallback that has it, else the primary) and shapes each stretch into
// its own run, placed after the previous one. Always at least one run.
std::vector<ShapedRun> shape_with_fallback(const FaceRef& primary,
                                           std::span<const FaceRef> fallbacks,
                                           std::string_view text, float size);

}  // namespace tarnwick::text
