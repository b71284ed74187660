#pragma once
// Mapping arrays of data values to entries of a drawing lookup table through a norm: the
// per-value rule of map_value (core/axis_scale.h), evaluated in loops that stay fast for arrays
// of millions of values.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/axis_scale.h"

namespace tarnwick::color {

// The result of mapping one value: an entry of the lookup table, or no colour.
inline constexpr std::int16_t kNoColor = -1;

class LogNormEntries;

// A norm ("linear", "log", "symlog[:t]", "logit"; anything else is linear) between vmin and vmax,
// prepared once for mapping the parts of an array of `value_count` values, from any thread.
class EntryMapper {
 public:
  EntryMapper(std::span<const std::uint8_t> lut, std::string_view norm, double vmin, double vmax,
              std::size_t value_count);
  ~EntryMapper();
  EntryMapper(const EntryMapper&) = delete;
  EntryMapper& operator=(const EntryMapper&) = delete;

  // For each value, the lookup-table entry the norm selects, or kNoColor where the transformed
  // value is not finite. Entries the table does not hold are written too: see holds().
  void map(std::span<const double> values, std::span<std::int16_t> entries) const;

  // Whether the table holds `entry` (kNoColor needs none). Mapping to an entry it does not hold
  // is an internal fault, which raise_missing raises as map_value does.
  bool holds(std::int16_t entry) const { return entry < held_; }
  bool holds_every_entry() const { return held_ == 256; }
  [[noreturn]] void raise_missing(std::int16_t entry) const;

  // The entries a table holds: whole 4-byte entries, at most 256.
  static std::size_t entries_held(std::span<const std::uint8_t> lut) {
    return std::min<std::size_t>(lut.size() / 4, 256);
  }

 private:
  ColorMapper mapper_;
  std::int16_t held_;  // entries the table holds, at most 256
  std::unique_ptr<const LogNormEntries> log_entries_;  // a log norm's table, when worth building
};

// For each value, its entry (as EntryMapper::map), mapped in chunks on the worker pool; each
// entry depends on its value alone, so the result is the sequential one. A table too short for
// an entry it needs is an internal fault, raised for the first value (in order) that needs one.
std::vector<std::int16_t> map_values_to_entries(std::span<const double> values,
                                                std::span<const std::uint8_t> lut,
                                                std::string_view norm, double vmin, double vmax);

}  // namespace tarnwick::color
