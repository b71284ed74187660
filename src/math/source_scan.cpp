/*
 * Splits math source, held as code points, into the pieces that commands consume.
 * read_control_word is the base step: next_argument_extent uses it for a control-word argument,
 * find_closing_word uses it at each backslash, and find_matching_right reads a delimiter after the
 * \right that find_closing_word finds.
 */
#include "math/source_scan.h"

#include <algorithm>

#include "math/delimiters.h"
#include "text/utf8.h"

namespace tarnwick::math {

namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

}  // namespace

ControlWord read_control_word(const MathContext& context, std::size_t backslash) {
  const std::size_t first = backslash + 1;
  // A backslash at the very end gives an empty name, with next equal to the source size.
  if (first >= context.size()) return {std::string(), first};
  // Any non-letter makes a one-character name in UTF-8: "\," gives "," with next two past the
  // backslash.
  if (!is_ascii_letter(context.at(first))) {
    std::string name;
    text::append_utf8(name, context.at(first));
    return {std::move(name), first + 1};
  }
  std::size_t next = first;
  std::string name;
  // Letters are read greedily: for "\alpha2" the name is "alpha" and next is the position of "2".
  while (next < context.size() && is_ascii_letter(context.at(next))) {
    name += static_cast<char>(context.at(next));
    ++next;
  }
  return {std::move(name), next};
}

std::optional<std::size_t> matching_brace(const MathContext& context, std::size_t open,
                                          std::size_t end) {
  // Counting stops at the end of the range: a group never reaches into what its caller lays
  // out itself.
  end = std::min(end, context.size());
  std::size_t depth = 0;
  for (std::size_t p = open; p < end; ++p) {
    const char32_t c = context.at(p);
    if (c == U'{') {
      ++depth;
    } else if (c == U'}' && depth > 0 && --depth == 0) {
      return p;
    }
  }
  return std::nullopt;
}

ArgumentExtent next_argument_extent(const MathContext& context, std::size_t start,
                                    std::size_t end) {
  std::size_t p = start;
  while (p < end && context.at(p) == U' ') ++p;
  // Only plain spaces are skipped. At or past end the extent is empty and next stays there.
  if (p >= end) return {p, p, p};
  const char32_t c = context.at(p);
  if (c == U'\\') {
    const std::size_t word_end = read_control_word(context, p).next;
    return {p, word_end, word_end};
  }
  if (c == U'{') {
    // For "{ab}c" at 0, the extent runs from 1 to 3 and next is 4.
    if (const auto close = matching_brace(context, p, end)) return {p + 1, *close, *close + 1};
    return {p + 1, end, end};
  }
  return {p, p + 1, p + 1};
}

std::optional<ClosingWord> find_closing_word(const MathContext& context, std::size_t start,
                                             std::size_t end, std::string_view opening,
                                             std::string_view closing, bool with_argument) {
  std::size_t depth = 0;
  for (std::size_t p = start; p < end;) {
    if (context.at(p) != U'\\') {
      ++p;
      continue;
    }
    const ControlWord word = read_control_word(context, p);
    const bool opens = word.name == opening, closes = word.name == closing;
    // Only word names are compared, never their arguments. A skipped argument's text is never
    // searched for backslashes.
    const std::size_t after =
        with_argument && (opens || closes) ? next_argument_extent(context, word.next, end).next
                                           : word.next;
    // The depth-0 check comes first. After a \left, "\left[ b \right] c \right)" raises and lowers
    // the depth, and the second \right is returned.
    if (closes && depth == 0) return ClosingWord{p, after};
    if (opens) ++depth;
    if (closes) --depth;
    p = after;
  }
  return std::nullopt;
}

RightMatch find_matching_right(const MathContext& context, std::size_t start, std::size_t end) {
  const auto right = find_closing_word(context, start, end, "left", "right", false);
  if (!right) return {end, U'.', end};
  const DelimiterRead delimiter = read_delimiter(context, right->next, end);
  return {right->at, delimiter.delimiter, delimiter.next};
}


std::optional<std::size_t> find_optional_arg_end(const MathContext& context, std::size_t position,
                                                 std::size_t end) {
  if (position >= context.size()) return std::nullopt;
  // The context's next_close_bracket entry answers in one step. A bracket at or past end counts as
  // none.
  const std::size_t close = context.next_close_bracket[position];
  if (close < end) return close;
  return std::nullopt;
}

std::string source_text(const MathContext& context, std::size_t start, std::size_t end) {
  std::string out;
  // A start at or past the clamped end gives an empty string.
  end = std::min(end, context.size());
  for (std::size_t p = start; p < end; ++p) text::append_utf8(out, context.at(p));
  return out;
}

}  // namespace tarnwick::math
