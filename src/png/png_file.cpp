#include "png/png_file.h"

#include <string>

#include "common/fault.h"
#include "common/huge_pages.h"
#include "png/png_encode.h"

namespace tarnwick::png {

std::vector<std::uint8_t> encode_rgba_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height,
                                          std::optional<std::uint32_t> pixels_per_metre) {
  const std::uint64_t bytes_per_row = std::uint64_t{width} * 4;
  // width·height fits 64 bits; the byte count is compared without forming it.
  const std::uint64_t pixel_count = std::uint64_t{width} * height;
  if (pixels.size() % 4 != 0 || pixels.size() / 4 != pixel_count) {
    raise_fault("png data: " + std::to_string(pixels.size()) + " bytes for " +
                std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  const std::vector<std::uint8_t> stream = encode_zlib_parallel(pixels, bytes_per_row, height);
  std::vector<std::uint8_t> out;
  out.reserve(stream.size() + 128);
  advise_huge_pages(out.data(), stream.size() + 128);
  write_signature(out);
  write_ihdr(out, width, height);
  if (pixels_per_metre) write_phys(out, *pixels_per_metre);
  write_idat(out, stream);
  write_png_chunk(out, "IEND", {});
  return out;
}

}  // namespace tarnwick::png
