#pragma once
// A stroke with round joins as the shapes it is the union of, one per segment, in device pixels:
// the stamps that raster/sampled_stroke.h draws. Caps, joins, dashes and degenerate contours
// follow cairo's stroker, so that a stroke looks the same whichever of the two draws it.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "core/path_cut.h"
#include "raster/raster_path.h"

namespace tarnwick::raster {

// How a stamp ends: a half disc of the stroke's radius beyond the point (a round cap), flat at the
// point (a butt cap, or a segment start whose join the segment before draws), square (half the
// width beyond the point), or a round join: the part of that half disc that lies behind the next
// segment's start, the pie cairo fills on the outer side of the turn.
enum class StrokeEnd : std::uint8_t { Round, Flat, Square, Join };

// One segment of a stroke, swept by a disc of the stroke's radius between its two ends, in device
// pixels of the whole raster. A stamp of no length is a dot, whose direction turns its square
// ends.
struct StrokeStamp {
  double ax = 0, ay = 0, bx = 0, by = 0;
  float ux = 1, uy = 0;           // unit direction from a to b
  float jx = 1, jy = 0;           // a join's: the next segment's unit direction
  std::uint8_t normal_angle = 0;  // HalfPlaneMasks' direction nearest to (-uy, ux)
  StrokeEnd start = StrokeEnd::Flat;
  StrokeEnd end = StrokeEnd::Join;
};

// The stamps of a path of moves and lines (curves stand for their chords) stroked under a device
// matrix that keeps circles round. The path is read with the clean-up and 32-bit rounding every
// back end uses (core/path_replay.h); none when that refuses it (fewer than two points, or a point
// that is not finite), since then the path draws nothing at all. A path reaching outside
// `window` (in device pixels) is cut to it first, each piece keeping its dash phase: the stamps
// cover what the stroke draws inside the window, and the caps at the cuts lie outside.
std::optional<std::vector<StrokeStamp>> stroke_stamps(const Path& elements,
                                                      const RasterStroke& stroke,
                                                      const cairo_matrix_t& matrix,
                                                      const CutBox& window);

// cairo draws strokes to a tolerance of 0.1 device pixels: its pens and dash patterns follow it.
inline constexpr double kCairoTolerance = 0.1;

// A dash pattern finer than cairo's tolerance (a period under 0.1 device pixels at `scale` device
// pixels per user unit) is drawn by cairo as a pattern of its own that covers the same share of the
// line; so fine a pattern is drawn here as the solid stroke at that share of its coverage, which
// samples can show without aliasing. The share, or none for any other pattern.
std::optional<double> fine_dash_share(const RasterStroke& stroke, double scale);

}  // namespace tarnwick::raster
