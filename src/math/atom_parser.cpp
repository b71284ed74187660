/*
 * Turns one control word into an atom by looking it up in the command table and dispatching on its
 * kind. Simple kinds are built here from glyph boxes. Accents, fractions, radicals, delimiters,
 * environments and colours go to their own builders, which read their arguments from the position
 * after the word. Each case returns the atom together with the position where parsing resumes, so
 * a case that reads an argument must return that argument's next position.
 */
#include "math/atom_parser.h"

#include <algorithm>

#include "math/accents_colors.h"
#include "math/delimiters.h"
#include "math/fractions.h"
#include "math/glyph_boxes.h"
#include "math/matrices.h"
#include "math/vocabulary.h"
#include "text/face_metrics.h"
#include "text/shaping.h"
#include "text/utf8.h"

namespace tarnwick::math {

namespace {

MathAtom make_atom(MathBox box, AtomClass atom_class, LimitsMode limits = LimitsMode::Default) {
  return MathAtom{std::move(box), false, limits, atom_class};
}

// These are the only atoms built with the flag set to true; they carry a width but no items or
// height.
MathAtom explicit_space(float width) {
  MathBox box;
  box.width = width;
  return MathAtom{std::move(box), true, LimitsMode::Default, AtomClass::Ord};
}

// The name is kept in context.unknown_names and drawn upright. Only the word itself is consumed,
// so any braces after it are parsed as ordinary source.
AtomResult unknown_command(MathContext& context, const ControlWord& word, float size) {
  context.unknown_names.push_back(word.name);
  return {make_atom(upright_word_box(context, word.name, size), AtomClass::Ord), word.next};
}

}  // namespace

AtomResult parse_math_atom(MathContext& context, const ControlWord& word, std::size_t end,
                           const ListParams& params) {
  const Command* command = find_command(word.name);
  if (command == nullptr) return unknown_command(context, word, params.size);
  const float size = params.size;
  const std::size_t after = word.next;
  switch (command->kind) {
    case CommandKind::Symbol:
      return {make_atom(math_alphanumeric_glyph(context, command->code_point, params.style, size),
                        command->atom_class, limits_for_code_point(command->code_point)),
              after};
    case CommandKind::BigOperator:
      return {make_atom(big_operator_box(context, command->code_point, params.display, size),
                        AtomClass::Op, limits_for_code_point(command->code_point)),
              after};
    case CommandKind::OperatorName:
      return {make_atom(upright_word_box(context, word.name, size), AtomClass::Op), after};
    case CommandKind::OperatorNameArgument: {
      const ArgumentExtent argument = next_argument_extent(context, after, end);
      // The argument's raw source is set upright, so \operatorname{foo} becomes an operator atom
      // spelled f, o, o.
      const std::string name = source_text(context, argument.start, argument.end);
      return {make_atom(upright_word_box(context, name, size), AtomClass::Op), argument.next};
    }
    case CommandKind::Alphabet: {
      const ArgumentExtent argument = next_argument_extent(context, after, end);
      // This copy carries the new style, so only the argument is mapped into the alphabet and the
      // caller's params are untouched.
      ListParams inner = params;
      inner.style = command->style;
      return {make_atom(parse_and_pack(context, argument.start, argument.end, inner), AtomClass::Ord),
              argument.next};
    }
    // A factor of 0.25 at size 10 gives 2.5 points.
    case CommandKind::Space: return {explicit_space(command->space_factor * size), after};
    case CommandKind::Text: {
      const ArgumentExtent argument = next_argument_extent(context, after, end);
      const std::string text = source_text(context, argument.start, argument.end);
      return {make_atom(text_command_box(context, text, size), AtomClass::Ord), argument.next};
    }
    case CommandKind::Accent:
      return accent_atom(context, after, end, params, command->accent, command->wide);
    case CommandKind::Fraction: return fraction_atom(context, after, end, params, false);
    case CommandKind::Binomial: return fraction_atom(context, after, end, params, true);
    case CommandKind::Radical: return radical_atom(context, after, end, params);
    case CommandKind::Left: return left_right_atom(context, after, end, params);
    case CommandKind::Right: return stray_right(context, after, end);
    case CommandKind::Begin: return environment_atom(context, after, end, params);
    case CommandKind::TextColor: return color_atom(context, after, end, params, false);
    case CommandKind::ColorBox: return color_atom(context, after, end, params, true);
  }
  // Reached for a kind value outside the cases, which is then handled like an unknown word and
  // recorded.
  return unknown_command(context, word, size);
}

MathBox upright_word_box(MathContext& context, std::string_view word, float size) {
  MathBox box;
  bool first = true;
  // pos advances only through text::next_char, one character at a time.
  for (std::size_t pos = 0; pos < word.size();) {
    MathBox letter = math_alphanumeric_glyph(context, text::next_char(word, pos), MathStyle::Upright, size);
    // The box takes its left edge from the first letter, and its right edge and italic correction
    // from the last, since these are the glyphs that neighbouring atoms touch.
    if (first) box.first = letter.first;
    first = false;
    box.last = letter.last;
    box.italic = letter.italic;
    append_on_baseline(box, std::move(letter), box.width);
  }
  return box;
}

MathBox text_command_box(const MathContext& context, std::string_view text, float size) {
  const text::MathFonts& fonts = context.fonts();
  // The index is 2 × bold + italic, so the slots run regular, italic, bold, bold italic, and bold
  // without italic picks slot 2.
  const std::size_t slot = 2 * std::size_t{fonts.bold} + std::size_t{fonts.italic};
  MathBox box;
  // An unparsed face gives an empty box of zero size.
  if (context.faces.slots[slot].state != SlotState::Parsed) return box;
  const FaceRef& face = context.faces.slots[slot].face->ref();
  ShapedRun run = text::shape_run(face, text, size);
  for (const ShapedGlyph& glyph : run.glyphs) box.width += glyph.advance;
  // The height comes from the face's vertical metrics rather than the glyphs, so every \text box
  // of one size has the same ascent and depth.
  const text::FaceVMetrics metrics = text::face_vmetrics(face, size);
  box.ascent = metrics.ascent;
  box.depth = metrics.descent;
  box.items.push_back(GlyphRunItem{std::move(run), 0, 0, std::nullopt});
  return box;
}

}  // namespace tarnwick::math
