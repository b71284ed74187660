/*
 * Builds a device mapping by parsing each axis keyword once and keeping the affine coefficients as
 * given.
 */
#include "core/device_mapping.h"

namespace tarnwick {

DeviceMapping DeviceMapping::from_keywords(std::string_view x_scale, std::string_view y_scale,
                                           double ax, double bx, double ay, double by) {
  return {parse_scale(x_scale), parse_scale(y_scale), ax, bx, ay, by};
}

}  // namespace tarnwick
