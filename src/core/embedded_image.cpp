/*
 * Works out where an image node lands and which raster a vector document embeds for it. The
 * destination comes from the node's corners, and the node's image is either kept or resampled to
 * the embedded-raster size.
 */
#include "core/embedded_image.h"

#include <cmath>

#include "core/embedded_raster_size.h"
#include "core/resample.h"

namespace tarnwick {

ImageDestination image_destination(const ImageNode& node) {
  const double left = std::fmin(node.x0, node.x1), right = std::fmax(node.x0, node.x1);
  const double top = std::fmin(node.y0, node.y1), bottom = std::fmax(node.y0, node.y1);
  return {left, top, right - left, bottom - top};
}

std::optional<ImageData> embedded_image(const ImageNode& node, const ImageDestination& destination,
                                        const Affine& ctm, double dpi) {
  const PixelSize own{node.image.width, node.image.height};
  const PixelSize size = embedded_raster_size(own, destination.width, destination.height, ctm, dpi);
  // When the size is unchanged, the node's image is returned by value without resampling.
  if (size == own) return node.image;
  auto resampled = resample_image(node.image, size.width, size.height);
  // A refused resample yields no image, not the unresized original.
  if (!resampled) return std::nullopt;
  return std::move(resampled).value();
}

}  // namespace tarnwick
