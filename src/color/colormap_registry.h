#pragma once
// The built-in registries: 127 named continuous colormaps (256-entry RGB tables, in five
// categories) and 25 categorical palettes. Constant data; every lookup copies what it returns.

#include <optional>
#include <string_view>
#include <vector>

#include "color/colormap_data.h"
#include "color/colormap_table.h"

namespace tarnwick::color {

// The table of `name`; "{name}_r" gives the table of {name} reversed (one suffix only).
std::optional<ColormapTable> find_colormap(std::string_view name);

// "perceptually_uniform", "sequential", "diverging", "cyclic", "miscellaneous".
std::optional<ColormapCategory> parse_colormap_category(std::string_view word);

// Names in registry order, all of them or those of one category.
std::vector<std::string_view> colormap_names();
std::vector<std::string_view> colormap_names(ColormapCategory category);

std::optional<std::vector<Rgb8>> find_palette(std::string_view name);
std::vector<std::string_view> palette_names();

}  // namespace tarnwick::color
