#include "plot/size_guards.h"

#include "common/number_text.h"

namespace tarnwick::plot {

std::string grid_overflow_error(std::string_view name, std::uint64_t w, std::uint64_t h) {
  return std::string(name) + ": grid shape " + std::to_string(w) + "x" + std::to_string(h) +
         " overflows";
}

Status check_grid(std::uint64_t count, std::uint64_t w, std::uint64_t h, std::string_view name) {
  std::uint64_t needed = 0;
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
  if (!(bytes > kAllocationLimitBytes)) return Ok{};
  std::string message(name);
  message += " would allocate ";
  message += size;
  message += " (";
  append_fixed(message, bytes / 1e9, 1);
  message += " GB, limit ";
  append_shortest(message, kAllocationLimitBytes / 1e9);
  message += " GB); reduce the resolution or the bin count";
  return Error::memory(std::move(message));
}

}  // namespace tarnwick::plot
