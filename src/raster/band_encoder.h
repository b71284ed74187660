#pragma once
// Encoding a render while it is drawn: each band, once finished, is un-premultiplied when the
// background is transparent and handed to the zlib stream builder, which filters and compresses
// it on the pool while later bands are still being drawn.
//
// The raster is the encoder's to consume: nothing reads it after the render but the encoder, so
// the rows it will not read again are given back to the system as the stream goes on, and the
// raster shrinks while the output grows.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "png/zlib_stream.h"
#include "raster/render_pixmap.h"

namespace tarnwick::raster {

class PngBandEncoder final : public BandListener {
 public:
  // The stream is appended to `out`, which must outlive the encoder.
  PngBandEncoder(bool transparent, std::vector<std::uint8_t>& out)
      : transparent_(transparent), out_(out) {}

  void bands_planned(RgbaRaster& raster, BandPlan plan) override;
  void band_finished(std::size_t index, std::span<std::uint8_t> band) override;

  // Once the render has returned, before its raster is dropped: waits for the last
  // compressions; the MemoryError of a buffer the stream could not have.
  Status finish();
  // After finish() has succeeded: the complete stream's builder.
  const png::ZlibStreamBuilder& stream() const { return *stream_; }

 private:
  void release_rows(std::size_t rows);

  bool transparent_;
  std::vector<std::uint8_t>& out_;
  // The raster's bytes: the raster itself is moved to the render's caller while the last
  // segments are still compressed, its buffer is not.
  std::uint8_t* pixels_ = nullptr;
  std::size_t bytes_per_row_ = 0;
  std::size_t released_bytes_ = 0;
  std::optional<png::ZlibStreamBuilder> stream_;
};

}  // namespace tarnwick::raster
