#pragma once
// A buffer the system would not give. The size guards refuse a request before anything is
// allocated (allocation_limit.h); a request that passes them can still find no memory, and every
// export reports that in the one form made here.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string_view>

#include "common/error.h"

namespace tarnwick {

// MemoryError "cannot allocate {bytes} bytes for {what}".
Error allocation_failure(std::string_view what, std::uint64_t bytes);

// Reserves room for `count` items; false, with the vector unchanged, when the system refuses the
// memory or the count is past what the vector can hold.
template <class Vector>
bool try_reserve(Vector& items, std::size_t count) noexcept {
  try {
    items.reserve(count);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace tarnwick
