#include "core/image_allocation.h"

#include <string>

#include "common/number_text.h"

namespace tarnwick {

std::optional<Error> check_image_allocation(std::string_view what, std::uint32_t width,
                                            std::uint32_t height, double bytes) {
  if (!(bytes > kImageAllocationLimit)) return std::nullopt;
  std::string message(what);
  message += " would allocate " + std::to_string(width) + " x " + std::to_string(height) + " px (";
  append_fixed(message, bytes / 1e9, 1);
  message += " GB, limit 4 GB); reduce the image size";
  return Error::memory(std::move(message));
}

}  // namespace tarnwick
