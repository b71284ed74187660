#include "raster/raster_path.h"

#include <algorithm>
#include <cmath>

#include "core/stroke_dash.h"

namespace tarnwick::raster {

std::optional<RasterPath> RasterPathBuilder::finish() {
  if (points_given() < 2) return std::nullopt;
  RasterPath path{std::move(data_), {}};
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  bool finite = true;
  path.for_each_point([&](double x, double y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    finite = finite && std::isfinite(fx) && std::isfinite(fy);
    left = std::min(left, fx);
    right = std::max(right, fx);
    top = std::min(top, fy);
    bottom = std::max(bottom, fy);
  });
  // The extent must be finite too: points near ±FLT_MAX on both sides give an infinite width.
  if (!finite || !std::isfinite(right - left) || !std::isfinite(bottom - top)) return std::nullopt;
  path.bounds = {left, top, right, bottom};
  return path;
}

std::optional<RasterPath> raster_path_from_elements(const Path& elements) {
  RasterPathBuilder builder;
  // Polylines, the longest paths, take two entries per element.
  builder.reserve(elements.size() * 2 + 4);
  replay_path(elements, builder);
  return builder.finish();
}

Paint paint_from(Rgba8 color) {
  return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

RasterStroke raster_stroke_from_spec(const StrokeSpec& spec) {
  RasterStroke stroke;
  stroke.width = static_cast<float>(spec.width);
  stroke.cap = spec.cap;
  stroke.join = spec.join;
  if (spec.dash && dash_is_drawn(*spec.dash)) {
    stroke.dash.assign(spec.dash->begin(), spec.dash->end());
  }
  return stroke;
}

}  // namespace tarnwick::raster
