#pragma once
// Checks that run before a numeric routine sizes its buffers from caller input: the shape of a
// value grid, and the 4e9-byte ceiling on what one call may allocate.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/allocation_limit.h"
#include "common/error.h"

namespace tarnwick::plot {

// "{name}: grid shape {w}x{h} overflows".
std::string grid_overflow_error(std::string_view name, std::uint64_t w, std::uint64_t h);

// A w x h grid needs w * h values; surplus values are accepted. ValueError texts.
Status check_grid(std::uint64_t count, std::uint64_t w, std::uint64_t h, std::string_view name);

// MemoryError when `bytes` exceeds the ceiling; `size` says what would be allocated
// ("40000 x 40000 px").
Status check_allocation(std::string_view name, std::string_view size, double bytes);

}  // namespace tarnwick::plot
