#pragma once
// One control word of the math source as at most one atom, laid out at once: symbols, big
// operators, operator names, alphabets, explicit spaces and \text here; the constructs in their
// own files. Unknown words are recorded and drawn as their own letters.

#include <cstddef>
#include <string_view>

#include "math/list_parser.h"
#include "math/source_scan.h"

namespace tarnwick::math {

// `word` is the control word read at the backslash; `end` bounds its arguments.
AtomResult parse_math_atom(MathContext& context, const ControlWord& word, std::size_t end,
                           const ListParams& params);

// A word set letter by letter in the upright style, without glue.
MathBox upright_word_box(MathContext& context, std::string_view word, float size);

// Text shaped with the body face of the call's selector, without fallback.
MathBox text_command_box(const MathContext& context, std::string_view text, float size);

}  // namespace tarnwick::math
