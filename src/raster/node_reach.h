#pragma once
// Where scene geometry can change pixels: device boxes, in pixels of the whole raster, that hold
// everything a fill, stroke or glyph draws, so that a band can pass over what cannot reach it
// without converting it. They must never be too small: a band that skipped a node that touches
// it would lose pixels. So each box is the mapped box of all the geometry's points, control points
// included, grown by the anti-aliasing margin, by the stroke's reach, and by far more than the
// 32-bit roundings between the scene's values and what the rasteriser is given; anything not
// finite gives the unbounded box, leaving the decision to the drawing.

#include <cairo.h>

#include <cmath>

#include "core/scene.h"
#include "raster/canvas.h"
#include "raster/raster_path.h"

namespace tarnwick::raster {

// Device pixels added around every box: a fill can touch the pixels one pixel beyond its path's
// device box, and one more pixel spares the boxes any doubt about rounding.
inline constexpr double kReachMargin = 2.0;

inline constexpr BoundsF kReachesNothing{INFINITY, INFINITY, -INFINITY, -INFINITY};
inline constexpr BoundsF kReachesEverything{-INFINITY, -INFINITY, INFINITY, INFINITY};

// The smallest box holding both.
BoundsF unite(const BoundsF& a, const BoundsF& b);

// Whether anything inside the box can change a pixel of the area.
inline bool reach_meets(const BoundsF& reach, const DeviceWindow& area) {
  return reaches(reach, 0, area);
}

// A box of scene points, with the size of the largest coordinate the geometry was computed from
// (which bounds the rounding of its 32-bit conversions).
struct PointBox {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  double magnitude = 0;
  bool finite = true;

  void add(double x, double y);
  bool empty() const { return !(left <= right); }
};

// The device reach of the points in `box` under `m` for drawing that spreads `spread` device
// pixels beyond them (half a stroke, say), grown by the margin and the rounding slack.
BoundsF reach_of(const PointBox& box, double spread, const cairo_matrix_t& m);

// What a path node's fill and stroke can touch under `m` (nothing when it has neither).
BoundsF path_reach(const PathNode& node, const cairo_matrix_t& m);

}  // namespace tarnwick::raster
