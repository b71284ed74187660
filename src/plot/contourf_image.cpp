/*
 * Renders a filled-contour RGBA image from a value grid. The grid is resampled at an integer
 * factor by bilinear interpolation, each sample is matched to the band of edges it falls in, and
 * that band's four bytes are copied from band_lut. The output size is computed in 128-bit
 * arithmetic and checked by the allocation guard before any memory is taken. Output rows are then
 * filled by parallel tasks, each writing only its own rows.
 */
#include "plot/contourf_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/fault.h"
#include "common/huge_pages.h"
#include "common/worker_pool.h"
#include "plot/size_guards.h"

namespace tarnwick::plot {

namespace {

// The output size L * (n - 1) + 1 may pass 64 bits for a huge upsampling factor; it is kept
// exact so that the size guard can refuse it with the true numbers.
using Wide = unsigned __int128;

// Decimal digits of a 128-bit value for the guard's message, since std::to_string has no overload
// for it. The do-while makes 0 come out as "0".
std::string wide_to_string(Wide value) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// Output rows per task: enough pixels to be worth a task.
constexpr std::uint64_t kPixelsPerTask = std::uint64_t{1} << 15;

}  // namespace

Result<ContourfImage> contourf_image(std::span<const double> values, std::uint64_t w,
                                     std::uint64_t h, std::span<const double> edges,
                                     std::span<const std::uint8_t> band_lut,
                                     std::uint64_t upsample) {
  if (Status grid = check_grid(values.size(), w, h, "contourf_image"); !grid) {
    return std::move(grid).error();
  }
  ContourfImage image;
  if (w < 2 || h < 2 || edges.size() < 2) return image;

  // An upsample of 0 is treated as 1. Example: factor 4 on a 3 x 2 grid gives 9 x 5 pixels, with a
  // pixel on every grid point and three between neighbours.
  const std::uint64_t factor = upsample == 0 ? 1 : upsample;
  const Wide wide_w = Wide{factor} * (w - 1) + 1;
  const Wide wide_h = Wide{factor} * (h - 1) + 1;
  const double bytes = static_cast<double>(wide_w) * static_cast<double>(wide_h) * 4;
  if (Status fits = check_allocation(
          "contourf_image", wide_to_string(wide_w) + " x " + wide_to_string(wide_h) + " px", bytes);
      !fits) {
    return std::move(fits).error();
  }
  const auto out_w = static_cast<std::uint64_t>(wide_w);
  const auto out_h = static_cast<std::uint64_t>(wide_h);
  image.width = out_w;
  image.height = out_h;
  image.pixels.reserve(out_w * out_h * 4);
  advise_huge_pages(image.pixels.data(), out_w * out_h * 4);
  image.pixels.assign(out_w * out_h * 4, 0);

  // The tolerance is relative to the span from the first edge to the last, so values just outside
  // either end by rounding still get a band.
  const double eps = std::fabs(edges.back() - edges.front()) * 1e-9;
  const double lo = edges.front() - eps;
  const double hi = edges.back() + eps;
  const double scale = static_cast<double>(factor);
  const std::size_t last_interior = edges.size() - 2;
  const auto value = [&](std::uint64_t x, std::uint64_t y) { return values[y * w + x]; };

  // Example: out_w = 1000 gives 32 rows per task.
  const std::uint64_t rows_per_task = std::max<std::uint64_t>(1, kPixelsPerTask / out_w);
  const std::uint64_t tasks = (out_h + rows_per_task - 1) / rows_per_task;
  pool::for_each_index(tasks, [&](std::size_t task) {
    const std::uint64_t first = task * rows_per_task;
    const std::uint64_t end = std::min(first + rows_per_task, out_h);
    for (std::uint64_t r = first; r < end; ++r) {
      std::uint8_t* row = image.pixels.data() + r * out_w * 4;
      // Output row 0 is the top of the picture and samples grid row h - 1, which flips the
      // vertical axis.
      const double gy = static_cast<double>(out_h - 1 - r) / scale;
      const double fy0 = std::floor(gy);
      const double fy = gy - fy0;
      const auto y0 = static_cast<std::uint64_t>(fy0);
      // Clamping keeps the neighbour index inside the grid on the last row, and x1 does the same
      // on the last column.
      const std::uint64_t y1 = std::min(y0 + 1, h - 1);
      for (std::uint64_t c = 0; c < out_w; ++c) {
        const double gx = static_cast<double>(c) / scale;
        const double fx0 = std::floor(gx);
        const double fx = gx - fx0;
        const auto x0 = static_cast<std::uint64_t>(fx0);
        const std::uint64_t x1 = std::min(x0 + 1, w - 1);
        const double A = value(x0, y0), B = value(x1, y0), C = value(x0, y1), D = value(x1, y1);
        if (!std::isfinite(A) || !std::isfinite(B) || !std::isfinite(C) || !std::isfinite(D)) {
          continue;
        }
        const double a = A + fx * (B - A);
        const double b = C + fx * (D - C);
        const double v = a + fy * (b - a);
        if (v < lo || v > hi) continue;
        std::size_t k = 0;
        while (k < last_interior && v >= edges[k + 1]) ++k;
        if (band_lut.size() < 4 * k + 4) {
          raise_fault("contourf_image: band_lut holds " + std::to_string(band_lut.size()) +
                      " bytes but band " + std::to_string(k) + " needs " +
                      std::to_string(4 * k + 4));
        }
        std::memcpy(row + c * 4, band_lut.data() + 4 * k, 4);
      }
    }
  });
  return image;
}

}  // namespace tarnwick::plot
