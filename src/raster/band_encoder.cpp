#include "raster/band_encoder.h"

#include "raster/png_export.h"

namespace tarnwick::raster {

void PngBandEncoder::bands_planned(const RgbaRaster& raster, BandPlan plan) {
  stream_.emplace(raster.pixels(), std::size_t{raster.width} * 4, raster.height,
                  plan.rows_per_band);
}

void PngBandEncoder::band_finished(std::size_t index, std::span<std::uint8_t> band) {
  if (transparent_) unpremultiply_in_place(band);
  stream_->block_ready(index);
}

const png::ZlibStreamBuilder& PngBandEncoder::finished_stream() {
  stream_->finish();
  return *stream_;
}

}  // namespace tarnwick::raster
