#pragma once
// A scene rendered and encoded as a PNG file: what Scene.to_png does once it has released the
// interpreter lock.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "core/scene.h"

namespace tarnwick::raster {

// Turns premultiplied RGBA bytes into straight alpha in place: alpha 255 is unchanged, alpha 0
// becomes (0, 0, 0, 0), others get min(255, trunc(c / (alpha / 255) + 0.5)) per colour channel.
void unpremultiply_in_place(std::span<std::uint8_t> pixels);

// The PNG file of the scene's root list at `dpi` (72 when it is not positive and finite): the
// signature, IHDR, pHYs, the zlib stream as IDAT, IEND. Errors are the renderer's size errors
// and the MemoryError of a buffer the system refuses.
Result<std::vector<std::uint8_t>> render_png(const Scene& scene, double dpi, bool transparent);

}  // namespace tarnwick::raster
