#include "common/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "common/fault.h"

namespace tarnwick {
namespace {

// Enough for every double in fixed notation (309 integer digits or 324 fractional ones) plus
// the decimals we allow.
constexpr int kMaxDecimals = 64;
using Buffer = std::array<char, 400 + kMaxDecimals>;

bool append_non_finite(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// The shortest digits that read back as `value` come from the scientific form; they are then
// written positionally, padded with zeros: 1e23 is "1" and 23 zeros, not the 23 digits of the
// binary value's exact expansion.
template <class F>
void append_shortest_impl(std::string& out, F value) {
  if (append_non_finite(out, static_cast<double>(value))) return;
  std::array<char, 64> buffer;
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific);
  if (ec != std::errc()) raise_fault("number text buffer too small");
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // text is "d[.ddd]e[+-]xx".
  const std::size_t e = text.find('e');
  std::string digits(1, text.front());
  if (e > 1) digits.append(text.substr(2, e - 2));
  std::string_view exponent_text = text.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // The decimal point sits after `point` digits; it may lie before the first or past the last.
  const long point = long{exponent} + 1;
  const auto count = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

}  // namespace

void append_shortest(std::string& out, double value) { append_shortest_impl(out, value); }
void append_shortest(std::string& out, float value) { append_shortest_impl(out, value); }

void append_fixed(std::string& out, double value, int decimals) {
  if (decimals < 0 || decimals > kMaxDecimals) raise_fault("unsupported number of decimals");
  if (append_non_finite(out, value)) return;
  Buffer buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed, decimals);
  if (ec != std::errc()) raise_fault("number text buffer too small");
  out.append(buffer.data(), end);
}

std::string format_shortest(double value) {
  std::string out;
  append_shortest(out, value);
  return out;
}

std::string format_shortest(float value) {
  std::string out;
  append_shortest(out, value);
  return out;
}

std::string format_fixed(double value, int decimals) {
  std::string out;
  append_fixed(out, value, decimals);
  return out;
}

}  // namespace tarnwick
