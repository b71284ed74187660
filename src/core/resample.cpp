/*
 * Resamples an image to a target size with a separable box filter, choosing the filter by what the
 * image carries. resample_image estimates the bytes needed and checks them against the allocation
 * limit. It then hands colormapped images to a value-space pass and full RGBA grids to a
 * premultiplied pass, and copies anything else. Both passes build one weight table per axis with
 * build_resample_weights and filter one axis into an intermediate grid, then the other.
 * for_each_line splits the lines of each pass across the worker pool.
 */
#include "core/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "common/fault.h"
#include "common/worker_pool.h"
#include "core/axis_scale.h"
#include "core/image_allocation.h"
#include "core/image_nodes.h"

namespace tarnwick {

namespace {

// Multiplying by this replaces a division by 255 when premultiplying.
constexpr float kInverse255 = 0.003921569f;

// Runs body(line) for every line in [0, lines), in parallel blocks of lines sized so that each
// job handles at least ~32K cells. Every output cell is computed the same way whichever job
// computes it, so the result does not depend on the split.
template <class Body>
void for_each_line(std::size_t lines, std::size_t cells_per_line, Body&& body) {
  constexpr std::size_t kCellsPerJob = std::size_t{1} << 15;
  const std::size_t per_job = std::max<std::size_t>(1, kCellsPerJob / std::max<std::size_t>(cells_per_line, 1));
  const std::size_t jobs = (lines + per_job - 1) / per_job;
  pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(lines, (job + 1) * per_job);
    for (std::size_t line = job * per_job; line < end; ++line) body(line);
  });
}

// Truncation of a non-negative float to a byte, saturating at 255.
std::uint8_t saturate_byte(float value) {
  // The negated test also sends NaN to 0.
  if (!(value > 0)) return 0;
  return value >= 255.0f ? 255 : static_cast<std::uint8_t>(value);
}

// Bytes the result and the working buffers of one resample need, in 64-bit floats so that no
// size can overflow. The weights are counted at their reserved size.
double weight_bytes(double src_n, double dst_n) {
  // The entry count matches the reservation in build_resample_weights, ceil(src / dst) + 1 per
  // output, plus dst_n + 1 four-byte offsets; no outputs need no bytes.
  if (dst_n == 0) return 0;
  return dst_n * (std::ceil(src_n / dst_n) + 1) * sizeof(ResampleWeights::Entry) + (dst_n + 1) * 4;
}

bool fits_colormapped(const ImageData& image, std::uint32_t tw, std::uint32_t th) {
  const std::uint64_t sw = image.width, sh = image.height;
  // Needs one value per source cell and a lookup table of exactly 1024 bytes, read four bytes per
  // entry. A missing or mismatched buffer sends the image on to the RGBA test or the copy.
  return image.values && image.lut && sw != 0 && sh != 0 && tw != 0 && th != 0 &&
         image.values->size() == sw * sh && image.lut->size() == 1024;
}

bool fits_rgba(const ImageData& image, std::uint32_t tw, std::uint32_t th) {
  return tw != 0 && th != 0 && has_full_pixel_grid(image);
}

// Value-space resampling: weighted means of the finite values, the covered weight becoming the
// alpha.
ImageData resample_colormapped(const ImageData& image, std::uint32_t tw, std::uint32_t th) {
  const std::size_t sw = image.width, sh = image.height;
  const ResampleWeights horizontal = build_resample_weights(image.width, tw);
  const ResampleWeights vertical = build_resample_weights(image.height, th);
  const std::vector<float>& values = *image.values;
  const std::vector<std::uint8_t>& lut = *image.lut;

  // (S, W) per intermediate cell: tw columns × sh rows.
  std::vector<std::array<float, 2>> rows(std::size_t{tw} * sh);
  // Horizontal pass: each intermediate cell keeps S, the weighted sum of the finite values, and W,
  // their total weight. Non-finite sources therefore drop out rather than turning the whole mean
  // into NaN.
  for_each_line(sh, tw, [&](std::size_t y) {
    const float* source = values.data() + y * sw;
    for (std::size_t x = 0; x < tw; ++x) {
      float s = 0, w = 0;
      for (std::uint32_t k = horizontal.offsets[x]; k < horizontal.offsets[x + 1]; ++k) {
        const auto [index, weight] = horizontal.entries[k];
        const float v = source[index];
        if (!std::isfinite(v)) continue;
        s += weight * v;
        w += weight;
      }
      rows[y * tw + x] = {s, w};
    }
  });

  std::vector<std::uint8_t> pixels(std::size_t{tw} * th * 4, 0);
  std::vector<float> grid(std::size_t{tw} * th, NAN);
  // Vertical pass: S and W are combined with the vertical weights. Each axis's weights sum to 1,
  // so W is the covered fraction of the footprint. For example, a footprint that is half NaN gives
  // W = 0.5, and a table alpha of 255 becomes 255 × 0.5 + 0.5 = 128.
  for_each_line(th, tw, [&](std::size_t y) {
    for (std::size_t x = 0; x < tw; ++x) {
      float s = 0, w = 0;
      for (std::uint32_t k = vertical.offsets[y]; k < vertical.offsets[y + 1]; ++k) {
        const auto [index, weight] = vertical.entries[k];
        const auto [cell_s, cell_w] = rows[std::size_t{index} * tw + x];
        s += weight * cell_s;
        w += weight * cell_w;
      }
      // Wholly uncovered cells keep zero pixel bytes and a NaN in the value grid.
      if (!(w > 0)) continue;
      float v = s / w;
      // The mean is clamped to [0, 1] before the table lookup.
      if (v < 0) v = 0;
      if (v > 1) v = 1;
      const std::size_t entry = 4 * std::size_t{lut_index(v)};
      std::uint8_t* out = pixels.data() + 4 * (y * tw + x);
      out[0] = lut[entry];
      out[1] = lut[entry + 1];
      out[2] = lut[entry + 2];
      out[3] = saturate_byte(static_cast<float>(lut[entry + 3]) * w + 0.5f);
      // The value grid records the resampled value beside each recoloured pixel.
      grid[y * tw + x] = v;
    }
  });

  ImageData result;
  result.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
  result.width = tw;
  result.height = th;
  attach_value_grid(result, std::make_shared<const std::vector<float>>(std::move(grid)),
                    std::make_shared<const std::vector<std::uint8_t>>(lut));
  return result;
}

