#pragma once
// Long strokes, drawn by sampled coverage (raster/coverage_samples.h) rather than by cairo.
//
// cairo scan-converts a stroke as one polygon, and a long noisy line whose segments cross and
// recross the same pixels costs it far more than its segments do apart (its cost grows with the
// number of edges crossing each row). Stroking the line in short pieces is fast but not the same
// picture: where pieces overlap, anti-aliased edge pixels are blended twice, a translucent line
// gets darker at every crossing and the seams show. Here a stroke is what it is geometrically,
// the union of the convex shapes cairo's strokers build it from (raster/stamp_shapes.h), by
// cairo's own rules (raster/cairo_stroke_rules.h). Every pixel keeps the mask of its samples
// inside any of those shapes, and the stroke is painted once through the union's coverage. The
// result does not depend on the order of the segments or on how the raster is split into bands
// or tiles.
//
// Which strokes are drawn this way is decided in raster/stroke_route.h.

#include <cairo.h>

#include <cstddef>
#include <vector>

#include "raster/canvas.h"
#include "raster/cairo_stroke_rules.h"
#include "raster/convex_coverage.h"
#include "raster/raster_path.h"
#include "raster/stroke_stamps.h"

namespace tarnwick::raster {

// A stroke made ready to draw under one device matrix.
struct SampledStroke {
  static constexpr std::size_t kStampsPerRun = 64;

  StampStyle style;
  StrokePen pen;
  double reach = 0;  // how far the stroke paints from its path, in device pixels
  // Only stamps whose stroke can reach the raster are kept.
  std::vector<StrokeStamp> stamps;
  // The device box that run r of stamps [r × kStampsPerRun, (r + 1) × kStampsPerRun) can touch.
  std::vector<DeviceWindow> run_boxes;
  DeviceWindow box{};  // the union of the runs'
};

// The stroke of a path of straight segments made ready under the device matrix for a raster of
// the given size. A path that no back end draws (core/drawable.h) gives a stroke with no stamps.
SampledStroke prepare_sampled_stroke(const Path& elements, const RasterStroke& stroke,
                                     const cairo_matrix_t& matrix, PixelSize raster);

// Rows of sample masks a sampled stroke is drawn a block at a time through.
inline constexpr int kSampleBlockRows = 32;

// Sample masks for drawing sampled strokes on a canvas `width` pixels wide, kept from one stroke
// to the next: made once per canvas, they are emptied as they are drawn through.
inline MaskRows sample_rows_for(int width) { return MaskRows(width, kSampleBlockRows); }

// Paints the stroke onto the canvas once, through its coverage and the mask. `scratch`, when
// given, holds the sample masks (sample_rows_for the canvas's width); else they are made here.
void draw_sampled_stroke(Canvas& canvas, const SampledStroke& stroke, const Paint& paint,
                         const CoverageMask* mask, MaskRows* scratch = nullptr);

}  // namespace tarnwick::raster
