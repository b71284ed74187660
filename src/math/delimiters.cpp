/*
 * Builds boxes for stretchy delimiters and big operators from a math face's vertical variants, and
 * parses \left … \right. read_delimiter and delimiter_from_name turn source into a character.
 * stretchy_delimiter and big_operator_box pick a variant and hand it to centred_glyph, which puts
 * the glyph's ink centre on the math axis. delimited_box sets content between two such delimiters,
 * and left_right_atom ties these together, with find_matching_right locating the end of the body.
 */
#include "math/delimiters.h"

#include <algorithm>
#include <array>
#include <utility>

#include "math/glyph_boxes.h"
#include "math/source_scan.h"

namespace tarnwick::math {

namespace {

// A glyph of the math faces (or one of its variants) as a one-item box centred on the axis: the
// glyph itself as a run, a variant as its outline.
struct CentredGlyph {
  MathBox box;
  std::uint16_t glyph;
};

CentredGlyph centred_glyph(const MathGlyph& base, std::uint16_t glyph, char32_t c, float size,
                           float axis) {
  FontFace& face = *base.face;
  const float s = size / face.units_per_em();
  const GlyphMetrics& m = face.metrics(glyph);
  // A glyph without an outline counts as spanning 0 to 0, so it is shifted to put its baseline on
  // the axis.
  const float y_min = m.has_outline ? m.y_min : 0.0f, y_max = m.has_outline ? m.y_max : 0.0f;
  // The shift moves the ink centre onto the axis. At s 0.01, ink from 250 to 750 units and axis
  // 2.5, the shift is 2.5, giving ascent 5, depth 0 and a centre of 2.5.
  const float shift = s * (y_min + y_max) / 2 - axis;
  MathBox box;
  box.width = glyph_advance(face, glyph, size);
  // The base glyph is drawn as a one-glyph run carrying c; any variant is drawn from its outline.
  if (glyph == base.glyph) {
    box.items.push_back(GlyphRunItem{
        single_glyph_run(face.ref().bytes, face.ref().face_index, glyph, c, box.width, size), 0,
        shift, std::nullopt});
  } else {
    box.items.push_back(glyph_outline_item(face, glyph, 0, shift, size));
  }
  box.ascent = std::max(s * y_max - shift, 0.0f);
  box.depth = std::max(shift - s * y_min, 0.0f);
  return {std::move(box), glyph};
}

}  // namespace

std::optional<char32_t> delimiter_from_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, char32_t>, 22> kNames = {{
      {"vert", 0x007C},   {"Vert", 0x2016},   {"lceil", 0x2308},    {"rceil", 0x2309},
      {"lbrace", 0x007B}, {"rbrace", 0x007D}, {"langle", 0x27E8},   {"rangle", 0x27E9},
      {"lfloor", 0x230A}, {"rfloor", 0x230B}, {"uparrow", 0x2191},  {"downarrow", 0x2193},
      {"backslash", 0x005C}, {"(", U'('},     {")", U')'},          {".", U'.'},
      {"/", U'/'},        {"[", U'['},        {"]", U']'},          {"{", U'{'},
      {"|", U'|'},        {"}", U'}'},
  }};
  // A linear search of the 22 names; single-character names such as "{" are listed too.
  for (const auto& [word, c] : kNames) {
    if (word == name) return c;
  }
  return std::nullopt;
}

DelimiterRead read_delimiter(const MathContext& context, std::size_t position, std::size_t end) {
  std::size_t p = position;
  while (p < end && context.at(p) == U' ') ++p;
  if (p >= end) return {kNoDelimiter, p};
  if (context.at(p) == U'\\') {
    const ControlWord word = read_control_word(context, p);
    // An unknown word gives ".", so no delimiter is drawn there, but the word is still consumed.
    return {delimiter_from_name(word.name).value_or(kNoDelimiter), word.next};
  }
  // One character names itself, whether or not it is one of the delimiter characters.
  return {context.at(p), p + 1};
}

