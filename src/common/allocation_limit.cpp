/*
 * Turns a byte count above the 4 GB limit into a MemoryError naming the request, its size and the
 * caller's advice.
 */
#include "common/allocation_limit.h"

#include <string>

#include "common/number_text.h"

namespace tarnwick {

std::optional<Error> allocation_limit_error(std::string_view what, std::string_view size,
                                            double bytes, std::string_view advice) {
  if (!(bytes > kAllocationLimitBytes)) return std::nullopt;
  std::string message(what);
  message += " would allocate ";
  message += size;
  message += " (";
  // For 6.5e9 bytes the text reads "(6.5 GB, limit 4 GB)".
  append_fixed(message, bytes / 1e9, 1);
  message += " GB, limit ";
  append_shortest(message, kAllocationLimitBytes / 1e9);
  message += " GB); ";
  message += advice;
  return Error::memory(std::move(message));
}

}  // namespace tarnwick
