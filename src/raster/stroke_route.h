#pragma once
// Which rasteriser draws a stroke, decided once per stroke and drawing: cairo, or the sampled
// stroke (raster/sampled_stroke.h), which gives the picture cairo gives and is used where cairo
// is slow or cannot draw. Both follow cairo's rules (raster/cairo_stroke_rules.h), so that no
// stroke changes when it gains a segment or its transform picks up rounding noise.

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "core/embedded_raster_size.h"
#include "core/geometry.h"
#include "raster/raster_path.h"

namespace tarnwick::raster {

// Straight strokes of at least this many segments are sampled: a dense line plot's.
inline constexpr std::size_t kSampledStrokeMinimum = 256;

enum class StrokeRoute : std::uint8_t {
  Nothing,  // no stroke: a width that paints nothing, a pen too small for cairo, no transform
  Cairo,
  Sampled,
};

// The route of a path's stroke under a transform, on a raster of the given size. Straight strokes
// are sampled when they have at least kSampledStrokeMinimum segments, whatever the transform; when
// they reach further than the margin of cairo's geometry window (kGeometryWindowMargin), since
// cairo's fixed point would have to take the edges of their outline from far outside the raster;
// and when their dashes would cost cairo too much, since it strokes them dash by dash, each with
// its caps (many dashes along a wide line). cairo draws the others, and every stroke with a curve.
StrokeRoute stroke_route(const Path& elements, const RasterStroke& stroke,
                         const Affine& transform, PixelSize raster);

}  // namespace tarnwick::raster
