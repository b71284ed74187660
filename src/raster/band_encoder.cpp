/*
 * Connects a banded render to a zlib stream builder. bands_planned sets up the stream over the
 * raster, band_finished passes each finished band on, and release_rows gives back to the system
 * the rows the stream no longer needs.
 */
#include "raster/band_encoder.h"

#include "common/huge_pages.h"
#include "raster/png_export.h"

namespace tarnwick::raster {

// Must run before any band_finished call, since that dereferences the stream emplaced here.
void PngBandEncoder::bands_planned(RgbaRaster& raster, BandPlan plan) {
  pixels_ = raster.bytes.get();
  bytes_per_row_ = std::size_t{raster.width} * 4;
  stream_.emplace(raster.pixels(), bytes_per_row_, raster.height,
                  plan.rows_per_band, out_, [this](std::size_t rows) { release_rows(rows); });
}

// Un-premultiplying happens before the band is handed on, so the stream compresses straight alpha.
void PngBandEncoder::band_finished(std::size_t index, std::span<std::uint8_t> band) {
  if (transparent_) unpremultiply_in_place(band);
  stream_->block_ready(index);
}

Status PngBandEncoder::finish() { return stream_->finish(); }

void PngBandEncoder::release_rows(std::size_t rows) {
  // In whole huge pages (the raster starts on one), so that no page is split.
  const std::size_t end = rows * bytes_per_row_ / kHugePageBytes * kHugePageBytes;
  if (end <= released_bytes_) return;
  release_huge_pages(pixels_ + released_bytes_, end - released_bytes_);
  released_bytes_ = end;
}

}  // namespace tarnwick::raster
