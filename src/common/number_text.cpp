#include "common/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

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

template <class F>
void append_shortest_impl(std::string& out, F value) {
  if (append_non_finite(out, static_cast<double>(value))) return;
  Buffer buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed);
  if (ec != std::errc()) raise_fault("number text buffer too small");
  out.append(buffer.data(), end);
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
