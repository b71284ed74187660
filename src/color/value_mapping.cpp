#include "color/value_mapping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "common/fault.h"
#include "common/huge_pages.h"
#include "core/axis_scale.h"

namespace tarnwick::color {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The entry of a normalised position, exactly as map_value and lut_index give it: p clamped to
// [0, 1], rounded to single precision, scaled by 255 in single precision and rounded half away
// from zero. A NaN position goes to entry 0, as lut_index sends it.
std::int16_t entry_of_position(double p) {
  p = p > 0 ? p : 0.0;  // NaN too
  p = p < 1 ? p : 1.0;
  const float scaled = static_cast<float>(p) * 255.0f;  // in [0, 255]
  const auto whole = static_cast<std::int16_t>(scaled);
  // scaled - whole is exact: a float minus its own truncation.
  return static_cast<std::int16_t>(whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

template <class Transform>
void map_each(std::span<const double> values, std::span<std::int16_t> entries, double tvmin,
              double span, Transform transform) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = transform(values[i]);
    entries[i] = std::isfinite(x) ? entry_of_position((x - tvmin) / span) : kNoColor;
  }
}

// Entries of a log norm without a logarithm per value. The positive doubles are cut into
// buckets by the top bits of their representation (which orders them like their values); a
// bucket whose lowest and highest members, with a generous allowance for the maths library's
// rounding of log10, land on the same entry maps every member to that entry. The few buckets an
// entry boundary passes through take the exact path. Values below (above) the covered range sit
// at the low (high) end of the norm with room to spare.
class LogNormEntries {
 public:
  static std::optional<LogNormEntries> build(double tvmin, double span) {
    if (!std::isfinite(tvmin) || !std::isfinite(span)) return std::nullopt;
    // 1e-6 relative is 4.3e-7 in log10: far beyond any log10 or pow rounding error.
    double low = std::pow(10.0, tvmin) * (1 - 1e-6);
    double high = std::pow(10.0, tvmin + span) * (1 + 1e-6);
    if (!(low > 0)) low = std::numeric_limits<double>::denorm_min();
    if (!(high < kInfinity)) high = std::numeric_limits<double>::max();
    if (!(low < high)) return std::nullopt;

    LogNormEntries map;
    map.tvmin_ = tvmin;
    map.span_ = span;
    // Enough buckets that an entry spans some hundred of them, so that few are mixed.
    const double octaves = std::max(std::log2(high) - std::log2(low), 1e-300);
    const double bits = std::floor(std::log2(kTargetBuckets / octaves));
    map.shift_ = 52 - static_cast<int>(std::clamp(bits, 0.0, 52.0));
    map.first_ = std::bit_cast<std::uint64_t>(low) >> map.shift_;
    const std::uint64_t last = std::bit_cast<std::uint64_t>(high) >> map.shift_;
    const std::uint64_t count = last - map.first_ + 1;
    if (count > 4 * kTargetBuckets) return std::nullopt;

    // Slot 0 stands for every bucket below the range, slot count + 1 for every one above.
    map.table_.resize(count + 2);
    map.table_.front() = 0;
    map.table_.back() = 255;
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::uint64_t key = map.first_ + k;
      const double lowest = std::bit_cast<double>(key << map.shift_);
      double highest = std::bit_cast<double>(((key + 1) << map.shift_) - 1);
      if (!(highest < kInfinity)) highest = std::numeric_limits<double>::max();
      const std::int16_t from = map.entry_at(lower_log10(lowest));
      const std::int16_t to = map.entry_at(upper_log10(highest));
      map.table_[k + 1] = from == to ? from : kMixed;
    }
    return map;
  }

  // v must be positive and finite.
  std::int16_t entry(double v) const {
    const auto key = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v) >> shift_);
    const std::int64_t slot = std::clamp<std::int64_t>(
        key - static_cast<std::int64_t>(first_) + 1, 0, static_cast<std::int64_t>(table_.size()) - 1);
    const std::int16_t e = table_[static_cast<std::size_t>(slot)];
    return e != kMixed ? e : entry_at(std::log10(v));
  }

 private:
  static constexpr double kTargetBuckets = 32768;
  static constexpr std::int16_t kMixed = -2;

  // log10 bounds for any member of a bucket: the library's log10 is within a few units in the
  // last place; 1e-12 relative is thousands of them.
  static double allowance(double x) { return 1e-12 * std::max(1.0, std::fabs(x)); }
  static double lower_log10(double v) {
    const double x = std::log10(v);
    return x - allowance(x);
  }
  static double upper_log10(double v) {
    const double x = std::log10(v);
    return x + allowance(x);
  }

  std::int16_t entry_at(double x) const { return entry_of_position((x - tvmin_) / span_); }

  double tvmin_ = 0;
  double span_ = 1;
  int shift_ = 0;
  std::uint64_t first_ = 0;
  std::vector<std::int16_t> table_;
};

void map_log(std::span<const double> values, std::span<std::int16_t> entries, double tvmin,
             double span) {
  const auto map = LogNormEntries::build(tvmin, span);
  if (!map) {
    map_each(values, entries, tvmin, span, [](double v) { return v > 0 ? std::log10(v) : NAN; });
    return;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    entries[i] = v > 0 && v < kInfinity ? map->entry(v) : kNoColor;
  }
}

}  // namespace

std::vector<std::int16_t> map_values_to_entries(std::span<const double> values,
                                                std::span<const std::uint8_t> lut,
                                                std::string_view norm, double vmin, double vmax) {
  const ColorMapper mapper = make_color_mapper(lut, norm, vmin, vmax);
  std::vector<std::int16_t> entries;
  entries.reserve(values.size());
  advise_huge_pages(entries.data(), values.size() * sizeof(std::int16_t));
  entries.resize(values.size());

  switch (mapper.scale.kind) {
    case AxisScale::Kind::Linear:
      map_each(values, entries, mapper.tvmin, mapper.span, [](double v) { return v; });
      break;
    case AxisScale::Kind::Log:
      map_log(values, entries, mapper.tvmin, mapper.span);
      break;
    case AxisScale::Kind::SymLog:
    case AxisScale::Kind::Logit:
      map_each(values, entries, mapper.tvmin, mapper.span,
               [&](double v) { return mapper.scale.forward(v); });
      break;
  }

  const std::size_t held = lut.size() / 4;
  if (held < 256) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] >= 0 && static_cast<std::size_t>(entries[i]) >= held) {
        map_value(mapper, values[i]);  // raises the fault for the missing entry
        raise_fault("lookup table too short for entry " + std::to_string(entries[i]));
      }
    }
  }
  return entries;
}

}  // namespace tarnwick::color