using Premultiplied = std::array<float, 4>;

// One filter pass over a grid of premultiplied cells: `lines` lines of `along_in` cells become
// lines of `along_out` cells. `stride_along` and `stride_across` address the input grid, so the
// same loop runs horizontally and vertically.
template <class Cell>
void box_pass(const ResampleWeights& weights, std::size_t lines, std::size_t along_out, Cell&& cell,
              std::vector<Premultiplied>& out, std::size_t out_stride_along,
              std::size_t out_stride_across) {
  // The input for output i of a line is cell(line, source index). The sum lands at line ×
  // out_stride_across + i × out_stride_along, so one pass can write either rows or columns of a
  // row-major grid.
  for_each_line(lines, along_out, [&](std::size_t line) {
    for (std::size_t i = 0; i < along_out; ++i) {
      Premultiplied sum{0, 0, 0, 0};
      for (std::uint32_t k = weights.offsets[i]; k < weights.offsets[i + 1]; ++k) {
        const auto [index, weight] = weights.entries[k];
        const Premultiplied c = cell(line, index);
        for (int channel = 0; channel < 4; ++channel) sum[channel] += weight * c[channel];
      }
      out[line * out_stride_across + i * out_stride_along] = sum;
    }
  });
}

ImageData resample_rgba(const ImageData& image, std::uint32_t tw, std::uint32_t th) {
  const std::size_t sw = image.width, sh = image.height;
  const ResampleWeights horizontal = build_resample_weights(image.width, tw);
  const ResampleWeights vertical = build_resample_weights(image.height, th);
  const std::uint8_t* source = image.pixels->data();
  // Colour is scaled by alpha / 255 while alpha stays in 0..255, so transparent pixels add no
  // colour to a mean.
  auto premultiplied = [&](std::size_t x, std::size_t y) -> Premultiplied {
    const std::uint8_t* p = source + 4 * (y * sw + x);
    const float alpha = static_cast<float>(p[3]);
    const float scale = alpha * kInverse255;
    return {scale * static_cast<float>(p[0]), scale * static_cast<float>(p[1]),
            scale * static_cast<float>(p[2]), alpha};
  };

  std::vector<Premultiplied> result(std::size_t{tw} * th);
  // Filters first along the axis that gives the smaller intermediate. For example, 1000 × 1000 to
  // 100 × 10 gives sw·th = 10000 against tw·sh = 100000, so the vertical pass runs first. The byte
  // estimate in resample_image counts this smaller grid.
  if (std::uint64_t{sw} * th < std::uint64_t{tw} * sh) {
    // Vertical first: an intermediate of sw columns × th rows.
    std::vector<Premultiplied> middle(sw * th);
    // In a vertical pass the line is a column x and the index a row y, hence the swapped lambda
    // parameters.
    box_pass(vertical, sw, th, [&](std::size_t x, std::size_t y) { return premultiplied(x, y); },
             middle, sw, 1);
    box_pass(horizontal, th, tw,
             [&](std::size_t y, std::size_t x) { return middle[y * sw + x]; }, result, 1, tw);
  } else {
    // Horizontal first: an intermediate of tw columns × sh rows.
    std::vector<Premultiplied> middle(std::size_t{tw} * sh);
    box_pass(horizontal, sh, tw, [&](std::size_t y, std::size_t x) { return premultiplied(x, y); },
             middle, 1, tw);
    box_pass(vertical, tw, th,
             [&](std::size_t x, std::size_t y) { return middle[y * tw + x]; }, result, tw, 1);
  }

  std::vector<std::uint8_t> pixels(result.size() * 4, 0);
  for_each_line(th, tw, [&](std::size_t y) {
    for (std::size_t i = y * tw; i < (y + 1) * tw; ++i) {
      const auto [r, g, b, a] = result[i];
      // Cells of zero alpha stay zero. The others are divided back by alpha / 255 and rounded to
      // nearest.
      if (!(a > 0)) continue;
      const float k = 255.0f / a;
      std::uint8_t* out = pixels.data() + 4 * i;
      out[0] = saturate_byte(std::max(r * k + 0.5f, 0.0f));
      out[1] = saturate_byte(std::max(g * k + 0.5f, 0.0f));
      out[2] = saturate_byte(std::max(b * k + 0.5f, 0.0f));
      out[3] = saturate_byte(a + 0.5f);
    }
  });
  ImageData image_out;
  image_out.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
  image_out.width = tw;
  image_out.height = th;
  return image_out;
}

}  // namespace

