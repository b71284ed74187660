/*
 * Builds the error texts for caller-supplied sizes. check_grid rejects a w x h shape whose product
 * overflows or exceeds the value count, and check_allocation defers to allocation_limit_error with
 * a shared hint.
 */
#include "plot/size_guards.h"

#include "common/number_text.h"

namespace tarnwick::plot {

std::string grid_overflow_error(std::string_view name, std::uint64_t w, std::uint64_t h) {
  return std::string(name) + ": grid shape " + std::to_string(w) + "x" + std::to_string(h) +
         " overflows";
}

Status check_grid(std::uint64_t count, std::uint64_t w, std::uint64_t h, std::string_view name) {
  std::uint64_t needed = 0;
  // The product is tested for 64-bit overflow first, so a huge shape is reported as overflowing
  // rather than wrapped to a small count.
  if (__builtin_mul_overflow(w, h, &needed)) return Error::value(grid_overflow_error(name, w, h));
  if (count < needed) {
    return Error::value(std::string(name) + ": grid is " + std::to_string(w) + "x" +
                        std::to_string(h) + " = " + std::to_string(needed) +
                        " values but only " + std::to_string(count) +
                        " were given; rows must all be the same length");
  }
  return Ok{};
}

Status check_allocation(std::string_view name, std::string_view size, double bytes) {
  if (auto error = allocation_limit_error(name, size, bytes, "reduce the resolution or the bin count")) {
    return std::move(*error);
  }
  return Ok{};
}

}  // namespace tarnwick::plot
