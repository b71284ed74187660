#pragma once
// The convex shapes a stamp (raster/stroke_stamps.h) is the union of, as cairo's strokers build
// them: for each dash, or for the whole segment when it is not dashed, the band it sweeps (a
// parallelogram between its two faces, lengthened by square caps), a round cap's half of the pen
// polygon, and at a corner the join on the outer side of the turn: the pen's fan, the miter's
// point or the bevel's triangle. Each is covered by 64 samples per pixel
// (raster/convex_coverage.h), a block of rows at a time, and only within reach of those rows.

#include <cairo.h>

#include <utility>
#include <vector>

#include "raster/cairo_stroke_rules.h"
#include "raster/convex_coverage.h"
#include "raster/stroke_stamps.h"

namespace tarnwick::raster {

class StampShapes {
 public:
  // `reach`: how far the stroke can paint from its path, in device pixels.
  StampShapes(const StampStyle& style, const StrokePen& pen, double reach);

  // Adds the samples the stamp covers within the rows to their masks.
  void cover(MaskRows& rows, const StrokeStamp& stamp);

 private:
  // A stamp's end across the stroke, as cairo computes it from the direction it faces: the offset
  // from the centre line to its counter-clockwise point (on the fixed-point grid; the clockwise
  // point lies opposite), the unit normal of the face's line pointing along the stroke, and the
  // direction in device and user space.
  struct Face {
    double fx = 0, fy = 0;
    double ex = 1, ey = 0;
    double dx = 1, dy = 0;
    double user_x = 1, user_y = 0;
    int angle = 0;  // HalfPlaneMasks' direction for (ex, ey)
  };
  const Face& face_of(float dx, float dy);

  // One piece from p to q along the face's direction, with its two ends.
  void cover_piece(MaskRows& rows, double px, double py, double qx, double qy, const Face& face,
                   StrokeEnd start, StrokeEnd end, float jx, float jy);
  void add_band(MaskRows& rows, double px, double py, double qx, double qy, const Face& face,
                StrokeEnd start, StrokeEnd end);
  // A round cap at (cx, cy) facing outward along the face (reversed for a leading cap).
  void add_round_cap(MaskRows& rows, double cx, double cy, const Face& face, bool leading);
  void add_join(MaskRows& rows, double cx, double cy, const Face& in, const Face& out,
                bool closing);

  // Adds the vertices of a fan of the pen centred at (cx, cy) to the outline.
  void add_fan(double cx, double cy, const StrokePen::Fan& fan);
  // Adds the chords of the outline from its first point to its last, each keeping the side the
  // centre (cx, cy) lies on, and takes the points into the shape's box.
  void add_outline(double cx, double cy);
  // The unit normal of the chord from a to b pointing away from the centre c. A chord through the
  // centre (a shape of no area) points along `outward_`, where the shape would open.
  std::pair<double, double> outward_normal(double ax, double ay, double bx, double by, double cx,
                                           double cy) const;

  // An edge of the pen, from vertex i to the next, with the centre at the origin.
  struct PenEdge {
    double nx = 0, ny = 0, offset = 0;
    int angle = 0;
    bool known = false, degenerate = false;
  };
  const PenEdge& pen_edge(int i);

  struct OutlinePoint {
    double x = 0, y = 0;
    int pen_vertex = -1;  // which vertex of the pen, if one
  };

  const StampStyle& style_;
  const StrokePen& pen_;
  double reach_;
  double determinant_;
  double cap_reach_;  // how far a cap reaches beyond a dash's end, in device pixels
  ConvexShape shape_;
  ConvexCoverage coverage_;
  std::vector<OutlinePoint> outline_;
  std::vector<PenEdge> pen_edges_;
  double outward_x_ = 0, outward_y_ = 0;
  // The device pixels being drawn: rows [top, bottom), columns [left, right).
  double rows_top_ = 0, rows_bottom_ = 0, rows_left_ = 0, rows_right_ = 0;
  bool cached_ = false;
  float cached_dx_ = 0, cached_dy_ = 0;
  Face cached_face_;
};

}  // namespace tarnwick::raster
