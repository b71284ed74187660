#pragma once
// Scene geometry converted into what the rasteriser (cairo) draws: paths with 32-bit float
// points, solid paints and stroke styles. Conversion never fails; what cannot be drawn comes
// back as no path, and the caller skips it.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "core/path_replay.h"
#include "core/scene.h"
#include "core/stroke_reach.h"

namespace tarnwick::raster {

struct BoundsF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Contours as cairo path data (moves, lines, cubics, closes), every coordinate given a 32-bit
// float value (the control points of a raised quadratic excepted). Never empty: the builder
// refuses the paths no back end draws (core/drawable.h).
struct RasterPath {
  std::vector<cairo_path_data_t> data;
  BoundsF bounds;  // of every point, control points included

  // Calls visit(x, y) for every point, control points included.
  template <class Visit>
  void for_each_point(Visit&& visit) const {
    for (std::size_t i = 0; i < data.size(); i += data[i].header.length) {
      for (int k = 1; k < data[i].header.length; ++k)
        visit(data[i + k].point.x, data[i + k].point.y);
    }
  }
};

// Builds a RasterPath verb by verb, by the clean-up rules of core/path_replay.h. Quadratic
// segments are raised to the equal cubic, whose control points cairo takes in 64 bits. A float
// narrowed from a 64-bit value must come from to_f32: the widening here would let an optimiser
// fold a plain conversion away.
class RasterPathBuilder : public PathNormalizer<RasterPathBuilder> {
 public:
  // Room for `entries` items of path data (a move or line takes two, a curve four).
  void reserve(std::size_t entries) { data_.reserve(entries); }
  // None when the path holds fewer than two points or its bounds are not finite.
  std::optional<RasterPath> finish();

 private:
  friend class PathNormalizer<RasterPathBuilder>;
  void append_move(PointF at) {
    push_header(CAIRO_PATH_MOVE_TO, 2);
    push_point(at.x, at.y);
  }
  void replace_move(PointF at) {
    data_.back().point.x = at.x;
    data_.back().point.y = at.y;
  }
  void append_line(PointF end) {
    push_header(CAIRO_PATH_LINE_TO, 2);
    push_point(end.x, end.y);
  }
  void append_cubic(Point c1, Point c2, PointF end) {
    push_header(CAIRO_PATH_CURVE_TO, 4);
    push_point(c1.x, c1.y);
    push_point(c2.x, c2.y);
    push_point(end.x, end.y);
  }
  void append_close() { push_header(CAIRO_PATH_CLOSE_PATH, 1); }
  void push_header(cairo_path_data_type_t type, int length) {
    cairo_path_data_t header;
    header.header.type = type;
    header.header.length = length;
    data_.push_back(header);
  }
  void push_point(double x, double y) {
    cairo_path_data_t point;
    point.point.x = x;
    point.point.y = y;
    data_.push_back(point);
  }

  std::vector<cairo_path_data_t> data_;
};

std::optional<RasterPath> raster_path_from_elements(const Path& elements);

// A cairo matrix as an affine transform: [xx yx xy yy x0 y0] is [a b c d e f].
inline Affine affine_of(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

// A solid colour: each byte of the straight-alpha colour divided by 255.
struct Paint {
  float r = 0, g = 0, b = 0, a = 0;
};
Paint paint_from(Rgba8 color);

struct RasterStroke {
  float width = 1;
  float miter_limit = 4;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::vector<double> dash;  // empty: solid; else on/off lengths starting at offset 0
};

// The dash array is kept only when the shared rule draws it (core/stroke_dash.h); any other
// array gives a solid stroke.
RasterStroke raster_stroke_from_spec(const StrokeSpec& spec);

// How far the painted stroke can reach from the path, in user units (core/stroke_reach.h).
inline double stroke_reach(const RasterStroke& stroke) {
  return tarnwick::stroke_reach(stroke.width, stroke.join, stroke.cap, stroke.miter_limit);
}

}  // namespace tarnwick::raster
