#pragma once
// Area-averaging image resampler with a separable box filter. The renderers draw an image node at
// a pixel size of their own choosing and call resample_image when it differs from the image's.
// RGBA images are averaged in premultiplied form; colormapped images (with values and a
// 1024-byte lookup table) are averaged in value space and recoloured, so that no colour outside
// the map appears and missing values lower only the coverage.

#include <cstdint>
#include <vector>

#include "common/error.h"
#include "core/payload.h"

namespace tarnwick {

// The box-filter weights of one axis: the entries of output i are
// entries[offsets[i] .. offsets[i + 1]], in increasing source index.
struct ResampleWeights {
  struct Entry {
    std::uint32_t source = 0;
    float weight = 0;
  };
  std::vector<std::uint32_t> offsets;  // dst_n + 1 values, offsets[0] = 0
  std::vector<Entry> entries;
};

// Weights from src_n source samples to dst_n output samples. src_n = 0 with dst_n > 0 is an
// internal fault.
ResampleWeights build_resample_weights(std::uint32_t src_n, std::uint32_t dst_n);

// A new image of the target size; the input is never changed. Sizes or buffer lengths that fit
// neither filter give a copy of the pixel bytes labelled with the target size. The only error is
// a MemoryError when the result and the filter's working buffers would pass the allocation limit.
Result<ImageData> resample_image(const ImageData& image, std::uint32_t target_width,
                                 std::uint32_t target_height);

}  // namespace tarnwick
