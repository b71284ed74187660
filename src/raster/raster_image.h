#pragma once
// Image nodes on the raster: the device size an image is drawn at, its preparation (resampled
// when that size differs from its own, premultiplied) and its drawing into the node's
// destination rectangle with nearest-neighbour sampling.

#include <cstdint>
#include <optional>

#include "core/embedded_raster_size.h"
#include "core/scene.h"
#include "raster/canvas.h"
#include "raster/raster_caches.h"

namespace tarnwick::raster {

// Resampled images keep at most this many pixels.
inline constexpr double kDeviceImagePixelCap = 16'000'000;
// Device images must stay narrower than this (cairo's strides are ints).
inline constexpr std::uint32_t kMaxRasterWidth = 1u << 29;

// The device extent of the destination rectangle per axis, rounded; an axis more than 8 times
// larger than the image keeps the image's size (it is stretched, not resampled); capped at
// kDeviceImagePixelCap pixels. The image's own size when the extent is unusable.
PixelSize device_image_size(const ImageNode& node, const Affine& transform);

// The image at (width, height), premultiplied; none for a zero size, a width of 2^29 or more,
// a pixel buffer of the wrong length, or a resampling refused for its size.
std::optional<DeviceImage> resample_for_device(const ImageData& image, std::uint32_t width,
                                               std::uint32_t height);

void draw_image_raster(Canvas& canvas, const ImageNode& node, const Affine& transform,
                       const CoverageMask* mask, const SharedRasterCaches* caches);

}  // namespace tarnwick::raster
