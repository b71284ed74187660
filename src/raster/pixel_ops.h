#pragma once
// Pixel arithmetic on premultiplied 8-bit colour. While a raster is drawn its pixels are 32-bit
// words in cairo's native order (a << 24 | r << 16 | g << 8 | b); they become R, G, B, A bytes
// once, when a band is finished.

#include <algorithm>
#include <cstdint>
#include <span>

namespace tarnwick::raster {

constexpr std::uint32_t word_alpha(std::uint32_t w) { return w >> 24; }

constexpr std::uint32_t make_word(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                  std::uint32_t a) {
  return a << 24 | r << 16 | g << 8 | b;
}

// x × y / 255 with the +127 rounding the module uses for its own pixel work.
constexpr std::uint32_t mul255(std::uint32_t x, std::uint32_t y) { return (x * y + 127) / 255; }

// Source-over of a premultiplied source word through a coverage byte. A fully covered opaque
// source replaces the pixel; otherwise every channel of the source is scaled by the coverage
// and composited, colour channels capped at the new alpha.
inline void blend_over(std::uint32_t& dst, std::uint32_t src, std::uint32_t coverage) {
  std::uint32_t sa = src >> 24, sr = src >> 16 & 0xFF, sg = src >> 8 & 0xFF, sb = src & 0xFF;
  if (coverage == 255 && sa == 255) {
    dst = src;
    return;
  }
  if (coverage < 255) {
    sa = mul255(coverage, sa);
    sr = mul255(coverage, sr);
    sg = mul255(coverage, sg);
    sb = mul255(coverage, sb);
  }
  const std::uint32_t keep = 255 - sa;
  const std::uint32_t a = std::min<std::uint32_t>(255, sa + mul255(dst >> 24, keep));
  const std::uint32_t r = std::min(a, sr + mul255(dst >> 16 & 0xFF, keep));
  const std::uint32_t g = std::min(a, sg + mul255(dst >> 8 & 0xFF, keep));
  const std::uint32_t b = std::min(a, sb + mul255(dst & 0xFF, keep));
  dst = make_word(r, g, b, a);
}

// The pixel moved from `before` towards `after` by m / 255, each channel
// (after × m + before × (255 − m) + 127) / 255: a drawing that turned `before` into `after`,
// seen through a coverage of m.
constexpr std::uint32_t lerp_words(std::uint32_t before, std::uint32_t after, std::uint32_t m) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t b = before >> shift & 0xFF, a = after >> shift & 0xFF;
    out |= (a * m + b * (255 - m) + 127) / 255 << shift;
  }
  return out;
}

// Premultiplies a straight-alpha pixel: each colour channel becomes (c × a + 127) / 255.
constexpr std::uint32_t premultiplied_word(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                           std::uint8_t a) {
  return make_word(mul255(r, a), mul255(g, a), mul255(b, a), a);
}

// Rewrites native words in place as R, G, B, A bytes.
inline void words_to_rgba_bytes(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t w;
    std::copy_n(bytes.data() + i, 4, reinterpret_cast<std::uint8_t*>(&w));
    bytes[i] = static_cast<std::uint8_t>(w >> 16);
    bytes[i + 1] = static_cast<std::uint8_t>(w >> 8);
    bytes[i + 2] = static_cast<std::uint8_t>(w);
    bytes[i + 3] = static_cast<std::uint8_t>(w >> 24);
  }
}

}  // namespace tarnwick::raster
