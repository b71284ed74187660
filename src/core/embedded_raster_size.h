#pragma once
// The pixel size at which vector documents (SVG, PDF) embed an image node: enough pixels for the
// requested dpi at the image's device extent, never enlarging an image that already has a pixel
// per point, capped at 16,000,000 pixels.

#include <cstdint>

#include "core/geometry.h"

namespace tarnwick {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

inline constexpr double kEmbeddedPixelCap = 16'000'000;

// `image` is the image's own size, (width_pt, height_pt) its destination size in points, `ctm`
// the transform in force (only its linear part is used). A dpi that is not positive and finite
// means 200. Returns `image` itself when the image is to be used unchanged.
PixelSize embedded_raster_size(PixelSize image, double width_pt, double height_pt,
                               const Affine& ctm, double dpi);

// The tail shared with the raster renderer's own size rule: `image` itself when it has no pixels
// or a target is not positive and finite; else both targets rounded (halves away from zero, at
// least 1) and, above `pixel_cap` pixels, scaled down together and rounded again.
PixelSize settle_raster_size(PixelSize image, double target_width, double target_height,
                             double pixel_cap);

}  // namespace tarnwick
