/*
 * Checks an animation's frames before anything is drawn, then renders them in parallel.
 * check_frames rejects an empty list, then works out each scene's device size at the scale. It
 * fails on the lowest frame that one raster cannot have, then weighs the RGBA bytes of all frames
 * together against the allocation limit. render_frames runs those checks first, then maps each
 * scene to its raster on the worker pool. frame_size_mismatch formats the message callers give
 * when a frame's size differs from the first frame's.
 */
#include "raster/animation_frames.h"

#include <string>

#include "common/allocation_limit.h"
#include "common/worker_pool.h"

namespace tarnwick::raster {

namespace {

// Describes the frames for the limit message; for example, two 100 x 50 frames give "2 frames of
// 100 x 50 px", and 100 x 50 with 80 x 50 gives "2 frames of different sizes". front() needs a
// non-empty span, which check_frames ensures by checking the count first.
std::string frames_size_text(std::span<const PixelSize> sizes) {
  const PixelSize first = sizes.front();
  std::string text = std::to_string(sizes.size()) + " frames";
  for (const PixelSize size : sizes) {
    if (size != first) return text + " of different sizes";
  }
  return text + " of " + std::to_string(first.width) + " x " + std::to_string(first.height) +
         " px";
}

// Decides from the scenes' sizes alone whether every frame can be rendered and all of them be
// held at once.
Status check_frame_sizes(std::span<const Scene* const> scenes, double scale,
                         std::string_view function) {
  std::vector<PixelSize> sizes;
  sizes.reserve(scenes.size());
  // Summed in double so a large count of large frames cannot wrap; for example, 4 frames of 2000 x
  // 1000 px add up to 32,000,000 bytes.
  double total_bytes = 0;
  for (const Scene* scene : scenes) {
    const PixelSize size = raster_device_size(scene->width, scene->height, scale);
    // The loop returns at the first frame that fails, which is why the error names the lowest such
    // frame.
    if (auto error = check_raster_size(size)) return std::move(*error);
    sizes.push_back(size);
    total_bytes += static_cast<double>(size.width) * static_cast<double>(size.height) * 4.0;
  }
  // The frames' sizes are weighed together, since render_frames holds every raster at once.
  if (auto error = allocation_limit_error(function, frames_size_text(sizes), total_bytes,
                                          "reduce the figure size, the dpi or the frame count")) {
    return std::move(*error);
  }
  return Ok{};
}

}  // namespace

Status check_frame_count(std::size_t frames) {
  if (frames == 0) return Error::value("animation needs at least one frame");
  return Ok{};
}

Status check_frames(std::span<const Scene* const> scenes, double scale,
                    std::string_view function) {
  // The count is checked first so that check_frame_sizes never sees an empty span.
  if (auto status = check_frame_count(scenes.size()); !status) return status;
  return check_frame_sizes(scenes, scale, function);
}

Result<std::vector<RgbaRaster>> render_frames(std::span<const Scene* const> scenes, double scale,
                                              std::string_view function) {
  if (auto status = check_frames(scenes, scale, function); !status) {
    return std::move(status).error();
  }
  // Each index k renders scenes[k], so the results come back in scene order.
  return pool::try_map<RgbaRaster>(scenes.size(), [&](std::size_t k) {
    const Scene& scene = *scenes[k];
    return render_pixmap(scene.root, scene.width, scene.height, false, scale);
  });
}

// For example, a first frame of 640 x 480 and a frame of 320 x 240 give "every animation frame
// must be 640 x 480 px, got 320 x 240".
std::string frame_size_mismatch(PixelSize first, PixelSize frame) {
  return "every animation frame must be " + std::to_string(first.width) + " x " +
         std::to_string(first.height) + " px, got " + std::to_string(frame.width) + " x " +
         std::to_string(frame.height);
}

// The same message, taking the sizes from two rasters.
std::string frame_size_mismatch(const RgbaRaster& first, const RgbaRaster& frame) {
  return frame_size_mismatch(PixelSize{first.width, first.height},
                             PixelSize{frame.width, frame.height});
}

}  // namespace tarnwick::raster
