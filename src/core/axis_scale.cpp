/*
 * Reads axis-scale keywords, applies each scale's forward transform, and maps data values to
 * lookup-table colours. make_color_mapper parses the norm keyword and stores the transformed vmin
 * and the transformed span. map_value then transforms a value, normalises it against them, clamps
 * it to [0, 1] and picks a 4-byte entry through lut_index. parse_decimal is called only by
 * parse_scale, for the symlog threshold.
 */
#include "core/axis_scale.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/fault.h"

namespace tarnwick {

namespace {

// SymLog scales its linear part by this so that both branches of forward meet at |v| = threshold,
// where each gives threshold·C.
constexpr double kSymLogLinearSpan = 1.1111111111111112;  // 1 / (1 − 1/10)
constexpr double kLn10 = 2.302585092994046;

// A decimal float as Rust's str::parse reads it: optional sign, digits with an optional point
// and exponent, or the words for infinity and NaN; no spaces, nothing else.
std::optional<double> parse_decimal(std::string_view text) {
  // Checked first because text.front() is read below. A bare sign leaves body empty and fails at
  // the mantissa-digit check.
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  auto lower_equals = [&](std::string_view word) {
    if (body.size() != word.size()) return false;
    for (std::size_t i = 0; i < body.size(); ++i) {
      char c = body[i];
      // ASCII-only lowering, so "INF", "Infinity" and "NaN" all match.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (lower_equals("inf") || lower_equals("infinity")) {
    // The sign is read from the original text, so "-Infinity" gives negative infinity. A sign on
    // nan is accepted and dropped.
    return text.front() == '-' ? -INFINITY : INFINITY;
  }
  if (lower_equals("nan")) return NAN;
  // digits [. digits] [e [sign] digits], at least one mantissa digit.
  std::size_t i = 0, mantissa_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  }
  // A point with no digits on either side, such as "." or "-.e1", is rejected, while "5." and ".5"
  // pass.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  // Any trailing character, a space included, rejects the whole text.
  if (i != body.size()) return std::nullopt;
  // Copied because strtod needs a NUL-terminated string. An exponent past the double range comes
  // back as infinity, which parse_scale rejects.
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

double AxisScale::forward(double v) const {
  switch (kind) {
    case Kind::Linear:
      return v;
    case Kind::Log:
      // Zero, negatives and NaN all fail the comparison and fall outside the domain.
      return v > 0 ? std::log10(v) : NAN;
    case Kind::SymLog: {
      if (std::isnan(v)) return NAN;
      // With threshold 1, v = 0.5 gives about 0.556.
      if (std::fabs(v) <= threshold) return v * kSymLogLinearSpan;
      const double sign = std::signbit(v) ? -1.0 : 1.0;
      // Dividing the natural log by kLn10 gives log10. With t = 1, v = 10 gives 1 + 1.111 = 2.111,
      // and v = -10 gives -2.111.
      return sign * threshold * (std::log(std::fabs(v) / threshold) / kLn10 + kSymLogLinearSpan);
    }
    case Kind::Logit:
      // Log10 of the odds: 0.5 gives 0 and 0.9 gives log10(9) ≈ 0.954.
      return (v > 0 && v < 1) ? std::log10(v / (1 - v)) : NAN;
  }
  return v;
}

AxisScale parse_scale(std::string_view keyword) {
  if (keyword == "log") return {AxisScale::Kind::Log, 1.0};
  if (keyword == "logit") return {AxisScale::Kind::Logit, 1.0};
  if (keyword == "symlog") return {AxisScale::Kind::SymLog, 1.0};
  const std::size_t colon = keyword.find(':');
  // Only a colon right after "symlog" selects a threshold. "symlog:", "symlog:abc", "symlog:0",
  // "symlog:nan" and "symlog:1e999" all keep 1.0. Matching is case-sensitive, so "LOG" is Linear.
  if (colon == 6 && keyword.substr(0, 6) == "symlog") {
    double threshold = 1.0;
    if (auto t = parse_decimal(keyword.substr(7)); t && *t > 0 && std::isfinite(*t)) threshold = *t;
    return {AxisScale::Kind::SymLog, threshold};
  }
  return {};
}

ColorMapper make_color_mapper(std::span<const std::uint8_t> lut, std::string_view norm,
                              double vmin, double vmax) {
  ColorMapper mapper;
  mapper.lut = lut;
  mapper.scale = parse_scale(norm);
  mapper.tvmin = mapper.scale.forward(vmin);
  const double tvmax = mapper.scale.forward(vmax);
  // A non-increasing range, or a NaN end (vmin ≤ 0 under log makes tvmin NaN), falls back to a
  // span of 1 instead of zero or a negative.
  mapper.span = tvmax > mapper.tvmin ? tvmax - mapper.tvmin : 1.0;
  return mapper;
}

std::uint32_t lut_index(float position) {
  if (std::isnan(position)) return 0;
  // For example, 0.5 gives round(127.5) = 128.
  const float scaled = std::round(position * 255.0f);
  // Sends zero and negative positions to index 0.
  if (!(scaled > 0)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<std::uint32_t>(scaled);
}

void raise_missing_lut_entry(std::size_t lut_size, std::uint32_t index) {
  // Reports 4·index + 3, the last byte the entry needs: index 255 reports 1023.
  raise_fault("index out of bounds: the len is " + std::to_string(lut_size) +
              " but the index is " + std::to_string(4 * std::size_t{index} + 3));
}

std::optional<MappedColor> map_value(const ColorMapper& mapper, double value) {
  const double x = mapper.scale.forward(value);
  // A value ≤ 0 under log, or one outside (0, 1) under logit, gives no colour.
  if (!std::isfinite(x)) return std::nullopt;
  // Log norm with vmin 1 and vmax 100 gives tvmin 0 and span 2, so value 10 gives p 0.5 and index
  // 128.
  double p = (x - mapper.tvmin) / mapper.span;
  // A NaN tvmin makes p NaN, which passes both clamps. lut_index then picks entry 0 while the
  // position stays NaN.
  if (p < 0) p = 0;
  if (p > 1) p = 1;
  const float position = static_cast<float>(p);
  const std::uint32_t index = lut_index(position);
  // Entry index needs 4·(index + 1) bytes; a full 256-entry table is 1024 bytes.
  if (mapper.lut.size() < 4 * std::size_t{index} + 4) {
    raise_missing_lut_entry(mapper.lut.size(), index);
  }
  const std::uint8_t* entry = mapper.lut.data() + 4 * std::size_t{index};
  return MappedColor{position, Rgba8{entry[0], entry[1], entry[2], entry[3]}};
}

}  // namespace tarnwick
