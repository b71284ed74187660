#pragma once
// Image nodes: ready RGBA8 pixels, or a grid of data values coloured through a norm and a drawing
// lookup table in one pass (the normalised values and the table stay beside the pixels so that
// resampling can work in value space).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "core/scene.h"

namespace tarnwick {

// True when the image has at least one pixel and exactly width × height × 4 pixel bytes (the
// form every encoder and drawing routine needs), checked without overflow.
bool has_full_pixel_grid(const ImageData& image);

// The destination rectangle of (x, y, w, h) with x0 <= x1 and y0 <= y1; a NaN operand is ignored
// by the min and max (a NaN size collapses the rectangle onto x or y).
struct ImageRect {
  double x0, y0, x1, y1;
};
ImageRect normalise_image_rect(double x, double y, double w, double h);

// Appends the pixels as given, mirrored when asked and the buffer holds a full grid. The length
// is not checked: the caller already holds the buffer, and the renderers skip an image whose
// buffer does not match its size.
void push_image_node(Scene& scene, std::vector<std::uint8_t> rgba, std::uint32_t width,
                     std::uint32_t height, double x, double y, double w, double h, bool flip_x,
                     bool flip_y);

struct ColormappedImage {
  std::span<const double> values;  // row-major, `width` per row
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double vmin = 0, vmax = 1;
  std::vector<std::uint8_t> lut;   // kept as passed
  bool origin_upper = true;        // the first value row is the top row
  std::string_view norm;
  bool flip_x = false;
};

// Fewer values than pixels, or a table too short for an entry it needs, is an internal fault;
// a grid past the allocation limit is refused (MemoryError). Nothing is appended on failure.
Status push_colormapped_image(Scene& scene, ColormappedImage image, double x, double y, double w,
                              double h);

}  // namespace tarnwick
