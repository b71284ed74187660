#pragma once
// Scatter markers: one outline built around the origin and stamped at every finite device
// position, with one shared stroke and fill or one fill colour per position.

#include <optional>
#include <span>
#include <string_view>

#include "core/device_mapping.h"
#include "core/scene.h"

namespace tarnwick {

// Appends the outline of marker `name` with radius r: "+", "x", "s", "D", "^", "v", and a circle
// (tolerance 0.2) for any other name. Zero coordinates are +0.0.
void marker_template(Path& path, std::string_view name, double r);

// One fill colour, or the stroke colour of "+" and "x" when no edge colour is given.
void push_markers(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                  const DeviceMapping& mapping, std::string_view marker, double diameter,
                  Rgba8 fill_color, std::optional<Rgba8> edge_color, double edge_width);

// One fill colour per point; a point dropped for a non-finite position drops its colour.
void push_colored_markers(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                          const DeviceMapping& mapping, std::string_view marker, double diameter,
                          std::span<const Rgba8> colors, std::optional<Rgba8> edge_color,
                          double edge_width);

}  // namespace tarnwick
