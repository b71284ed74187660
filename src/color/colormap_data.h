#pragma once
// The constant data behind the colormap and palette registries. The definitions are generated at
// build time from data/colormaps.json by generate_colormap_data.py; nothing is read at run time.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick::color {

enum class ColormapCategory : std::uint8_t {
  PerceptuallyUniform = 0,
  Sequential = 1,
  Diverging = 2,
  Cyclic = 3,
  Miscellaneous = 4,
};

inline constexpr std::size_t kColormapEntries = 256;
inline constexpr std::size_t kColormapTableBytesPerTable = kColormapEntries * 3;
inline constexpr std::size_t kColormapTableCount = 122;
inline constexpr std::size_t kColormapCount = 127;
inline constexpr std::size_t kPaletteCount = 25;

struct ColormapRecord {
  std::string_view name;
  std::uint16_t table;  // index into the table store; aliases share one
  ColormapCategory category;
};

struct PaletteRecord {
  std::string_view name;
  std::uint32_t first;  // index of the first colour in kPaletteBytes (3 bytes a colour)
  std::uint32_t count;
};

// Distinct tables, 768 bytes each (256 entries of r, g, b, entry 0 the low end).
extern const std::uint8_t kColormapTableBytes[kColormapTableCount * kColormapTableBytesPerTable];
// In ascending byte order of the names: the order of lookup and of listing.
extern const ColormapRecord kColormapRecords[kColormapCount];
extern const std::uint8_t kPaletteBytes[];
// In listing order.
extern const PaletteRecord kPaletteRecords[kPaletteCount];

}  // namespace tarnwick::color