ResampleWeights build_resample_weights(std::uint32_t src_n, std::uint32_t dst_n) {
  ResampleWeights weights;
  weights.offsets.reserve(std::size_t{dst_n} + 1);
  weights.offsets.push_back(0);
  if (dst_n == 0) return weights;
  if (src_n == 0) raise_fault("min > max. min = 1, max = 0");
  const double ratio = static_cast<double>(src_n) / static_cast<double>(dst_n);
  weights.entries.reserve(std::size_t{dst_n} * ((src_n + dst_n - 1) / dst_n + 1));
  for (std::uint32_t i = 0; i < dst_n; ++i) {
    const double start = ratio * i;
    const double end = start + ratio;
    // first is clamped to the last sample and last to src_n, with at least one sample between
    // them, so rounding at the end of the range never indexes past the source.
    const std::uint32_t first = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::floor(start)), src_n - 1);
    const double ceiling = std::ceil(end);
    const std::uint32_t last =
        ceiling >= src_n ? src_n : std::max<std::uint32_t>(static_cast<std::uint32_t>(ceiling), first + 1);
    const std::size_t begin = weights.entries.size();
    double sum = 0;
    for (std::uint32_t l = first; l < last; ++l) {
      const double overlap = std::min(end, l + 1.0) - std::max(start, static_cast<double>(l));
      if (overlap > 0) {
        weights.entries.push_back({l, static_cast<float>(overlap)});
        sum += overlap;
      }
    }
    // Where rounding leaves no positive overlap, the output copies sample first, so every output
    // has at least one entry.
    if (sum > 0) {
      const float inverse = static_cast<float>(1.0 / sum);
      for (std::size_t k = begin; k < weights.entries.size(); ++k) weights.entries[k].weight *= inverse;
    } else {
      weights.entries.push_back({first, 1.0f});
    }
    weights.offsets.push_back(static_cast<std::uint32_t>(weights.entries.size()));
  }
  return weights;
}

Result<ImageData> resample_image(const ImageData& image, std::uint32_t target_width,
                                 std::uint32_t target_height) {
  const double sw = image.width, sh = image.height, tw = target_width, th = target_height;
  // Weights for both axes are counted on both allocating paths.
  const double weights = weight_bytes(sw, tw) + weight_bytes(sh, th);
  if (fits_colormapped(image, target_width, target_height)) {
    // Pixels, values and the lookup-table copy, plus (S, W) pairs for tw × sh cells.
    const double bytes = tw * th * 8 + tw * sh * 8 + weights + 1024;
    if (auto error = check_image_allocation("resample_image", target_width, target_height, bytes)) {
      return std::move(*error);
    }
    return resample_colormapped(image, target_width, target_height);
  }
  if (fits_rgba(image, target_width, target_height)) {
    // Pixels and four floats per cell of the result and of the smaller intermediate grid.
    const double bytes = tw * th * 20 + std::min(sw * th, tw * sh) * 16 + weights;
    if (auto error = check_image_allocation("resample_image", target_width, target_height, bytes)) {
      return std::move(*error);
    }
    return resample_rgba(image, target_width, target_height);
  }
  // The fallback copies the bytes unchanged, so their length need not match the target size.
  ImageData copy;
  copy.pixels = image.pixels ? std::make_shared<const std::vector<std::uint8_t>>(*image.pixels)
                             : std::make_shared<const std::vector<std::uint8_t>>();
  copy.width = target_width;
  copy.height = target_height;
  return copy;
}

}  // namespace tarnwick
