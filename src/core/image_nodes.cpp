/*
 * Builds image nodes and appends them to a scene. Both entry points pack their pixels into a
 * shared const buffer, then go through make_node, which turns the destination origin and size into
 * ordered corners. push_image_node only reorders the rows and columns of caller pixels.
 * push_colormapped_image first checks the value count and the allocation size. It then maps each
 * value through one ColorMapper, writing RGBA bytes and a parallel float grid of mapped positions.
 */
#include "core/image_nodes.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "common/fault.h"
#include "core/axis_scale.h"
#include "core/image_allocation.h"

namespace tarnwick {

namespace {

// Takes the destination as an origin plus a size that may be negative, and stores ordered corners.
ImageNode make_node(ImageData image, double x, double y, double w, double h) {
  const ImageRect rect = normalise_image_rect(x, y, w, h);
  return ImageNode{std::move(image), rect.x0, rect.y0, rect.x1, rect.y1};
}

}  // namespace

bool has_full_pixel_grid(const ImageData& image) {
  // The product is taken in 64 bits, so two 32-bit counts cannot wrap. Testing the modulo first
  // rejects a buffer that ends in a partial pixel.
  const std::uint64_t count = std::uint64_t{image.width} * image.height;
  return count != 0 && image.pixels && image.pixels->size() % 4 == 0 &&
         image.pixels->size() / 4 == count;
}

ImageRect normalise_image_rect(double x, double y, double w, double h) {
  const double x_end = x + w, y_end = y + h;
  // With x = 10 and w = −4, x_end is 6, so x0 = 6 and x1 = 10. fmin and fmax return the other
  // operand when one of them is NaN.
  return {std::fmin(x, x_end), std::fmin(y, y_end), std::fmax(x, x_end), std::fmax(y, y_end)};
}

void push_image_node(Scene& scene, std::vector<std::uint8_t> rgba, std::uint32_t width,
                     std::uint32_t height, double x, double y, double w, double h, bool flip_x,
                     bool flip_y) {
  // width × height fits 64 bits; four times that may not, so the pixel count is compared. A
  // full grid is no larger than the buffer already held, so the flipped copy can be made.
  const std::uint64_t pixel_count = std::uint64_t{width} * height;
  // A buffer shorter than the grid is kept unflipped rather than read past its end. A longer one
  // is cut to exactly width × height × 4 bytes by the copy.
  if ((flip_x || flip_y) && rgba.size() / 4 >= pixel_count) {
    const std::size_t row_bytes = std::size_t{width} * 4;
    const std::size_t bytes = row_bytes * height;
    std::vector<std::uint8_t> flipped(bytes);
    for (std::size_t r = 0; r < height; ++r) {
      // With flip_y, target row r reads source row height − 1 − r. With flip_x and width 3, target
      // column 0 takes source column 2.
      const std::uint8_t* source = rgba.data() + (flip_y ? height - 1 - r : r) * row_bytes;
      std::uint8_t* target = flipped.data() + r * row_bytes;
      if (!flip_x) {
        std::memcpy(target, source, row_bytes);
        continue;
      }
      for (std::size_t c = 0; c < width; ++c) {
        std::memcpy(target + 4 * c, source + 4 * (width - 1 - c), 4);
      }
    }
    rgba = std::move(flipped);
  }
  ImageData image;
  // Copies of the node share this one const buffer through the shared pointer.
  image.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba));
  image.width = width;
  image.height = height;
  append_node(scene, make_node(std::move(image), x, y, w, h));
}

Status push_colormapped_image(Scene& scene, ColormappedImage input, double x, double y, double w,
                              double h) {
  // Widened to size_t, so the products below are not computed in 32 bits.
  const std::size_t width = input.width, height = input.height;
  // The grid is checked against the values before anything is allocated (two 32-bit counts
  // cannot overflow their 64-bit product): too few values is the caller's fault, whatever the size.
  if (width * height > input.values.size()) {
    // For example, 5 values for a grid 2 wide and 3 high gives "index out of bounds: 5 values for
    // a grid of 2 x 3".
    raise_fault("index out of bounds: " + std::to_string(input.values.size()) +
                " values for a grid of " + std::to_string(width) + " x " + std::to_string(height));
  }
  if (auto error = check_image_allocation("add_colormapped_image", input.width, input.height,
                                          static_cast<double>(width * height) * 8)) {
    return std::move(*error);
  }
  const ColorMapper mapper = make_color_mapper(input.lut, input.norm, input.vmin, input.vmax);
  std::vector<std::uint8_t> pixels(width * height * 4, 0);
  // A cell whose value does not map is skipped by the loop, so it stays NaN in the grid and all
  // zero in the pixels.
  std::vector<float> grid(width * height, NAN);
  for (std::size_t r = 0; r < height; ++r) {
    // With origin_upper false, target row 0 reads the last value row, so the first value row lands
    // at the bottom.
    const std::size_t source_row = input.origin_upper ? r : height - 1 - r;
    for (std::size_t c = 0; c < width; ++c) {
      const std::size_t source_column = input.flip_x ? width - 1 - c : c;
      const auto mapped = map_value(mapper, input.values[source_row * width + source_column]);
      if (!mapped) continue;
      const std::size_t target = r * width + c;
      grid[target] = mapped->position;
      std::uint8_t* pixel = pixels.data() + 4 * target;
      pixel[0] = mapped->color.r;
      pixel[1] = mapped->color.g;
      pixel[2] = mapped->color.b;
      pixel[3] = mapped->color.a;
    }
  }
  ImageData image;
  image.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
  image.width = input.width;
  image.height = input.height;
  // Both buffers follow the same row order, so grid cell i describes pixel bytes 4i to 4i + 3.
  attach_value_grid(image, std::make_shared<const std::vector<float>>(std::move(grid)),
                    std::make_shared<const std::vector<std::uint8_t>>(std::move(input.lut)));
  append_node(scene, make_node(std::move(image), x, y, w, h));
  return Ok{};
}

}  // namespace tarnwick
