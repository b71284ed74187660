/*
 * Renders a scene into PNG bytes and turns premultiplied pixels into straight alpha. render_png
 * checks the device size and creates the file writer first, so the file's head comes before its
 * stream. render_pixmap then hands bands to a PngBandEncoder writing into the file's stream
 * target, and the encoder is finished before the file.
 */
#include "raster/png_export.h"

#include <algorithm>
#include <cmath>

#include "common/worker_pool.h"
#include "png/png_file.h"
#include "raster/band_encoder.h"
#include "raster/render_pixmap.h"

namespace tarnwick::raster {

namespace {

// Pixels per parallel job when un-premultiplying.
constexpr std::size_t kUnpremultiplyChunk = 1 << 16;

void unpremultiply_pixel(std::uint8_t* p) {
  const std::uint8_t alpha = p[3];
  if (alpha == 255) return;
  // Zero alpha leaves no colour to recover, and dividing by it is avoided.
  if (alpha == 0) {
    p[0] = p[1] = p[2] = 0;
    return;
  }
  const double a = alpha / 255.0;
  for (int c = 0; c < 3; ++c) {
    // Rounds to nearest: alpha 128 and c 64 give 64 / 0.502 = 127.5, then 128.
    p[c] = static_cast<std::uint8_t>(std::min(255.0, std::trunc(p[c] / a + 0.5)));
  }
}

}  // namespace

void unpremultiply_in_place(std::span<std::uint8_t> pixels) {
  // The chunk length counts bytes, four per pixel, so no pixel is split between chunks.
  pool::for_each_chunk(pixels, kUnpremultiplyChunk * 4,
                       [](std::size_t, std::span<std::uint8_t> chunk) {
                         for (std::size_t i = 0; i + 4 <= chunk.size(); i += 4)
                           unpremultiply_pixel(chunk.data() + i);
                       });
}

Result<std::vector<std::uint8_t>> render_png(const Scene& scene, double dpi, bool transparent) {
  const double effective_dpi = dpi > 0 && std::isfinite(dpi) ? dpi : 72.0;
  const double scale = effective_dpi / 72.0;
  // The file's head comes before its stream, which is written into the file as it is built.
  const PixelSize size = raster_device_size(scene.width, scene.height, scale);
  if (auto error = check_raster_size(size)) return std::move(*error);
  auto file =
      png::PngFileWriter::create(size.width, size.height, png::pixels_per_metre(effective_dpi));
  if (!file) return std::move(file).error();
  PngBandEncoder encoding(transparent, file->stream_target());
  auto rendered =
      render_pixmap(scene.root, scene.width, scene.height, transparent, scale, &encoding);
  if (!rendered) return std::move(rendered).error();
  if (Status encoded = encoding.finish(); !encoded) return std::move(encoded).error();
  return file->finish(encoding.stream());
}

}  // namespace tarnwick::raster
