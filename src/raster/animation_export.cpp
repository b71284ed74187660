#include "raster/animation_export.h"

#include <cmath>
#include <string>

#include "common/allocation_failure.h"
#include "common/worker_pool.h"
#include "gif/gif_writer.h"
#include "gif/quantize.h"
#include "png/png_encode.h"
#include "raster/animation_frames.h"
#include "raster/band_encoder.h"

namespace tarnwick::raster {

namespace {

std::string gif_frame_limit_message(const RgbaRaster& frame) {
  return "a GIF frame can be at most " + std::to_string(kMaxGifSide) + " x " +
         std::to_string(kMaxGifSide) + " px; this animation is " + std::to_string(frame.width) +
         " x " + std::to_string(frame.height) +
         ". Reduce the figure size or the dpi, or save an APNG (`.png`), which has no such limit.";
}

// Draws frame `index` of an APNG, encoding its bands as they finish, and hands its stream to
// the file.
Status encode_apng_frame(const Scene& scene, std::size_t index, double scale,
                         std::uint64_t stream_bound, png::ApngWriter& file) {
  std::vector<std::uint8_t> stream;
  // Address space for the longest stream, so that it is never moved; pages are used only as
  // the stream reaches them.
  if (!try_reserve(stream, stream_bound)) return allocation_failure("PNG stream", stream_bound);
  PngBandEncoder encoding(false, stream);
  auto raster = render_pixmap(scene.root, scene.width, scene.height, false, scale, &encoding);
  if (!raster) return std::move(raster).error();
  if (Status encoded = encoding.finish(); !encoded) return encoded;
  const std::uint32_t crc = encoding.stream().stream_crc32();
  raster->bytes.reset();
  file.add_frame(index, std::move(stream), crc);
  return Ok{};
}

// A frame ready to be written: its palette and settings, and its coded indices.
struct ReadyFrame {
  gif::GifFrame frame;
  gif::CodedImage image;
};

// Quantises and codes every frame in parallel; a frame's raster and indices are released as
// soon as they have been used.
Result<std::vector<ReadyFrame>> quantize_frames(std::vector<RgbaRaster>& rasters,
                                                std::uint16_t delay_cs) {
  const std::uint32_t width = rasters[0].width, height = rasters[0].height;
  return pool::try_map<ReadyFrame>(rasters.size(), [&](std::size_t k) -> Result<ReadyFrame> {
    RgbaRaster& raster = rasters[k];
    if (raster.width != width || raster.height != height) {
      return Error::value(frame_size_mismatch(rasters[0], raster));
    }
    auto quantized = gif::quantize_rgba(raster.pixels(), gif::kSamplingFactor);
    if (!quantized) return std::move(quantized).error();
    // Frame 0's size is read by the other elements; its pixels are not needed any more.
    raster.bytes.reset();
    ReadyFrame ready;
    gif::GifFrame& frame = ready.frame;
    frame.palette = std::move(quantized->palette);
    frame.indices = std::move(quantized->indices);
    frame.transparent = quantized->transparent;
    frame.delay = delay_cs;
    frame.width = static_cast<std::uint16_t>(width);
    frame.height = static_cast<std::uint16_t>(height);
    auto image = gif::code_gif_image(frame);
    if (!image) return std::move(image).error();
    ready.image = std::move(*image);
    frame.indices = {};
    return ready;
  });
}

}  // namespace

Result<std::vector<std::uint8_t>> render_gif(std::span<const Scene* const> scenes,
                                             GifSettings settings) {
  auto rendered = render_frames(scenes, settings.scale, "scenes_to_gif");
  if (!rendered) return std::move(rendered).error();
  std::vector<RgbaRaster>& rasters = *rendered;
  const RgbaRaster& first = rasters[0];
  if (first.width > kMaxGifSide || first.height > kMaxGifSide) {
    return Error::value(gif_frame_limit_message(first));
  }
  const auto width = static_cast<std::uint16_t>(first.width);
  const auto height = static_cast<std::uint16_t>(first.height);
  auto frames = quantize_frames(rasters, settings.delay_cs);
  if (!frames) return std::move(frames).error();

  // Header and looping extension, then per frame its extension, descriptor, table, code size,
  // sub-block lengths and terminator around the codes; the trailer.
  std::size_t size = 64;
  for (const ReadyFrame& ready : *frames) size += 800 + ready.image.codes.size() * 256 / 255;
  std::vector<std::uint8_t> out;
  if (!try_reserve(out, size)) return allocation_failure("GIF file", size);
  gif::write_gif_header(out, width, height);
  if (settings.infinite) gif::write_looping_extension(out);
  for (ReadyFrame& ready : *frames) {
    gif::write_gif_frame(out, ready.frame, ready.image);
    ready = {};
  }
  gif::write_gif_trailer(out);
  return out;
}

Result<std::vector<std::uint8_t>> render_apng(std::span<const Scene* const> scenes, double dpi,
                                              png::ApngTiming timing) {
  const double effective_dpi = dpi > 0 && std::isfinite(dpi) ? dpi : 72.0;
  const double scale = effective_dpi / 72.0;
  if (auto status = check_frames(scenes, scale, "scenes_to_apng"); !status) {
    return std::move(status).error();
  }
  // Every frame's size is known before it is drawn (and every frame can be drawn, checked
  // above), so the lowest frame whose size differs from the first one's is known here too.
  const PixelSize size = raster_device_size(scenes[0]->width, scenes[0]->height, scale);
  for (std::size_t k = 0; k < scenes.size(); ++k) {
    const PixelSize frame = raster_device_size(scenes[k]->width, scenes[k]->height, scale);
    if (frame != size) {
      return Error::value(frame_size_mismatch(size, frame) + " at frame " + std::to_string(k));
    }
  }
  // Every frame is compressed band by band while it is drawn, its raster given back as its
  // stream grows, and its stream written into the file as soon as the frames before it are.
  // Frames start in order, so that few finished streams wait for an earlier one.
  const std::uint64_t stream_bound =
      png::zlib_stream_bound((std::uint64_t{size.width} * 4 + 1) * size.height);
  auto file = png::ApngWriter::create(
      scenes.size(), size.width, size.height, png::pixels_per_metre(effective_dpi), timing,
      png::kApngFixedBytes + scenes.size() * png::apng_frame_bytes(stream_bound));
  if (!file) return std::move(file).error();
  pool::FirstError first_error;
  pool::for_each_index_in_order(scenes.size(), [&](std::size_t k) {
    if (first_error.failed()) return;
    if (auto status = encode_apng_frame(*scenes[k], k, scale, stream_bound, **file); !status) {
      first_error.offer(std::move(status).error());
    }
  });
  if (Status encoded = first_error.outcome(); !encoded) return std::move(encoded).error();
  return (*file)->finish();
}

}  // namespace tarnwick::raster
