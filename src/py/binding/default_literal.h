#pragma once
// The value a default of a text signature stands for, read at compile time: None, True, False,
// an int, a float, a str, or "..." (a default the signature does not spell out). `literal_gives`
// tells whether a native field holds what a converter makes of that value, so that the
// initialiser of a request field can be checked against the text `inspect.signature` shows.
//
// Numbers are read exactly: a float literal whose significant digits make an integer below 2^53
// and whose decimal exponent lies within +-22 is one correctly rounded division or product of two
// exact doubles, the value the interpreter gives the same literal. Other forms (tuples, escapes,
// longer numbers) read as unsupported and match no field.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tarnwick::py {

struct DefaultLiteral {
  enum class Kind { Unsupported, None, Ellipsis, Bool, Int, Float, Str };

  Kind kind = Kind::Unsupported;
  bool flag = false;            // Bool
  bool negative = false;        // Int
  std::uint64_t magnitude = 0;  // Int
  double number = 0;            // Int and Float: the value as a Python float
  std::string_view text;        // Str: the characters between the quotes
};

namespace default_literal {

inline constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr double power_of_ten(int exponent) {
  double power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;  // exact up to 1e22
  return power;
}

constexpr DefaultLiteral read_str(std::string_view text) {
  DefaultLiteral literal;
  const char quote = text.front();
  if (text.size() < 2 || text.back() != quote) return literal;
  const std::string_view inside = text.substr(1, text.size() - 2);
  if (inside.find('\\') != std::string_view::npos || inside.find(quote) != std::string_view::npos) {
    return literal;
  }
  literal.kind = DefaultLiteral::Kind::Str;
  literal.text = inside;
  return literal;
}

// Digits as an integer times a power of ten. Zeros are held back until a later digit needs them,
// so that "200.0" is 2 x 10^2: trailing zeros cost no precision.
struct DecimalDigits {
  std::uint64_t mantissa = 0;
  int exponent = 0;
  int digits = 0;
  bool point = false;
  bool too_long = false;  // more than 19 significant digits

  constexpr void add(char c) {
    ++digits;
    if (point) --exponent;
    if (c == '0') {
      if (mantissa != 0) ++held_zeros_;
      return;
    }
    for (int i = 0; i <= held_zeros_; ++i) mantissa *= 10;
    significant_ += held_zeros_ + 1;
    held_zeros_ = 0;
    too_long = too_long || significant_ > 19;
    mantissa += static_cast<std::uint64_t>(c - '0');
  }
  constexpr int scale() const { return exponent + held_zeros_; }

 private:
  int held_zeros_ = 0;
  int significant_ = 0;
};

constexpr DefaultLiteral read_number(std::string_view text) {
  DefaultLiteral literal;
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  DecimalDigits number;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !number.point) {
      number.point = true;
    } else if (is_digit(text[i])) {
      number.add(text[i]);
    } else {
      break;
    }
  }
  if (number.digits == 0 || number.too_long) return literal;
  int exponent = 0;
  const bool scientific = i < text.size() && (text[i] == 'e' || text[i] == 'E');
  if (scientific) {
    ++i;
    const bool exponent_negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]) && exponent < 1000; ++i, ++exponent_digits) {
      exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_digits == 0) return literal;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return literal;
  exponent += number.scale();
  if (!number.point && !scientific) {
    std::uint64_t magnitude = number.mantissa;
    for (int k = 0; k < exponent; ++k) {
      if (magnitude > UINT64_MAX / 10) return literal;
      magnitude *= 10;
    }
    literal.kind = DefaultLiteral::Kind::Int;
    literal.negative = negative && magnitude != 0;
    literal.magnitude = magnitude;
    literal.number = static_cast<double>(magnitude);
    if (literal.negative) literal.number = -literal.number;
    return literal;
  }
  if (number.mantissa == 0) {
    exponent = 0;
  } else if (number.mantissa >= kExactMantissa || exponent < -22 || exponent > 22) {
    return literal;
  }
  const double mantissa = static_cast<double>(number.mantissa);
  const double magnitude = exponent < 0 ? mantissa / power_of_ten(-exponent)
                                        : mantissa * power_of_ten(exponent);
  literal.kind = DefaultLiteral::Kind::Float;
  literal.number = negative ? -magnitude : magnitude;
  return literal;
}

template <class Float>
using Bits = std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>;

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

}  // namespace default_literal

constexpr DefaultLiteral read_default_literal(std::string_view text) {
  using Kind = DefaultLiteral::Kind;
  DefaultLiteral literal;
  if (text == "None") {
    literal.kind = Kind::None;
  } else if (text == "...") {
    literal.kind = Kind::Ellipsis;
  } else if (text == "True" || text == "False") {
    literal.kind = Kind::Bool;
    literal.flag = text == "True";
  }
  if (literal.kind != Kind::Unsupported || text.empty()) return literal;
  if (text.front() == '"' || text.front() == '\'') return default_literal::read_str(text);
  return default_literal::read_number(text);
}

// True when `value` is what the parameter's converter makes of the literal: None is an empty
// optional; a float gives a double, or a single-precision float rounded from that double as
// the single-precision converters do; an int gives an integer of the same value, or a float; a
// str gives its text. A pointer field holds an object the body reads itself, whatever the
// default: only its absence, null, is checked. Every other type is refused, and so is any field
// for a literal of no kind above.
template <class Field>
constexpr bool literal_gives(const Field& value, const DefaultLiteral& literal) {
  using Kind = DefaultLiteral::Kind;
  if constexpr (default_literal::kIsOptional<Field>) {
    if (literal.kind == Kind::None) return !value.has_value();
    return value.has_value() && literal_gives(*value, literal);
  } else if constexpr (std::is_same_v<Field, bool>) {
    return literal.kind == Kind::Bool && value == literal.flag;
  } else if constexpr (std::is_floating_point_v<Field>) {
    // Bit for bit, so that 0.0 and -0.0 differ.
    using default_literal::Bits;
    return (literal.kind == Kind::Float || literal.kind == Kind::Int) &&
           std::bit_cast<Bits<Field>>(value) ==
               std::bit_cast<Bits<Field>>(static_cast<Field>(literal.number));
  } else if constexpr (std::is_integral_v<Field>) {
    if (literal.kind != Kind::Int) return false;
    if constexpr (std::is_unsigned_v<Field>) {
      return !literal.negative && value == literal.magnitude;
    } else {
      const auto magnitude = static_cast<std::uint64_t>(value < 0 ? -(value + 1) : value) +
                             (value < 0 ? 1 : 0);
      return (value < 0) == literal.negative && magnitude == literal.magnitude;
    }
  } else if constexpr (std::is_same_v<Field, std::string_view>) {
    return literal.kind == Kind::Str && value == literal.text;
  } else if constexpr (std::is_pointer_v<Field>) {
    return value == nullptr;
  } else {
    return false;
  }
}

}  // namespace tarnwick::py
