/*
 * Converts scene paths, colours and stroke specs into the rasteriser's types. finish collects
 * float bounds over every point, including control points, and refuses shapes the shared drawable
 * rule rejects. raster_path_from_elements replays a scene path into a builder, and the colour and
 * stroke helpers convert values field by field.
 */
#include "raster/raster_path.h"

#include "core/drawable.h"
#include "core/stroke_dash.h"

namespace tarnwick::raster {

std::optional<RasterPath> RasterPathBuilder::finish() {
  // data_ is moved out, so a builder is used up by finish.
  RasterPath path{std::move(data_), {}};
  PointBounds bounds;
  path.for_each_point(
      [&](double x, double y) { bounds.add(static_cast<float>(x), static_cast<float>(y)); });
  if (!PathShape{points_given(), bounds.finite()}.drawable()) return std::nullopt;
  path.bounds = {bounds.left(), bounds.top(), bounds.right(), bounds.bottom()};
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
  // A byte of 128 becomes about 0.502.
  return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

RasterStroke raster_stroke_from_spec(const StrokeSpec& spec) {
  RasterStroke stroke;
  stroke.width = static_cast<float>(spec.width);
  stroke.cap = spec.cap;
  stroke.join = spec.join;
  // A dash array that would not be drawn leaves dash empty, giving a solid stroke; miter_limit
  // keeps RasterStroke's default of 4.
  if (spec.dash && dash_is_drawn(*spec.dash)) {
    stroke.dash.assign(spec.dash->begin(), spec.dash->end());
  }
  return stroke;
}

}  // namespace tarnwick::raster
