#pragma once
// Reading the math source: control words, command arguments, the \right that closes a \left,
// and the end of an optional argument. Positions are indices into the context's code points; a
// range runs from a start up to, not including, an end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "math/math_context.h"

namespace tarnwick::math {

// The name after a backslash: a run of ASCII letters, or one other character, or nothing when
// the backslash ends the source.
struct ControlWord {
  std::string name;  // UTF-8
  std::size_t next;  // the position after the name
};
ControlWord read_control_word(const MathContext& context, std::size_t backslash);

// A command argument: a control word, a braced group (without its braces) or one character,
// after any spaces. A brace without its closing brace before `end` runs to `end`.
struct ArgumentExtent {
  std::size_t start;
  std::size_t end;
  std::size_t next;
};
ArgumentExtent next_argument_extent(const MathContext& context, std::size_t start, std::size_t end);

// The brace closing the one at `open`, counting nested braces up to `end`.
std::optional<std::size_t> matching_brace(const MathContext& context, std::size_t open,
                                          std::size_t end);

// The control word `closing` that closes a construct already opened, searched in [start, end):
// every `opening` word on the way opens a level and every `closing` word closes one. When the
// pair takes an argument (\begin{name} ... \end{name}) each word of it is read with its argument.
// None when no word closes the construct before `end`.
struct ClosingWord {
  std::size_t at;    // its backslash
  std::size_t next;  // the position after the word (and its argument)
};
std::optional<ClosingWord> find_closing_word(const MathContext& context, std::size_t start,
                                             std::size_t end, std::string_view opening,
                                             std::string_view closing, bool with_argument);

// The body of a \left up to the \right at its own nesting level, that \right's delimiter and the
// position after it; without one the body runs to `end` and the delimiter is "." (none).
struct RightMatch {
  std::size_t body_end;
  char32_t delimiter;
  std::size_t next;
};
RightMatch find_matching_right(const MathContext& context, std::size_t start, std::size_t end);

// The first "]" at or after `position` and before `end` (no nesting).
std::optional<std::size_t> find_optional_arg_end(const MathContext& context, std::size_t position,
                                                 std::size_t end);

// The characters of a source range in UTF-8.
std::string source_text(const MathContext& context, std::size_t start, std::size_t end);

}  // namespace tarnwick::math
