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

// The shortest digits come from the scientific form; they are then written positionally, with
// zeros filling out large magnitudes (1e39 is a 1 and 39 zeros, not its exact binary value).
template <class F>
void append_shortest_impl(std::string& out, F value) {
  if (append_non_finite(out, static_cast<double>(value))) return;
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) raise_fault("number text buffer too small");
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));  // "-d.ddde+XX"
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point after the first digit
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  const long point = exponent + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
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
