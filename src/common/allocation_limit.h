#pragma once
// The ceiling on what one call may allocate for buffers sized from caller input. Sizes arrive as
// counts that can multiply past anything a machine holds (or past 64-bit arithmetic); callers
// compute the byte count in 64-bit floats, which cannot overflow, and refuse before allocating.

#include <optional>
#include <string_view>

#include "common/error.h"

namespace tarnwick {

inline constexpr double kAllocationLimitBytes = 4e9;

// MemoryError "{what} would allocate {size} ({GB} GB, limit 4 GB); {advice}" when `bytes` is
// above the limit, the gigabytes with one decimal.
std::optional<Error> allocation_limit_error(std::string_view what, std::string_view size,
                                            double bytes, std::string_view advice);

}  // namespace tarnwick
