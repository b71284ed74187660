#pragma once
// Sequences of scenes as animation files: what scenes_to_gif and scenes_to_apng do once they
// have borrowed their scenes and released the interpreter lock.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "core/scene.h"
#include "png/apng.h"

namespace tarnwick::raster {

inline constexpr std::uint32_t kMaxGifSide = 65535;

struct GifSettings {
  double scale = 1.0;          // device pixels per point (1 when not positive and finite)
  std::uint16_t delay_cs = 0;  // per-frame delay in hundredths of a second
  bool infinite = true;        // loop forever, else play once
};

// An animated GIF: frames quantised to their own palettes in parallel, then the GIF89a stream.
Result<std::vector<std::uint8_t>> render_gif(std::span<const Scene* const> scenes,
                                             GifSettings settings);

// An animated PNG in full colour at `dpi` (72 when not positive and finite).
Result<std::vector<std::uint8_t>> render_apng(std::span<const Scene* const> scenes, double dpi,
                                              png::ApngTiming timing);

}  // namespace tarnwick::raster
