#pragma once
// Mapping arrays of data values to entries of a drawing lookup table through a norm: the
// per-value rule of map_value (core/axis_scale.h), evaluated in loops that stay fast for arrays
// of millions of values.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarnwick::color {

// The result of mapping one value: an entry of the lookup table, or no colour.
inline constexpr std::int16_t kNoColor = -1;

// For each value, the lookup-table entry that the norm ("linear", "log", "symlog[:t]", "logit";
// anything else is linear) selects between vmin and vmax, or kNoColor where the transformed value
// is not finite. A table too short for an entry it needs is an internal fault, raised for the
// first value (in order) that needs one.
std::vector<std::int16_t> map_values_to_entries(std::span<const double> values,
                                                std::span<const std::uint8_t> lut,
                                                std::string_view norm, double vmin, double vmax);

}  // namespace tarnwick::color
