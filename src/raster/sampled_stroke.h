#pragma once
// Long strokes, drawn by sampled coverage (raster/coverage_samples.h) rather than by cairo.
//
// cairo scan-converts a stroke as one polygon, and a long noisy line whose segments cross and
// recross the same pixels costs it far more than its segments do apart (its cost grows with the
// number of edges crossing each row). Stroking the line in short pieces is fast but not the same
// picture: where pieces overlap, anti-aliased edge pixels are blended twice, a translucent line
// gets darker at every crossing and the seams show. Here a stroke is what it is geometrically,
// the union of one shape per segment: the band the segment sweeps at the stroke's width, with the
// join it makes with the next segment (a pie, a miter or a bevel, as cairo makes them) and the
// line's own caps where it really ends. Every pixel keeps the mask of its samples
// inside any of those shapes, and the stroke is painted once through the union's coverage. The
// result does not depend on the order of the segments or on how the raster is split into bands
// or tiles.
//
// A stroke is drawn this way when it has at least kSampledStrokeMinimum segments, all straight,
// under a transform that keeps circles round (a uniform scale, rotation and reflection). So is a
// straight stroke reaching further than the margin of cairo's geometry window
// (kGeometryWindowMargin): cairo's fixed point would have to take the edges of its outline from
// far outside the raster, where it draws them off their place or not at all. cairo draws every
// other stroke. Caps, dashes (one pattern along each contour, in
// phase across everything), closed contours and degenerate contours follow cairo's rules.

#include <cairo.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "raster/canvas.h"
#include "raster/raster_path.h"
#include "raster/stroke_stamps.h"

namespace tarnwick::raster {

inline constexpr std::size_t kSampledStrokeMinimum = 256;

// A stroke made ready to draw under one device matrix.
struct SampledStroke {
  static constexpr std::size_t kStampsPerRun = 64;

  cairo_matrix_t matrix{};  // the device matrix the stamps were made under
  double radius = 0;        // half the stroke's width, in device pixels
  LineJoin join = LineJoin::Round;
  double miter_limit = 4;
  // The share of its coverage the stroke is painted at: below 1 for a dash pattern too fine to
  // stamp (see fine_dash_share).
  double coverage_share = 1;
  std::vector<StrokeStamp> stamps;
  // The device box that run r of stamps [r × kStampsPerRun, (r + 1) × kStampsPerRun) can touch.
  std::vector<DeviceWindow> run_boxes;
  DeviceWindow box{};  // the union of the runs'
};

// Whether the stroke qualifies (see above), straight segments only, under a device matrix that
// keeps circles round, with a width that paints.
bool sampled_stroke_applies(const Path& elements, const RasterStroke& stroke,
                            const cairo_matrix_t& matrix);

// The stroke made ready under the transform for a raster of the given size; none when it does not
// qualify (cairo draws it then). A path that no back end draws (core/drawable.h) gives a stroke
// with no stamps.
std::optional<SampledStroke> prepare_sampled_stroke(const Path& elements,
                                                     const RasterStroke& stroke,
                                                     const Affine& transform, PixelSize raster);

// Whether the stroke was made under the transform's device matrix.
bool sampled_for(const SampledStroke& stroke, const Affine& transform);

// Paints the stroke onto the canvas once, through its coverage and the mask.
void draw_sampled_stroke(Canvas& canvas, const SampledStroke& stroke, const Paint& paint,
                         const CoverageMask* mask);

}  // namespace tarnwick::raster