MathBox stretchy_delimiter(const MathContext& context, char32_t delimiter, float size, float target,
                           float axis) {
  const MathGlyph base = find_math_glyph(context, delimiter);
  const float s = size / base.face->units_per_em();
  const std::uint16_t glyph = base.face->vertical_variant(base.glyph, target, s);
  return centred_glyph(base, glyph, delimiter, size, axis).box;
}

MathBox delimited_box(const MathContext& context, MathBox&& content, char32_t left, char32_t right,
                      float size) {
  const float axis = context.constants().axis(size);
  // Twice the larger reach from the axis makes the delimiter symmetric about it: ascent 8, depth 2
  // and axis 2.5 give 2 × max(5.5, 4.5) = 11.
  const float target =
      2 * std::max({content.ascent - axis, axis + content.depth, 0.0f});
  const float gap = 0.05f * size;
  MathBox box;
  float x = 0;
  const auto add = [&](MathBox&& part) { append_on_baseline(box, std::move(part), x); };
  // The edges and italic correction default to the content's and are replaced by those of
  // whichever delimiter is present.
  box.first = content.first;
  box.last = content.last;
  box.italic = content.italic;
  if (left != kNoDelimiter) {
    MathBox l = stretchy_delimiter(context, left, size, target, axis);
    box.first = l.first;
    add(std::move(l));
    x += gap;
  }
  add(std::move(content));
  if (right != kNoDelimiter) {
    x += gap;
    MathBox r = stretchy_delimiter(context, right, size, target, axis);
    box.last = r.last;
    box.italic = r.italic;
    add(std::move(r));
  }
  // The width is the final x, which includes the gaps; a gap is added only beside a delimiter that
  // is drawn.
  box.width = x;
  return box;
}

MathBox big_operator_box(const MathContext& context, char32_t op, bool display, float size) {
  const MathConstants& constants = context.constants();
  const MathGlyph base = find_math_glyph(context, op);
  const float s = size / base.face->units_per_em();
  std::uint16_t glyph = base.glyph;
  if (display) {
    // The font's displayOperatorMinHeight is used when the constants are present and the value is
    // positive; otherwise the minimum is 1.4 × size.
    const float min_height =
        constants.present && constants.display_operator_min_height > 0
            ? static_cast<float>(constants.display_operator_min_height) * constants.scale(size)
            : 1.4f * size;
    glyph = base.face->vertical_variant(base.glyph, min_height, s);
  }
  CentredGlyph centred = centred_glyph(base, glyph, op, size, constants.axis(size));
  MathBox& box = centred.box;
  box.italic = s * static_cast<float>(base.face->italics_correction(glyph));
  // Edge glyph information is kept only for the unchanged base glyph of a math face. Variants and
  // glyphs from other faces leave the edges as centred_glyph set them.
  if (glyph == base.glyph && base.from_math_face) {
    box.first = box.last = EdgeGlyph{true, glyph, size};
  }
  // box refers into centred, so the explicit move avoids copying it.
  return std::move(box);
}

AtomResult left_right_atom(MathContext& context, std::size_t position, std::size_t end,
                           const ListParams& params) {
  const DelimiterRead left = read_delimiter(context, position, end);
  const RightMatch right = find_matching_right(context, left.next, end);
  // The body runs from after the left delimiter to right.body_end, the atom is Inner, and parsing
  // resumes after the matching \right's delimiter.
  MathBox body = parse_and_pack(context, left.next, right.body_end, params);
  MathBox box = delimited_box(context, std::move(body), left.delimiter, right.delimiter, params.size);
  return {MathAtom{std::move(box), false, LimitsMode::Default, AtomClass::Inner}, right.next};
}

AtomResult stray_right(const MathContext& context, std::size_t position, std::size_t end) {
  // No atom comes back, only the position after the delimiter.
  return {std::nullopt, read_delimiter(context, position, end).next};
}

}  // namespace tarnwick::math
