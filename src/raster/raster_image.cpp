/*
 * Prepares and draws image nodes. device_image_size picks the pixel size an image is drawn at from
 * the device extent of its destination rectangle. resample_for_device converts the image at that
 * size into premultiplied 32-bit words, in parallel chunks. draw_image_raster looks for such a
 * device image in the shared cache, keyed by pixel-buffer address and size, or makes one locally,
 * then draws it through a transform that spreads its pixel grid over the node's rectangle.
 */
#include "raster/raster_image.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "common/huge_pages.h"
#include "common/worker_pool.h"
#include "core/resample.h"
#include "raster/pixel_ops.h"

namespace tarnwick::raster {

namespace {

// Pixels per parallel job when an image is premultiplied.
constexpr std::size_t kPremultiplyChunk = std::size_t{1} << 16;

// An extent more than 8 times the source is drawn by stretching the source.
double device_axis(std::uint32_t source, double extent) {
  const double src = source;
  // For example, a 100-pixel source at extent 900 has ratio 9, so 100 is returned and the image is
  // stretched. Extent 800 (ratio exactly 8) and extent 50 (smaller than the source) are returned
  // as they are.
  return extent > src && extent / src > 8 ? src : extent;
}

}  // namespace

PixelSize device_image_size(const ImageNode& node, const Affine& t) {
  const double wpt = node.x1 - node.x0, hpt = node.y1 - node.y0;
  const PixelSize own{node.image.width, node.image.height};
  // The rectangle's width vector (wpt, 0) maps to (a·wpt, b·wpt), and its length is the device
  // width; the height uses (c, d) the same way. At scale 2, a 50-point width gives 100 device
  // pixels.
  const double tw = device_axis(own.width, std::hypot(t.a * wpt, t.b * wpt));
  const double th = device_axis(own.height, std::hypot(t.c * hpt, t.d * hpt));
  return settle_raster_size(own, tw, th, kDeviceImagePixelCap);
}

std::optional<DeviceImage> resample_for_device(const ImageData& image, std::uint32_t width,
                                               std::uint32_t height) {
  ImageData resampled;
  const ImageData* source = &image;
  // At the image's own size, source points at the input and nothing is copied; resampled keeps a
  // resized copy alive until the function returns.
  if (width != image.width || height != image.height) {
    auto result = resample_image(image, width, height);
    if (!result) return std::nullopt;
    resampled = std::move(result).value();
    source = &resampled;
  }
  if (source->width == 0 || source->height == 0 || source->width >= kMaxRasterWidth)
    return std::nullopt;
  // The count is taken in 64 bits: 70000 × 70000 pixels is 4.9e9, which overflows 32 bits.
  const std::uint64_t count = std::uint64_t{source->width} * source->height;
  if (!source->pixels || source->pixels->size() != count * 4) return std::nullopt;
  DeviceImage device{large_vector<std::uint32_t>(count), source->width, source->height};
  const std::uint8_t* bytes = source->pixels->data();
  std::span<std::uint32_t> words(device.pixels);
  pool::for_each_chunk(words, kPremultiplyChunk,
                       [&](std::size_t index, std::span<std::uint32_t> chunk) {
                         // A chunk's bytes start at chunk index × kPremultiplyChunk pixels × 4
                         // bytes, so chunk 2 starts at byte 524288; this assumes every chunk
                         // except the last holds exactly kPremultiplyChunk words.
                         const std::uint8_t* p = bytes + index * kPremultiplyChunk * 4;
                         for (std::uint32_t& word : chunk) {
                           word = premultiplied_word(p[0], p[1], p[2], p[3]);
                           p += 4;
                         }
                       });
  return device;
}

void draw_image_raster(Canvas& canvas, const ImageNode& node, const Affine& transform,
                       const CoverageMask* mask, const SharedRasterCaches* caches) {
  const PixelSize size = device_image_size(node, transform);
  const DeviceImage* image = nullptr;
  std::optional<DeviceImage> local;
  if (caches) {
    // Nodes that share one pixel buffer and one device size share one cached device image.
    const ImageCacheKey key{reinterpret_cast<std::uintptr_t>(node.image.pixels.get()), size.width,
                            size.height};
    if (auto found = caches->device_images.find(key); found != caches->device_images.end()) {
      image = &found->second;
    }
  }
  if (!image) {
    local = resample_for_device(node.image, size.width, size.height);
    // An image that cannot be prepared is skipped without drawing anything.
    if (!local) return;
    image = &*local;
  }
  // The image's pixel grid spread over the destination rectangle.
  const Affine placed =
      transform.then_after(Affine{(node.x1 - node.x0) / image->width, 0, 0,
                                  (node.y1 - node.y0) / image->height, node.x0, node.y0});
  // Pixel (i, j) lands at (x0 + i·(x1−x0)/width, y0 + j·(y1−y0)/height) before the node's
  // transform; a 50-point-wide rectangle holding 100 pixels gives 0.5 points per pixel.
  draw_raster(canvas, image->view(), placed, mask);
}

}  // namespace tarnwick::raster
