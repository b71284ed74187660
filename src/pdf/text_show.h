#pragma once
// Showing a run's glyphs as text in a content stream so that readers extract the run's own
// text: TJ arrays of glyph codes, each code standing for the piece of text its glyph was drawn
// for, and ActualText spans around the clusters whose text no code can give.

#include <cstdint>
#include <span>
#include <string_view>

#include "pdf/content_stream.h"
#include "pdf/document_font.h"

namespace tarnwick::pdf {

// One glyph as the content stream shows it, in run order.
struct PlacedGlyph {
  std::uint16_t glyph = 0;
  float adjustment = 0;  // thousandths of an em, moving the reader's pen back before the glyph
  float rise = 0;        // the text rise, points up the page
  std::size_t text_start = 0;  // the byte range of the run's text the glyph was drawn for
  std::size_t text_end = 0;
};

// Writes the TJ arrays that show `glyphs` with `font` (inside a text object whose font and
// matrix are set). A cluster (consecutive glyphs drawn for text starting at the same byte)
// shares its text among its glyphs (split_cluster_text), and each glyph is shown with the code
// the font gives it for its piece. A cluster of one glyph whose code does not carry its text,
// and every cluster of several glyphs with a text, is wrapped in an ActualText span holding its
// whole text. Runs whose every glyph is a cluster of its own that its code carries (ordinary
// text) are written exactly as the glyph ids alone would be.
void show_glyphs(ContentStream& out, DocumentFont& font, std::span<const PlacedGlyph> glyphs,
                 std::string_view text);

// Fills `pieces` (one per glyph of a cluster, in glyph order) with consecutive pieces of `text`
// that join to it, split between characters. A reader gives the text of a glyph by its code
// alone, so a glyph that stood for nothing would read as a missing character: every glyph but
// the first takes one character, counted from the end (marks and vowel signs are mostly one
// character), and the first takes all that is left (a base glyph often has marks composed into
// it). When there are fewer characters than glyphs, the first glyphs take none.
void split_cluster_text(std::string_view text, std::span<std::string_view> pieces);

}  // namespace tarnwick::pdf
