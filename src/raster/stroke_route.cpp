#include "raster/stroke_route.h"

#include <cmath>

#include "core/drawable.h"
#include "raster/cairo_stroke_rules.h"
#include "raster/canvas.h"
#include "raster/stroke_stamps.h"

namespace tarnwick::raster {

namespace {

// The most work cairo is left with for the dashes of one stroke, in cap vertices and pixels of
// their ends: beyond, it takes a few hundred milliseconds.
constexpr double kCairoDashWork = 1e5;

// What the dashes of a stroke take cairo: two ends a dash, a dash a period of the pattern it draws
// along the path (closing segments and curves by their chords) as far as it reaches cairo, cut to
// the geometry window of a raster of the given size; each end a vertex of its pen for a round
// cap, and a stroke's width of edges to scan convert.
double dash_work(const Path& elements, const StampStyle& style, PixelSize raster) {
  if (!style.dashed()) return 0;
  const CutBox window{-kGeometryWindowMargin, -kGeometryWindowMargin,
                      raster.width + kGeometryWindowMargin, raster.height + kGeometryWindowMargin};
  const auto device = [&](Point p) {
    cairo_matrix_transform_point(&style.matrix, &p.x, &p.y);
    return p;
  };
  double length = 0;  // user units
  Point at{}, start{};
  for (const PathElement& element : elements) {
    const Point to = element.verb == PathVerb::Close ? start
                     : element.point_count() > 0
                         ? element.points[static_cast<std::size_t>(element.point_count() - 1)]
                         : at;
    if (element.verb == PathVerb::MoveTo) {
      start = to;
    } else {
      const Point a = device(at), b = device(to);
      double t0, t1;
      if (clip_segment(a, b, window, t0, t1))
        length += (t1 - t0) * std::hypot(to.x - at.x, to.y - at.y);
    }
    at = to;
  }
  const double vertices = style.cap == LineCap::Round
                              ? pen_vertices_needed(style.half_width, style.matrix)
                          : style.cap == LineCap::Square ? 4
                                                         : 2;
  const double width = 2 * circle_major_axis(style.matrix, style.half_width);
  return 2 * (length / style.dash_period + 1) * (vertices + width);
}

}  // namespace

StrokeRoute stroke_route(const Path& elements, const RasterStroke& stroke,
                         const Affine& transform, PixelSize raster) {
  if (!stroke_width_paints(stroke.width)) return StrokeRoute::Nothing;
  const auto matrix = device_matrix(transform);
  if (!matrix || !pen_draws(stroke.width / 2.0, *matrix)) return StrokeRoute::Nothing;
  const bool wide =
      stroke_reach(stroke) * affine_of(*matrix).largest_stretch() > kGeometryWindowMargin;
  // cairo strokes a dash pattern dash by dash, each with its caps: many dashes (a pattern finer
  // than its tolerance has ten to a pixel) along a wide line take it seconds, where the sampled
  // stroke draws only those near each block of rows, or one band where their caps bridge the
  // gaps.
  const bool costly_dashes =
      dash_work(elements, stamp_style(stroke, *matrix), raster) > kCairoDashWork;
  if (!wide && !costly_dashes && elements.size() < kSampledStrokeMinimum) {
    return StrokeRoute::Cairo;
  }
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
  return wide || costly_dashes || segments >= kSampledStrokeMinimum ? StrokeRoute::Sampled
                                                                    : StrokeRoute::Cairo;
}

}  // namespace tarnwick::raster
