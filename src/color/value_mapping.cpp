#include "color/value_mapping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "common/fault.h"
#include "common/huge_pages.h"
#include "common/worker_pool.h"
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

}  // namespace

// Entries of a log norm without a logarithm per value. The positive doubles are cut into
// buckets by the top bits of their representation (which orders them like their values); a
// bucket whose lowest and highest members, with a generous allowance for the maths library's
// rounding of log10, land on the same entry maps every member to that entry. The few buckets an
// entry boundary passes through take the exact path. Values below (above) the covered range sit
// at the low (high) end of the norm with room to spare.
class LogNormEntries {
 public:
  // Nothing when the table would cost more than it saves: it takes two logarithms per bucket,
  // against one per value without it.
  static std::optional<LogNormEntries> build(double tvmin, double span, std::size_t value_count) {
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
    if (count > 4 * kTargetBuckets || count > value_count / 2) return std::nullopt;

    // Slot 0 stands for every bucket below the range, slot count + 1 for every one above.
    map.table_.resize(count + 2);
    map.table_.front() = 0;
    map.table_.back() = 255;
    const std::span<std::int16_t> buckets = std::span(map.table_).subspan(1, count);
    pool::for_each_chunk(buckets, kBucketsPerTask, [&](std::size_t index, std::span<std::int16_t> out) {
      for (std::size_t k = 0; k < out.size(); ++k) out[k] = map.bucket_entry(index * kBucketsPerTask + k);
    });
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
  static constexpr std::size_t kBucketsPerTask = 4096;
  static constexpr std::int16_t kMixed = -2;

  // The entry shared by every member of bucket k, or kMixed.
  std::int16_t bucket_entry(std::uint64_t k) const {
    const std::uint64_t key = first_ + k;
    const double lowest = std::bit_cast<double>(key << shift_);
    double highest = std::bit_cast<double>(((key + 1) << shift_) - 1);
    if (!(highest < kInfinity)) highest = std::numeric_limits<double>::max();
    const std::int16_t from = entry_at(lower_log10(lowest));
    const std::int16_t to = entry_at(upper_log10(highest));
    return from == to ? from : kMixed;
  }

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

namespace {

// Values per task on the pool: enough to outweigh handing out a task, few enough that a
// loaded machine still spreads the work.
constexpr std::size_t kChunkValues = std::size_t{1} << 16;

template <class Transform>
void map_each(std::span<const double> values, std::span<std::int16_t> entries, double tvmin,
              double span, Transform transform) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = transform(values[i]);
    entries[i] = std::isfinite(x) ? entry_of_position((x - tvmin) / span) : kNoColor;
  }
}

}  // namespace

EntryMapper::EntryMapper(std::span<const std::uint8_t> lut, std::string_view norm, double vmin,
                         double vmax, std::size_t value_count)
    : mapper_(make_color_mapper(lut, norm, vmin, vmax)),
      held_(static_cast<std::int16_t>(entries_held(lut))) {
  if (mapper_.scale.kind == AxisScale::Kind::Log) {
    if (auto table = LogNormEntries::build(mapper_.tvmin, mapper_.span, value_count)) {
      log_entries_ = std::make_unique<const LogNormEntries>(std::move(*table));
    }
  }
}

EntryMapper::~EntryMapper() = default;

void EntryMapper::map(std::span<const double> values, std::span<std::int16_t> entries) const {
  if (entries.size() != values.size()) raise_fault("one entry per value");
  const double tvmin = mapper_.tvmin, span = mapper_.span;
  switch (mapper_.scale.kind) {
    case AxisScale::Kind::Linear:
      map_each(values, entries, tvmin, span, [](double v) { return v; });
      break;
    case AxisScale::Kind::Log:
      if (log_entries_) {
        for (std::size_t i = 0; i < values.size(); ++i) {
          const double v = values[i];
          entries[i] = v > 0 && v < kInfinity ? log_entries_->entry(v) : kNoColor;
        }
      } else {
        map_each(values, entries, tvmin, span, [](double v) { return v > 0 ? std::log10(v) : NAN; });
      }
      break;
    case AxisScale::Kind::SymLog:
    case AxisScale::Kind::Logit:
      map_each(values, entries, tvmin, span, [&](double v) { return mapper_.scale.forward(v); });
      break;
  }
}

void EntryMapper::raise_missing(std::int16_t entry) const {
  raise_missing_lut_entry(mapper_.lut.size(), static_cast<std::uint32_t>(entry));
}

std::vector<std::int16_t> map_values_to_entries(std::span<const double> values,
                                                std::span<const std::uint8_t> lut,
                                                std::string_view norm, double vmin, double vmax) {
  const EntryMapper mapper(lut, norm, vmin, vmax, values.size());
  std::vector<std::int16_t> entries = large_vector<std::int16_t>(values.size());
  pool::for_each_chunk(std::span(entries), kChunkValues,
                       [&](std::size_t index, std::span<std::int16_t> out) {
                         mapper.map(values.subspan(index * kChunkValues, out.size()), out);
                       });
  if (!mapper.holds_every_entry()) {
    for (const std::int16_t entry : entries) {
      if (!mapper.holds(entry)) mapper.raise_missing(entry);
    }
  }
  return entries;
}

}  // namespace tarnwick::color
