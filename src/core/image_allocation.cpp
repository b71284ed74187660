/*
 * Builds the size text, such as "3 x 2 px", and hands it with the byte count to
 * allocation_limit_error.
 */
#include "core/image_allocation.h"

#include <string>


namespace tarnwick {

std::optional<Error> check_image_allocation(std::string_view what, std::uint32_t width,
                                            std::uint32_t height, double bytes) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " px";
  return allocation_limit_error(what, size, bytes, "reduce the image size");
}

}  // namespace tarnwick
