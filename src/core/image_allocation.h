#pragma once
// The ceiling on the buffers one image request may allocate. Image sizes come from the caller as
// two 32-bit counts, so their byte counts can exceed anything a machine can hold (or overflow
// 64-bit arithmetic); such a request is refused before anything is allocated.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/allocation_limit.h"

namespace tarnwick {

// MemoryError "{what} would allocate {width} x {height} px ({GB} GB, limit 4 GB); reduce the
// image size" when `bytes` (computed by the caller in 64-bit floats, which cannot overflow) is
// above the limit.
std::optional<Error> check_image_allocation(std::string_view what, std::uint32_t width,
                                            std::uint32_t height, double bytes);

}  // namespace tarnwick
