#include "raster/stamp_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace tarnwick::raster {

namespace {

// cairo's normalisation of a direction: exact along the axes.
void normalize(double& x, double& y) {
  if (x == 0) {
    y = y > 0 ? 1 : -1;
  } else if (y == 0) {
    x = x > 0 ? 1 : -1;
  } else {
    const double norm = std::sqrt(x * x + y * y);
    x /= norm;
    y /= norm;
  }
}

int opposite(int angle) { return (angle + HalfPlaneMasks::kAngles / 2) % HalfPlaneMasks::kAngles; }

int cross_sign(double dx1, double dy1, double dx2, double dy2) {
  const double c = dx1 * dy2 - dx2 * dy1;
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

}  // namespace

StampShapes::StampShapes(const StampStyle& style, const StrokePen& pen, double reach)
    : style_(style),
      pen_(pen),
      reach_(reach),
      determinant_(style.matrix.xx * style.matrix.yy - style.matrix.yx * style.matrix.xy),
      cap_reach_(style.cap == LineCap::Butt
                     ? 0
                     : circle_major_axis(style.matrix, style.half_width) *
                           (style.cap == LineCap::Square ? std::numbers::sqrt2 : 1)),
      pen_edges_(static_cast<std::size_t>(pen.size())) {}

const StampShapes::Face& StampShapes::face_of(float dx, float dy) {
  // Consecutive stamps ask for the same face twice: as the join's outgoing face, then as their own.
  if (cached_ && dx == cached_dx_ && dy == cached_dy_) return cached_face_;
  cached_ = true;
  cached_dx_ = dx;
  cached_dy_ = dy;
  Face& face = cached_face_;
  face.dx = dx;
  face.dy = dy;
  const cairo_matrix_t& inverse = style_.inverse;
  double ux = inverse.xx * dx + inverse.xy * dy, uy = inverse.yx * dx + inverse.yy * dy;
  normalize(ux, uy);
  face.user_x = ux;
  face.user_y = uy;
  // A quarter turn in user space, the way that stays counter-clockwise in device space.
  const cairo_matrix_t& m = style_.matrix;
  const double user_nx = determinant_ >= 0 ? -uy : uy, user_ny = determinant_ >= 0 ? ux : -ux;
  const double nx = m.xx * user_nx + m.xy * user_ny, ny = m.yx * user_nx + m.yy * user_ny;
  face.fx = on_fixed_grid(nx * style_.half_width);
  face.fy = on_fixed_grid(ny * style_.half_width);
  // The face's line runs along (nx, ny); its normal points along the stroke.
  double ex = ny, ey = -nx;
  if (ex * dx + ey * dy < 0) {
    ex = -ex;
    ey = -ey;
  }
  const double norm = std::sqrt(ex * ex + ey * ey);
  face.ex = ex / norm;
  face.ey = ey / norm;
  face.angle = HalfPlaneMasks::angle_of(static_cast<float>(face.ex), static_cast<float>(face.ey));
  return face;
}

void StampShapes::cover(MaskRows& rows, const StrokeStamp& stamp) {
  if (rows.all_full()) return;
  rows_top_ = static_cast<double>(rows.device_top());
  rows_bottom_ = rows_top_ + rows.rows();
  rows_left_ = static_cast<double>(rows.device_left());
  rows_right_ = rows_left_ + rows.width();
  const double grow = reach_ + 2;
  const CutBox area{static_cast<double>(rows.device_left()) - grow,
                    static_cast<double>(rows.device_top()) - grow,
                    static_cast<double>(rows.device_left()) + rows.width() + grow,
                    static_cast<double>(rows.device_top()) + rows.rows() + grow};
  const double dx = stamp.bx - stamp.ax, dy = stamp.by - stamp.ay;
  if (dx == 0 && dy == 0) {
    if (stamp.ax < area.left || stamp.ax > area.right || stamp.ay < area.top ||
        stamp.ay > area.bottom) {
      return;
    }
    const Face face = face_of(stamp.ux, stamp.uy);
    cover_piece(rows, stamp.ax, stamp.ay, stamp.bx, stamp.by, face, stamp.start, stamp.end,
                stamp.jx, stamp.jy);
    return;
  }
  double t0 = 0, t1 = 1;
  const bool inside = std::min(stamp.ax, stamp.bx) >= area.left &&
                      std::max(stamp.ax, stamp.bx) <= area.right &&
                      std::min(stamp.ay, stamp.by) >= area.top &&
                      std::max(stamp.ay, stamp.by) <= area.bottom;
  if (!inside && !clip_segment({stamp.ax, stamp.ay}, {stamp.bx, stamp.by}, area, t0, t1)) return;
  // The face as cairo makes it; the band's sides along the segment as it lies.
  Face face = face_of(stamp.ux, stamp.uy);
  const double norm = std::sqrt(dx * dx + dy * dy);
  face.dx = dx / norm;
  face.dy = dy / norm;
  if (!stamp.dashed) {
    // Pieces of a long segment are cut where they leave the rows' reach: those ends are never
    // seen.
    const double px = t0 > 0 ? stamp.ax + t0 * dx : stamp.ax;
    const double py = t0 > 0 ? stamp.ay + t0 * dy : stamp.ay;
    const double qx = t1 < 1 ? stamp.ax + t1 * dx : stamp.bx;
    const double qy = t1 < 1 ? stamp.ay + t1 * dy : stamp.by;
    cover_piece(rows, px, py, qx, qy, face, t0 > 0 ? StrokeEnd::Flat : stamp.start,
                t1 < 1 ? StrokeEnd::Flat : stamp.end, stamp.jx, stamp.jy);
    return;
  }
  // A dash reaches across the whole width of the stroke but along it only as far as its caps:
  // the dashes that matter lie where the rows project onto the segment, widened by a cap's
  // reach. The join at the segment's end reaches further and is looked at on its own.
  const double squared = dx * dx + dy * dy;
  double along_low = INFINITY, along_high = -INFINITY;
  for (const double x : {rows_left_, rows_right_}) {
    for (const double y : {rows_top_, rows_bottom_}) {
      const double t = ((x - stamp.ax) * dx + (y - stamp.ay) * dy) / squared;
      along_low = std::min(along_low, t);
      along_high = std::max(along_high, t);
    }
  }
  const double slack = (cap_reach_ + 2) / norm;
  const double length = user_length(style_, dx, dy);
  const double low = std::max(t0, along_low - slack) * length;
  const double high = std::min(t1, along_high + slack) * length;
  const StrokeEnd cap = style_.cap_end();
  // A point along the segment as cairo places the ends of dashes: on the grid.
  const auto along = [&](double u, double& x, double& y) {
    if (u <= 0) {
      x = stamp.ax;
      y = stamp.ay;
    } else if (u >= length) {
      x = stamp.bx;
      y = stamp.by;
    } else {
      x = stamp.ax + on_fixed_grid(dx * (u / length));
      y = stamp.ay + on_fixed_grid(dy * (u / length));
    }
  };
  const auto dash = [&](double from, double to, bool on, double low, double high) {
    if (!on) return true;
    StrokeEnd start = from == 0 ? stamp.start : cap;
    StrokeEnd end = to == length ? stamp.end : cap;
    if (from < low) {
      from = low;
      start = StrokeEnd::Flat;
    }
    if (to > high) {
      to = high;
      end = StrokeEnd::Flat;
    }
    if (from > to) return true;
    double px, py, qx, qy;
    along(from, px, py);
    along(to, qx, qy);
    cover_piece(rows, px, py, qx, qy, face, start, end, stamp.jx, stamp.jy);
    // Once every sample of the rows is inside, no further dash can add one.
    return !rows.all_full();
  };
  if (style_.caps_bridge_gaps) {
    // The dashes of the segment make one band, from the first's start to the last's end. Where
    // a dash runs on through a corner, the leading cap of the next dash to start and the
    // trailing cap of the last to end still reach past it.
    const DashPhase phase = stamp.phase();
    const double first = phase.on ? 0 : phase.remain;
    double last = length;
    DashWalk(style_, phase).walk(
        length,
        [&](double from, double, bool on) {
          last = on ? length : from;
          return true;
        },
        length);
    if (first > last) return;
    dash(first, last, true, t0 * length, t1 * length);
    const double reach = style_.half_width;
    if (first == 0) {
      std::optional<double> start;
      DashWalk(style_, phase).walk(
          length,
          [&](double from, double, bool on) {
            if (on && from > 0) start = from;
            return !start;
          },
          0, std::min(length, reach));
      if (start && *start < reach) {
        double x, y;
        along(*start, x, y);
        cover_piece(rows, x, y, x, y, face, cap, StrokeEnd::Flat, stamp.jx, stamp.jy);
      }
    }
    if (last == length) {
      std::optional<double> end;
      DashWalk(style_, phase).walk(
          length,
          [&](double, double to, bool on) {
            if (on && to < length) end = to;
            return true;
          },
          std::max(0.0, length - reach), length);
      if (end && *end > length - reach) {
        double x, y;
        along(*end, x, y);
        cover_piece(rows, x, y, x, y, face, StrokeEnd::Flat, cap, stamp.jx, stamp.jy);
      }
    }
    return;
  }
  if (low <= high) {
    DashWalk(style_, stamp.phase())
        .walk(
            length, [&](double from, double to, bool on) { return dash(from, to, on, low, high); },
            low, high);
  }
  if ((low > high || high < length) && t1 == 1 &&
      (stamp.end == StrokeEnd::Join || stamp.end == StrokeEnd::ClosingJoin)) {
    // The last dash, for the join it makes at b.
    DashWalk(style_, stamp.phase())
        .walk(
            length,
            [&](double from, double to, bool on) {
              return to < length || dash(from, to, on, std::max(from, std::min(high, length)),
                                         length);
            },
            length);
  }
}

void StampShapes::cover_piece(MaskRows& rows, double px, double py, double qx, double qy,
                              const Face& face, StrokeEnd start, StrokeEnd end, float jx,
                              float jy) {
  add_band(rows, px, py, qx, qy, face, start, end);
  // A cap or a join lies within the stroke's reach of its point: most of a long line's lie
  // outside the rows being drawn.
  const auto near = [&](double x, double y) {
    return y + reach_ + 1 >= rows_top_ && y - reach_ - 1 <= rows_bottom_ &&
           x + reach_ + 1 >= rows_left_ && x - reach_ - 1 <= rows_right_;
  };
  if (start == StrokeEnd::Round && near(px, py)) add_round_cap(rows, px, py, face, true);
  if (!near(qx, qy)) return;
  if (end == StrokeEnd::Round) {
    add_round_cap(rows, qx, qy, face, false);
  } else if (end == StrokeEnd::Join || end == StrokeEnd::ClosingJoin) {
    const Face out = face_of(jx, jy);
    add_join(rows, qx, qy, face, out, end == StrokeEnd::ClosingJoin);
  }
}

void StampShapes::add_band(MaskRows& rows, double px, double py, double qx, double qy,
                           const Face& face, StrokeEnd start, StrokeEnd end) {
  // A square cap lengthens the band by half the width, along the user-space direction.
  double sx = 0, sy = 0;
  if (start == StrokeEnd::Square || end == StrokeEnd::Square) {
    sx = face.user_x * style_.half_width;
    sy = face.user_y * style_.half_width;
    cairo_matrix_transform_distance(&style_.matrix, &sx, &sy);
    sx = on_fixed_grid(sx);
    sy = on_fixed_grid(sy);
  }
  if (start == StrokeEnd::Square) {
    px -= sx;
    py -= sy;
  }
  if (end == StrokeEnd::Square) {
    qx += sx;
    qy += sy;
  }
  if (px == qx && py == qy) return;
  const double nx = -face.dy, ny = face.dx;
  const double half = std::fabs(nx * face.fx + ny * face.fy);
  shape_.clear();
  shape_.slabs.push_back(Slab::between(
      nx, ny, px + half * nx, py + half * ny, px - half * nx, py - half * ny,
      HalfPlaneMasks::angle_of(static_cast<float>(nx), static_cast<float>(ny))));
  shape_.slabs.push_back(Slab::between(face.ex, face.ey, qx, qy, px, py, face.angle));
  shape_.include(px + face.fx, py + face.fy);
  shape_.include(px - face.fx, py - face.fy);
  shape_.include(qx + face.fx, qy + face.fy);
  shape_.include(qx - face.fx, qy - face.fy);
  coverage_.cover(rows, shape_);
}

void StampShapes::add_round_cap(MaskRows& rows, double cx, double cy, const Face& face,
                                bool leading) {
  // A leading cap is drawn on the face turned round: its direction and its two points swapped.
  const double sign = leading ? -1 : 1;
  const Slope in{sign * face.dx, sign * face.dy}, out{-in.dx, -in.dy};
  const double ccw_x = cx + sign * face.fx, ccw_y = cy + sign * face.fy;
  const double cw_x = cx - sign * face.fx, cw_y = cy - sign * face.fy;
  // The solid stroker runs from the counter-clockwise point round to the clockwise one, the
  // dashed stroker the other way round, each with its own search of the pen.
  const bool dashed = style_.dashed();
  const StrokePen::Fan fan =
      dashed ? pen_.clockwise_fan(in, out) : pen_.counter_clockwise_fan(in, out);
  outline_.clear();
  outline_.push_back({dashed ? cw_x : ccw_x, dashed ? cw_y : ccw_y});
  add_fan(cx, cy, fan);
  outline_.push_back({dashed ? ccw_x : cw_x, dashed ? ccw_y : cw_y});
  shape_.clear();
  // Beyond the face: what the band leaves out there.
  Slab beyond = Slab::half_plane(sign * face.ex, sign * face.ey, cx, cy,
                                 leading ? opposite(face.angle) : face.angle)
                     .complement();
  beyond.top = std::min(ccw_y, cw_y);
  beyond.bottom = std::max(ccw_y, cw_y);
  shape_.slabs.push_back(beyond);
  outward_x_ = sign * face.ex;
  outward_y_ = sign * face.ey;
  add_outline(cx, cy);
  coverage_.cover(rows, shape_);
}

void StampShapes::add_join(MaskRows& rows, double cx, double cy, const Face& in, const Face& out,
                           bool closing) {
  if (in.fx == out.fx && in.fy == out.fy) return;
  const Slope in_slope{in.dx, in.dy}, out_slope{out.dx, out.dy};
  const bool dashed = style_.dashed();
  bool clockwise;
  int side;  // +1: the join is drawn on the counter-clockwise side of the stroke
  if (dashed) {
    clockwise = compare_slopes({-out.fx, -out.fy}, {-in.fx, -in.fy}) < 0;
    side = clockwise ? 1 : -1;
  } else {
    const int order = compare_slopes(in_slope, out_slope);
    if (order == 0) return;
    clockwise = order < 0;
    side = clockwise ? -1 : 1;
  }
  const double in_x = cx + side * in.fx, in_y = cy + side * in.fy;
  const double out_x = cx + side * out.fx, out_y = cy + side * out.fy;
  outline_.clear();
  outline_.push_back({in_x, in_y});
  LineJoin join = style_.join;
  // The solid stroker closes a contour with a miter, not a fan, where it barely turns.
  if (closing && join == LineJoin::Round) {
    const double hw = style_.half_width;
    const double cusp = 2 * (1 - kCairoTolerance / hw) * (1 - kCairoTolerance / hw) - 1;
    if (!(in.dx * out.dx + in.dy * out.dy < cusp)) join = LineJoin::Miter;
  }
  if (join == LineJoin::Round) {
    // The dashed stroker's clockwise join takes the counter-clockwise search, and the other way
    // round: each picks the pen's vertices on the side the join is drawn.
    const bool clockwise_search = dashed ? !clockwise : clockwise;
    const StrokePen::Fan fan = clockwise_search ? pen_.clockwise_fan(in_slope, out_slope)
                                                : pen_.counter_clockwise_fan(in_slope, out_slope);
    add_fan(cx, cy, fan);
  } else if (join == LineJoin::Miter) {
    const double dot = dashed ? in.user_x * out.user_x + in.user_y * out.user_y
                              : in.dx * out.dx + in.dy * out.dy;
    if (miter_within_limit(dot, style_.miter_limit)) {
      // The outer corner: where the two outer edges meet, as cairo computes it.
      double dx1 = in.dx, dy1 = in.dy, dx2 = out.dx, dy2 = out.dy;
      if (dashed) {
        dx1 = in.user_x;
        dy1 = in.user_y;
        dx2 = out.user_x;
        dy2 = out.user_y;
        cairo_matrix_transform_distance(&style_.matrix, &dx1, &dy1);
        cairo_matrix_transform_distance(&style_.matrix, &dx2, &dy2);
      }
      const double denominator = dx1 * dy2 - dx2 * dy1;
      if (denominator != 0) {
        const double my = ((out_x - in_x) * dy1 * dy2 - out_y * dx2 * dy1 + in_y * dx1 * dy2) /
                          denominator;
        const double mx = std::fabs(dy1) >= std::fabs(dy2) ? (my - in_y) * dx1 / dy1 + in_x
                                                           : (my - out_y) * dx2 / dy2 + out_x;
        // Nearly parallel edges can put the corner anywhere: cairo keeps it only between the
        // two faces.
        if (cross_sign(in_x - cx, in_y - cy, mx - cx, my - cy) !=
            cross_sign(out_x - cx, out_y - cy, mx - cx, my - cy)) {
          outline_.push_back({on_fixed_grid(mx), on_fixed_grid(my)});
        }
      }
    }
  }
  outline_.push_back({out_x, out_y});
  shape_.clear();
  // Beyond the incoming band's end and before the outgoing band's start.
  Slab beyond_in = Slab::half_plane(in.ex, in.ey, cx, cy, in.angle).complement();
  beyond_in.top = std::min(cy, in_y);
  beyond_in.bottom = std::max(cy, in_y);
  Slab before_out =
      Slab::half_plane(-out.ex, -out.ey, cx, cy, opposite(out.angle)).complement();
  before_out.top = std::min(cy, out_y);
  before_out.bottom = std::max(cy, out_y);
  shape_.slabs.push_back(beyond_in);
  shape_.slabs.push_back(before_out);
  shape_.include(cx, cy);
  outward_x_ = in.ex - out.ex;
  outward_y_ = in.ey - out.ey;
  add_outline(cx, cy);
  coverage_.cover(rows, shape_);
}

void StampShapes::add_fan(double cx, double cy, const StrokePen::Fan& fan) {
  const int n = pen_.size();
  for (int i = fan.first; i != fan.stop; i = (i + fan.step + n) % n) {
    outline_.push_back({cx + pen_.x(i), cy + pen_.y(i), i});
  }
}

const StampShapes::PenEdge& StampShapes::pen_edge(int i) {
  PenEdge& edge = pen_edges_[static_cast<std::size_t>(i)];
  if (edge.known) return edge;
  edge.known = true;
  const int next = (i + 1) % pen_.size();
  const double ax = pen_.x(i), ay = pen_.y(i);
  edge.degenerate = ax == pen_.x(next) && ay == pen_.y(next);
  if (edge.degenerate) return edge;
  const auto [nx, ny] = outward_normal(ax, ay, pen_.x(next), pen_.y(next), 0, 0);
  edge.nx = nx;
  edge.ny = ny;
  edge.offset = nx * ax + ny * ay;
  edge.angle = HalfPlaneMasks::angle_of(static_cast<float>(nx), static_cast<float>(ny));
  return edge;
}

std::pair<double, double> StampShapes::outward_normal(double ax, double ay, double bx, double by,
                                                      double cx, double cy) const {
  double nx = by - ay, ny = ax - bx;
  double squared = nx * nx + ny * ny;
  if (!(squared > 1e-200 && squared < 1e200)) {
    // A chord of a pen far too wide or too narrow for its square to be a double.
    const double larger = std::max(std::fabs(nx), std::fabs(ny));
    nx /= larger;
    ny /= larger;
    squared = nx * nx + ny * ny;
  }
  const double inverse = 1 / std::sqrt(squared);
  nx *= inverse;
  ny *= inverse;
  const double towards_centre = nx * (cx - ax) + ny * (cy - ay);
  const bool through_centre = std::fabs(towards_centre) <= 1e-9;
  if (through_centre ? nx * outward_x_ + ny * outward_y_ < 0 : towards_centre > 0) {
    nx = -nx;
    ny = -ny;
  }
  return {nx, ny};
}

void StampShapes::add_outline(double cx, double cy) {
  const int n = pen_.size();
  for (std::size_t i = 0; i < outline_.size(); ++i) {
    const OutlinePoint& a = outline_[i];
    shape_.include(a.x, a.y);
    if (i + 1 == outline_.size()) break;
    const OutlinePoint& b = outline_[i + 1];
    if (a.x == b.x && a.y == b.y) continue;
    // An edge outside the rows being drawn cuts no sample of theirs (a wide pen's fan has many).
    if (std::max(a.y, b.y) < rows_top_ || std::min(a.y, b.y) > rows_bottom_) continue;
    Slab chord;
    // Between two neighbouring vertices of the pen the chord is one of its edges, the same at
    // every join.
    const int edge = a.pen_vertex < 0 || b.pen_vertex < 0 ? -1
                     : (a.pen_vertex + 1) % n == b.pen_vertex ? a.pen_vertex
                     : (b.pen_vertex + 1) % n == a.pen_vertex ? b.pen_vertex
                                                              : -1;
    const PenEdge* known = edge >= 0 ? &pen_edge(edge) : nullptr;
    if (known && !known->degenerate) {
      chord.nx = known->nx;
      chord.ny = known->ny;
      chord.high = known->offset + known->nx * cx + known->ny * cy;
      chord.angle = known->angle;
    } else {
      const auto [nx, ny] = outward_normal(a.x, a.y, b.x, b.y, cx, cy);
      chord = Slab::half_plane(nx, ny, a.x, a.y);
    }
    chord.top = std::min(a.y, b.y);
    chord.bottom = std::max(a.y, b.y);
    shape_.slabs.push_back(chord);
  }
}

}  // namespace tarnwick::raster
