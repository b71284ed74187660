#include "raster/stroke_route.h"

#include "core/drawable.h"
#include "raster/cairo_stroke_rules.h"
#include "raster/canvas.h"

namespace tarnwick::raster {

StrokeRoute stroke_route(const Path& elements, const RasterStroke& stroke,
                         const Affine& transform) {
  if (!stroke_width_paints(stroke.width)) return StrokeRoute::Nothing;
  const auto matrix = device_matrix(transform);
  if (!matrix || !pen_draws(stroke.width / 2.0, *matrix)) return StrokeRoute::Nothing;
  const bool wide =
      stroke_reach(stroke) * affine_of(*matrix).largest_stretch() > kGeometryWindowMargin;
  if (!wide && elements.size() < kSampledStrokeMinimum) return StrokeRoute::Cairo;
  std::size_t segments = 0;
  for (const PathElement& element : elements) {
    switch (element.verb) {
      case PathVerb::QuadTo:
      case PathVerb::CurveTo: return StrokeRoute::Cairo;
      case PathVerb::LineTo:
      case PathVerb::Close: ++segments; break;
      case PathVerb::MoveTo: break;
    }
  }
  return wide || segments >= kSampledStrokeMinimum ? StrokeRoute::Sampled : StrokeRoute::Cairo;
}

}  // namespace tarnwick::raster
