/*
 * Builds the MemoryError reported when the system refuses a buffer, naming its byte count and
 * purpose.
 */
#include "common/allocation_failure.h"

#include <string>

namespace tarnwick {

Error allocation_failure(std::string_view what, std::uint64_t bytes) {
  std::string message = "cannot allocate " + std::to_string(bytes) + " bytes for ";
  message += what;
  return Error::memory(std::move(message));
}

}  // namespace tarnwick
