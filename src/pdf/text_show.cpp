#include "pdf/text_show.h"

#include <algorithm>
#include <vector>

#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

namespace {

// The TJ arrays of a text object: a number between codes moves the reader's pen to where the
// run places the next glyph; a change of rise, or a marked-content boundary, closes the array.
class GlyphArrays {
 public:
  explicit GlyphArrays(ContentStream& out) : out_(out), ops_(out.raw()) {}

  void show(std::uint16_t code, float adjustment, float rise) {
    if (!array_open_ || rise_ != rise) {
      close();
      out_.set_rise(rise);
      rise_ = rise;
      ops_ += '[';
      array_open_ = true;
    }
    if (adjustment != 0) {
      if (hex_open_) ops_ += "> ";
      append_number(ops_, adjustment);
      ops_ += ' ';
      hex_open_ = false;
    }
    if (!hex_open_) ops_ += '<';
    hex_open_ = true;
    append_hex16(ops_, code);
  }

  void close() {
    if (hex_open_) ops_ += '>';
    if (array_open_) ops_ += "] TJ\n";
    array_open_ = hex_open_ = false;
  }

 private:
  ContentStream& out_;
  TextBuffer& ops_;
  bool array_open_ = false, hex_open_ = false;
  float rise_ = 0;
};

std::string_view text_range(std::string_view text, std::size_t start, std::size_t end) {
  start = std::min(start, text.size());
  end = std::clamp(end, start, text.size());
  return text.substr(start, end - start);
}

}  // namespace

void show_glyphs(ContentStream& out, DocumentFont& font, std::span<const PlacedGlyph> glyphs,
                 std::string_view text) {
  GlyphArrays arrays(out);
  const auto begin_span = [&](std::string_view cluster) {
    arrays.close();
    out.begin_actual_text(cluster);
  };
  const auto end_span = [&] {
    arrays.close();
    out.end_marked_content();
  };
  std::vector<std::string_view> pieces;
  for (std::size_t first = 0; first < glyphs.size();) {
    std::size_t end = first + 1;
    std::size_t text_end = glyphs[first].text_end;
    while (end < glyphs.size() && glyphs[end].text_start == glyphs[first].text_start) {
      text_end = std::max(text_end, glyphs[end].text_end);
      ++end;
    }
    const std::string_view cluster = text_range(text, glyphs[first].text_start, text_end);
    const PlacedGlyph& glyph = glyphs[first];

    // The codes alone give a cluster's text when it is one glyph whose code carries it.
    if (end == first + 1) {
      const GlyphCode code = font.code_for(glyph.glyph, cluster);
      if (!code.carries_text) begin_span(cluster);
      arrays.show(code.code, glyph.adjustment, glyph.rise);
      if (!code.carries_text) end_span();
      first = end;
      continue;
    }
    // Readers join the pieces of several glyphs only as they lie on the page (a mark drawn over
    // the same mark is dropped, one drawn beside its base split off), and a piece left empty
    // reads as a missing character: a cluster of several glyphs gets the span as well.
    pieces.resize(end - first);
    split_cluster_text(cluster, pieces);
    if (!cluster.empty()) begin_span(cluster);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const PlacedGlyph& piece_glyph = glyphs[first + k];
      arrays.show(font.code_for(piece_glyph.glyph, pieces[k]).code, piece_glyph.adjustment,
                  piece_glyph.rise);
    }
    if (!cluster.empty()) end_span();
    first = end;
  }
  arrays.close();
}

void split_cluster_text(std::string_view text, std::span<std::string_view> pieces) {
  const std::size_t glyphs = pieces.size();
  if (glyphs == 0) return;
  std::vector<std::size_t> starts;  // the byte offset of each character
  for (std::size_t pos = 0; pos < text.size(); next_code_point(text, pos)) starts.push_back(pos);
  const std::size_t characters = starts.size();
  // Glyph i >= 1 starts at character (characters - glyphs + i), or at the text's start when
  // that would lie before it.
  const auto piece_start = [&](std::size_t i) -> std::size_t {
    if (i == glyphs) return text.size();
    if (i == 0 || characters + i <= glyphs) return 0;
    return starts[characters + i - glyphs];
  };
  for (std::size_t i = 0; i < glyphs; ++i) {
    const std::size_t start = piece_start(i);
    pieces[i] = text.substr(start, piece_start(i + 1) - start);
  }
}

}  // namespace tarnwick::pdf
