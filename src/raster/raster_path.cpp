#include "raster/raster_path.h"

#include <algorithm>
#include <cmath>

#include "core/stroke_dash.h"

namespace tarnwick::raster {

void RasterPathBuilder::push_header(cairo_path_data_type_t type, int length) {
  cairo_path_data_t header;
  header.header.type = type;
  header.header.length = length;
  data_.push_back(header);
}

void RasterPathBuilder::push_point(double x, double y) {
  cairo_path_data_t point;
  point.point.x = x;
  point.point.y = y;
  data_.push_back(point);
}

void RasterPathBuilder::move_to(float x, float y) {
  if (last_ == Last::Move) {
    data_.back().point.x = x;
    data_.back().point.y = y;
  } else {
    push_header(CAIRO_PATH_MOVE_TO, 2);
    push_point(x, y);
    ++points_;
  }
  last_ = Last::Move;
  move_required_ = false;
  move_x_ = current_x_ = x;
  move_y_ = current_y_ = y;
}

void RasterPathBuilder::open_contour_if_needed() {
  if (move_required_) move_to(move_x_, move_y_);
}

void RasterPathBuilder::line_to(float x, float y) {
  open_contour_if_needed();
  push_header(CAIRO_PATH_LINE_TO, 2);
  push_point(x, y);
  ++points_;
  last_ = Last::Segment;
  current_x_ = x;
  current_y_ = y;
}

void RasterPathBuilder::quad_to(float cx, float cy, float x, float y) {
  open_contour_if_needed();
  // The cubic with control points two thirds of the way to the quadratic's control point is the
  // same curve.
  const double x0 = current_x_, y0 = current_y_;
  push_header(CAIRO_PATH_CURVE_TO, 4);
  push_point(x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0));
  push_point(x + 2.0 / 3.0 * (cx - double{x}), y + 2.0 / 3.0 * (cy - double{y}));
  push_point(x, y);
  points_ += 2;
  last_ = Last::Segment;
  current_x_ = x;
  current_y_ = y;
}

void RasterPathBuilder::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  open_contour_if_needed();
  push_header(CAIRO_PATH_CURVE_TO, 4);
  push_point(c1x, c1y);
  push_point(c2x, c2y);
  push_point(x, y);
  points_ += 3;
  last_ = Last::Segment;
  current_x_ = x;
  current_y_ = y;
}

void RasterPathBuilder::close() {
  if (last_ != Last::Nothing && last_ != Last::Close) {
    push_header(CAIRO_PATH_CLOSE_PATH, 1);
    last_ = Last::Close;
  }
  move_required_ = true;
  current_x_ = move_x_;
  current_y_ = move_y_;
}

std::optional<RasterPath> RasterPathBuilder::finish() {
  if (points_ < 2) return std::nullopt;
  RasterPath path{std::move(data_), {}};
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  bool finite = true;
  path.for_each_point([&](double x, double y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    finite = finite && std::isfinite(fx) && std::isfinite(fy);
    left = std::min(left, fx);
    right = std::max(right, fx);
    top = std::min(top, fy);
    bottom = std::max(bottom, fy);
  });
  // The extent must be finite too: points near ±FLT_MAX on both sides give an infinite width.
  if (!finite || !std::isfinite(right - left) || !std::isfinite(bottom - top)) return std::nullopt;
  path.bounds = {left, top, right, bottom};
  return path;
}

std::optional<RasterPath> raster_path_from_elements(const Path& elements) {
  RasterPathBuilder builder;
  // Polylines, the longest paths, take two entries per element.
  builder.reserve(elements.size() * 2 + 4);
  const auto f = [](double v) { return static_cast<float>(v); };
  for (const PathElement& element : elements) {
    const auto& p = element.points;
    switch (element.verb) {
      case PathVerb::MoveTo: builder.move_to(f(p[0].x), f(p[0].y)); break;
      case PathVerb::LineTo: builder.line_to(f(p[0].x), f(p[0].y)); break;
      case PathVerb::QuadTo: builder.quad_to(f(p[0].x), f(p[0].y), f(p[1].x), f(p[1].y)); break;
      case PathVerb::CurveTo:
        builder.cubic_to(f(p[0].x), f(p[0].y), f(p[1].x), f(p[1].y), f(p[2].x), f(p[2].y));
        break;
      case PathVerb::Close: builder.close(); break;
    }
  }
  return builder.finish();
}

Paint paint_from(Rgba8 color) {
  return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

RasterStroke raster_stroke_from_spec(const StrokeSpec& spec) {
  RasterStroke stroke;
  stroke.width = static_cast<float>(spec.width);
  stroke.cap = spec.cap;
  stroke.join = spec.join;
  if (spec.dash && dash_is_drawn(*spec.dash)) {
    stroke.dash.assign(spec.dash->begin(), spec.dash->end());
  }
  return stroke;
}

double stroke_reach_factor(const RasterStroke& stroke) {
  double factor = 0.5;
  if (stroke.join == LineJoin::Miter) factor = std::max(factor, 0.5 * stroke.miter_limit);
  if (stroke.cap == LineCap::Square) factor = std::max(factor, 0.5 * std::sqrt(2.0));
  return factor;
}

}  // namespace tarnwick::raster
