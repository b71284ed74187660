#include "core/embedded_raster_size.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Shrinks to the target; enlarges only an image coarser than one pixel per point (and at least
// two pixels wide on that axis).
double choose_axis(std::uint32_t source, double extent, double target) {
  const double src = source;
  if (src > target) return target;
  if (src < 2 || src >= extent) return src;
  return target;
}

double rounded_at_least_one(double v) { return std::max(std::round(v), 1.0); }

std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? 0xFFFF'FFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace

PixelSize embedded_raster_size(PixelSize image, double width_pt, double height_pt,
                               const Affine& ctm, double dpi) {
  const double extent_x = std::hypot(ctm.a * width_pt, ctm.b * width_pt);
  const double extent_y = std::hypot(ctm.c * height_pt, ctm.d * height_pt);
  const double used_dpi = (dpi > 0 && std::isfinite(dpi)) ? dpi : 200.0;
  const double target_x = extent_x * used_dpi / 72;
  const double target_y = extent_y * used_dpi / 72;
  const double chosen_x = choose_axis(image.width, extent_x, target_x);
  const double chosen_y = choose_axis(image.height, extent_y, target_y);
  return settle_raster_size(image, chosen_x, chosen_y, kEmbeddedPixelCap);
}

PixelSize settle_raster_size(PixelSize image, double target_width, double target_height,
                             double pixel_cap) {
  if (image.width == 0 || image.height == 0 || !std::isfinite(target_width) ||
      !(target_width > 0) || !std::isfinite(target_height) || !(target_height > 0)) {
    return image;
  }
  double x = rounded_at_least_one(target_width);
  double y = rounded_at_least_one(target_height);
  const double product = x * y;
  if (product > pixel_cap) {
    const double scale = std::sqrt(pixel_cap / product);
    x = rounded_at_least_one(x * scale);
    y = rounded_at_least_one(y * scale);
  }
  // Raising a side that scaled below one pixel back to one can leave the other past the cap (a
  // 4 x 3 image drawn billions of points wide would become tens of millions by one pixel): the
  // long side is cut to what the cap allows beside the short one.
  if (x * y > pixel_cap) {
    if (x >= y) {
      x = std::max(std::floor(pixel_cap / y), 1.0);
    } else {
      y = std::max(std::floor(pixel_cap / x), 1.0);
    }
  }
  return {saturate_u32(x), saturate_u32(y)};
}

}  // namespace tarnwick
