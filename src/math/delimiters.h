#pragma once
// Delimiters that grow to the height of what they enclose (\left … \right, binomials, matrix
// environments), and big operators, both from the math face's vertical glyph variants.

#include <cstddef>
#include <optional>
#include <string_view>

#include "math/list_parser.h"

namespace tarnwick::math {

inline constexpr char32_t kNoDelimiter = U'.';

// The delimiter a name stands for after \left or \right: a word such as "langle" or one of the
// characters ( ) . / [ ] { | }.
std::optional<char32_t> delimiter_from_name(std::string_view name);

// The delimiter at `position` (after spaces) and the position after it; "." at the end of the
// range or for an unknown word.
struct DelimiterRead {
  char32_t delimiter;
  std::size_t next;
};
DelimiterRead read_delimiter(const MathContext& context, std::size_t position, std::size_t end);

// The delimiter's variant that reaches `target` points (or the largest), centred on the axis.
MathBox stretchy_delimiter(const MathContext& context, char32_t delimiter, float size, float target,
                           float axis);

// The content between two delimiters sized to it ("." for none), 0.05 × size apart.
MathBox delimited_box(const MathContext& context, MathBox&& content, char32_t left, char32_t right,
                      float size);

// A big operator, centred on the axis; in display mode its variant at least
// displayOperatorMinHeight tall.
MathBox big_operator_box(const MathContext& context, char32_t op, bool display, float size);

// \left (position: after the word) with its body up to the matching \right.
AtomResult left_right_atom(MathContext& context, std::size_t position, std::size_t end,
                           const ListParams& params);

// A \right met on its own: its delimiter is consumed and nothing is drawn.
AtomResult stray_right(const MathContext& context, std::size_t position, std::size_t end);

}  // namespace tarnwick::math
