#pragma once
// The frames of an animation: every scene rendered on an opaque white background, all frames in
// parallel on the worker pool, each render free to split itself into bands on the same pool.
// All frames are resident at once, so their total size is checked before anything is drawn.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "core/scene.h"
#include "raster/render_pixmap.h"

namespace tarnwick::raster {

// ValueError "animation needs at least one frame" for an empty scene list.
Status check_frame_count(std::size_t frames);

// What render_frames checks before anything is drawn (see there).
Status check_frames(std::span<const Scene* const> scenes, double scale, std::string_view function);

// The rasters of `scenes` at `scale`, in scene order. Before anything is drawn: a frame past
// the size rules of one raster fails with that raster's ValueError (the lowest such frame), and
// frames that together pass the allocation limit fail with the MemoryError
// "{function} would allocate {n} frames of {w} x {h} px ({GB} GB, limit 4 GB); ...".
// Otherwise the first error a render reports wins.
Result<std::vector<RgbaRaster>> render_frames(std::span<const Scene* const> scenes, double scale,
                                              std::string_view function);

// The frame size mismatch, "every animation frame must be {w0} x {h0} px, got {w} x {h}".
std::string frame_size_mismatch(PixelSize first, PixelSize frame);
std::string frame_size_mismatch(const RgbaRaster& first, const RgbaRaster& frame);

}  // namespace tarnwick::raster
