#pragma once
// Encoding a render while it is drawn: each band, once finished, is un-premultiplied when the
// background is transparent and handed to the zlib stream builder, which filters and compresses
// it on the pool while later bands are still being drawn.

#include <optional>
#include <span>

#include "png/zlib_stream.h"
#include "raster/render_pixmap.h"

namespace tarnwick::raster {

class PngBandEncoder final : public BandListener {
 public:
  explicit PngBandEncoder(bool transparent) : transparent_(transparent) {}

  void bands_planned(const RgbaRaster& raster, BandPlan plan) override;
  void band_finished(std::size_t index, std::span<std::uint8_t> band) override;

  // Once the render has returned: waits for the last compressions.
  const png::ZlibStreamBuilder& finished_stream();

 private:
  bool transparent_;
  std::optional<png::ZlibStreamBuilder> stream_;
};

}  // namespace tarnwick::raster
