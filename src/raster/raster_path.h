#pragma once
// Scene geometry converted into what the rasteriser (cairo) draws: paths with 32-bit float
// points, solid paints and stroke styles. Conversion never fails; what cannot be drawn comes
// back as no path, and the caller skips it.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "core/scene.h"

namespace tarnwick::raster {

struct BoundsF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Contours as cairo path data (moves, lines, cubics, closes), every coordinate a 32-bit float
// value. Quadratic segments are raised to the equal cubic. Never empty: the builder refuses
// paths with fewer than two points or with bounds that are not finite.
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

// Builds a RasterPath verb by verb. A move directly after a move replaces it; a segment without
// an open contour opens one at the current point (the last move's point after a close, the
// origin at the start); a close directly after a close is dropped.
class RasterPathBuilder {
 public:
  // Room for `entries` items of path data (a move or line takes two, a curve four).
  void reserve(std::size_t entries) { data_.reserve(entries); }
  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();
  // None when the path holds fewer than two points or its bounds are not finite.
  std::optional<RasterPath> finish();

 private:
  enum class Last : std::uint8_t { Nothing, Move, Segment, Close };
  void open_contour_if_needed();
  void push_header(cairo_path_data_type_t type, int length);
  void push_point(double x, double y);

  std::vector<cairo_path_data_t> data_;
  Last last_ = Last::Nothing;
  bool move_required_ = true;
  float move_x_ = 0, move_y_ = 0;        // start of the current contour
  float current_x_ = 0, current_y_ = 0;  // end of the last verb
  std::size_t points_ = 0;               // points as given, quadratic control points counted once
};

std::optional<RasterPath> raster_path_from_elements(const Path& elements);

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

// How far the painted stroke can reach from the path, in stroke widths: half a width, or the
// miter tip (miter limit × half a width) with miter joins, or the corner of a square cap.
double stroke_reach_factor(const RasterStroke& stroke);

}  // namespace tarnwick::raster
