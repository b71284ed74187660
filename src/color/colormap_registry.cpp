/*
 * Looks up the built-in colormaps and palettes in the generated arrays of colormap_data.h by
 * linear scans over their records, copying bytes into the returned tables and vectors. A colormap
 * record refers to a byte table by index, so aliases share one table. A palette record names a run
 * of colours in one flat byte array. Names match only exactly, byte for byte.
 */
#include "color/colormap_registry.h"

#include <algorithm>
#include <array>

namespace tarnwick::color {

namespace {

const ColormapRecord* find_record(std::string_view name) {
  for (const ColormapRecord& record : kColormapRecords) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

ColormapTable table_of(const ColormapRecord& record) {
  // The table index times 768 bytes gives the table's start in the shared store.
  const std::uint8_t* bytes = kColormapTableBytes + record.table * kColormapTableBytesPerTable;
  ColormapTable table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  }
  return table;
}

// The order matches ColormapCategory's values 0 to 4, so parse_colormap_category can cast the
// index directly.
constexpr std::array<std::string_view, 5> kCategoryWords = {
    "perceptually_uniform", "sequential", "diverging", "cyclic", "miscellaneous"};

}  // namespace

std::optional<ColormapTable> find_colormap(std::string_view name) {
  // The exact name is tried first, so a registered name that itself ends in "_r" wins over
  // reversing.
  if (const ColormapRecord* record = find_record(name)) return table_of(*record);
  constexpr std::string_view kReversed = "_r";
  if (name.ends_with(kReversed)) {
    // Strips two characters: "viridis_r" looks up "viridis", and "x_r_r" looks up only the exact
    // "x_r", never reversing twice.
    if (const ColormapRecord* record = find_record(name.substr(0, name.size() - 2))) {
      ColormapTable table = table_of(*record);
      // Reversing the 256 entries swaps the low and high ends of the map.
      std::reverse(table.begin(), table.end());
      return table;
    }
  }
  return std::nullopt;
}

std::optional<ColormapCategory> parse_colormap_category(std::string_view word) {
  for (std::size_t i = 0; i < kCategoryWords.size(); ++i) {
    if (kCategoryWords[i] == word) return static_cast<ColormapCategory>(i);
  }
  return std::nullopt;
}

std::vector<std::string_view> colormap_names() {
  std::vector<std::string_view> names;
  for (const ColormapRecord& record : kColormapRecords) names.push_back(record.name);
  return names;
}

std::vector<std::string_view> colormap_names(ColormapCategory category) {
  std::vector<std::string_view> names;
  for (const ColormapRecord& record : kColormapRecords) {
    if (record.category == category) names.push_back(record.name);
  }
  return names;
}

std::optional<std::vector<Rgb8>> find_palette(std::string_view name) {
  for (const PaletteRecord& record : kPaletteRecords) {
    // The first record with a matching name is returned.
    if (record.name != name) continue;
    std::vector<Rgb8> colours(record.count);
    // first counts colours, not bytes; it is widened to size_t before the multiplication by 3.
    const std::uint8_t* bytes = kPaletteBytes + 3 * std::size_t{record.first};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    return colours;
  }
  return std::nullopt;
}

std::vector<std::string_view> palette_names() {
  std::vector<std::string_view> names;
  for (const PaletteRecord& record : kPaletteRecords) names.push_back(record.name);
  return names;
}

}  // namespace tarnwick::color
