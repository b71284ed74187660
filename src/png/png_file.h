#pragma once
// A whole PNG file of 8-bit RGBA rows, assembled from the stream pieces of png_encode.h: the
// signature, IHDR, an optional pHYs, the zlib stream as IDAT, IEND.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarnwick::png {

// `pixels` must hold width × height × 4 bytes (checked by the caller; a mismatch is an internal
// fault). Without a resolution no pHYs chunk is written.
std::vector<std::uint8_t> encode_rgba_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height,
                                          std::optional<std::uint32_t> pixels_per_metre = {});

class ZlibStreamBuilder;

// The file around a stream whose blocks have all been handed over.
std::vector<std::uint8_t> assemble_png(const ZlibStreamBuilder& stream, std::uint32_t width,
                                       std::uint32_t height,
                                       std::optional<std::uint32_t> pixels_per_metre);

}  // namespace tarnwick::png
