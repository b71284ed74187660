#include "raster/stroke_stamps.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "common/huge_pages.h"
#include "core/drawable.h"
#include "core/path_replay.h"

namespace tarnwick::raster {

namespace {

// Round caps of dashes whose notches between them are shallower than this, in device pixels, make
// one band: a pixel at the band's side loses at most a sixty-fourth of its coverage, less than
// cairo's own pen departs from the circle.
constexpr double kCapNotchTolerance = 1.0 / 64;

// Points this far out (device pixels) are cut to the window before they are stamped: nearer
// ones keep 1/256 of a pixel and the distances samples are tested at in a double.
constexpr double kFarCoordinate = 0x1p40;

struct DevicePoint {
  double x = 0, y = 0;
  bool operator==(const DevicePoint&) const = default;
};

bool far_out(DevicePoint p) {
  return !(std::fabs(p.x) < kFarCoordinate && std::fabs(p.y) < kFarCoordinate);
}

// Takes a path's contours point by point, in device pixels, and writes their stamps as cairo's
// strokers would draw them: one stamp per segment, the caps and joins marked on the stamps'
// ends. A face (cairo's word for a stamp's end across the stroke) is the end of a kept stamp,
// or of one left out for lying far from the window.
class ContourStamper {
 public:
  ContourStamper(const StampStyle& style, const CutBox& window, std::vector<StrokeStamp>& out)
      : style_(style), window_(window), out_(out), walk_(style, {}) {}

  void move_to(DevicePoint at) {
    add_caps();
    first_point_ = current_ = at;
    first_face_ = current_face_ = {};
    has_first_face_ = has_current_face_ = initial_sub_path_ = false;
    if (style_.dashed()) walk_ = DashWalk(style_, start_phase());
  }
  void line_to(DevicePoint to) { style_.dashed() ? dashed_line_to(to) : solid_line_to(to); }
  void close() {
    line_to(first_point_);
    if (has_first_face_ && has_current_face_) {
      join(current_face_, first_face_, true);
    } else {
      add_caps();
    }
    initial_sub_path_ = has_first_face_ = has_current_face_ = false;
  }
  void finish() { add_caps(); }

 private:
  // The end of a stamp across the stroke: which stamp (none when it was left out), which end,
  // and the direction it faces along the stroke.
  struct Face {
    std::size_t stamp = kNone;
    bool at_start = false;
    float ux = 1, uy = 0;
  };
  static constexpr std::size_t kNone = SIZE_MAX;

  DashPhase start_phase() {
    // cairo's start of a pattern at an offset: the search stops at zero, so that a leading entry
    // of no length is kept.
    const std::vector<double>& dashes = style_.dash.dashes;
    double offset = style_.dash.offset;
    DashPhase phase;
    while (offset > 0.0 && offset >= dashes[phase.index]) {
      offset -= dashes[phase.index];
      phase.on = !phase.on;
      if (++phase.index == dashes.size()) phase.index = 0;
    }
    phase.remain = dashes[phase.index] - offset;
    starts_on_ = phase.on;
    return phase;
  }

  void solid_line_to(DevicePoint to) {
    initial_sub_path_ = true;
    if (to == current_) return;
    const Face start = push(current_, to, direction(current_, to), nullptr);
    if (has_current_face_) {
      join(current_face_, start, false);
    } else if (!has_first_face_) {
      first_face_ = start;
      has_first_face_ = true;
    }
    current_face_ = end_of(start);
    has_current_face_ = true;
    current_ = to;
  }

  void dashed_line_to(DevicePoint to) {
    initial_sub_path_ = starts_on_;
    if (to == current_) return;
    const DevicePoint from = current_;
    current_ = to;
    const DashPhase phase = walk_.phase();
    const double length = user_length(style_, to.x - from.x, to.y - from.y);
    bool last_on = false;
    walk_.walk(
        length,
        [&](double, double end, bool on) {
          last_on = end == length && on;
          return true;
        },
        length);
    // A stamp only where the pattern is on for some stretch of the segment.
    const bool any_on = phase.on || phase.remain < length;
    const auto towards = direction(from, to);
    Face start;
    std::tie(start.ux, start.uy) = towards;
    if (any_on) start = push(from, to, towards, &phase);
    if (phase.on) {
      if (has_current_face_) {
        join(current_face_, start, false);
        has_current_face_ = false;
      } else if (!has_first_face_ && starts_on_) {
        first_face_ = start;
        has_first_face_ = true;
      } else {
        cap(start);
      }
    } else if (has_current_face_) {
      cap(current_face_);
      has_current_face_ = false;
    }
    if (last_on) {
      current_face_ = end_of(start);
      has_current_face_ = true;
    } else if (walk_.phase().on) {
      // The pattern turns on exactly where the segment ends: cairo caps a face there facing
      // back along the segment, and joins it to what follows.
      const Face face = push(to, to, towards, nullptr);
      cap(face);
      current_face_ = end_of(face);
      has_current_face_ = true;
    }
  }

  // The unit direction from one point to another; (1, 0) between equal points.
  static std::pair<float, float> direction(DevicePoint from, DevicePoint to) {
    const double dx = to.x - from.x, dy = to.y - from.y, norm = std::sqrt(dx * dx + dy * dy);
    if (!(norm > 0)) return {1.0f, 0.0f};
    return {static_cast<float>(dx / norm), static_cast<float>(dy / norm)};
  }

  // A stamp from `from` to `to` facing along `towards`, and its start face. A segment reaching out
  // past kFarCoordinate is cut to the window, its cut ends left flat and its faces not kept; a
  // stamp whose segment misses the window (grown by the stroke's reach) is not kept either.
  Face push(DevicePoint from, DevicePoint to, std::pair<float, float> towards,
            const DashPhase* phase) {
    Face face;
    face.at_start = true;
    std::tie(face.ux, face.uy) = towards;
    StrokeStamp stamp;
    stamp.ux = stamp.jx = face.ux;
    stamp.uy = stamp.jy = face.uy;
    if (phase) {
      stamp.dashed = true;
      stamp.set_phase(*phase);
    }
    if (far_out(from) || far_out(to)) {
      // A point the matrix sends beyond the doubles has no place to cut at.
      if (!std::isfinite(from.x + from.y + to.x + to.y)) return face;
      double t0, t1;
      if (!clip_segment({from.x, from.y}, {to.x, to.y}, window_, t0, t1)) return face;
      const double dx = to.x - from.x, dy = to.y - from.y;
      if (phase) {
        DashWalk head(style_, *phase);
        head.walk(t0 * user_length(style_, dx, dy), [](double, double, bool) { return true; },
                  INFINITY);
        stamp.set_phase(head.phase());
      }
      stamp.ax = on_fixed_grid(from.x + t0 * dx);
      stamp.ay = on_fixed_grid(from.y + t0 * dy);
      stamp.bx = on_fixed_grid(from.x + t1 * dx);
      stamp.by = on_fixed_grid(from.y + t1 * dy);
      out_.push_back(stamp);
      return face;
    }
    if (std::max(from.x, to.x) < window_.left || std::min(from.x, to.x) > window_.right ||
        std::max(from.y, to.y) < window_.top || std::min(from.y, to.y) > window_.bottom) {
      return face;
    }
    stamp.ax = from.x;
    stamp.ay = from.y;
    stamp.bx = to.x;
    stamp.by = to.y;
    face.stamp = out_.size();
    out_.push_back(stamp);
    return face;
  }

  static Face end_of(Face start) {
    start.at_start = false;
    return start;
  }

  void join(const Face& in, const Face& out, bool closing) {
    if (in.stamp == kNone) return;
    StrokeStamp& stamp = out_[in.stamp];
    stamp.end = closing && !style_.dashed() ? StrokeEnd::ClosingJoin : StrokeEnd::Join;
    stamp.jx = out.ux;
    stamp.jy = out.uy;
  }

  void cap(const Face& face) {
    if (face.stamp == kNone) return;
    StrokeStamp& stamp = out_[face.stamp];
    (face.at_start ? stamp.start : stamp.end) = style_.cap_end();
  }

  // cairo's caps at the end of a contour: a dot for a contour of one point with round caps,
  // else the first face's cap and the last's.
  void add_caps() {
    if (initial_sub_path_ && !has_first_face_ && !has_current_face_ &&
        style_.cap == LineCap::Round) {
      const Face dot = push(first_point_, first_point_, {1.0f, 0.0f}, nullptr);
      cap(dot);
      cap(end_of(dot));
    }
    if (has_first_face_) cap(first_face_);
    if (has_current_face_) cap(current_face_);
    initial_sub_path_ = has_first_face_ = has_current_face_ = false;
  }

  const StampStyle& style_;
  CutBox window_;
  std::vector<StrokeStamp>& out_;
  DashWalk walk_;
  bool starts_on_ = true;
  bool initial_sub_path_ = false;
  bool has_first_face_ = false, has_current_face_ = false;
  Face first_face_, current_face_;
  DevicePoint first_point_, current_;
};

// A pen (core/path_replay.h) that hands the path, cleaned up and on cairo's grid in device
// pixels, to a ContourStamper, and notes what the clean-up's drawability rule needs.
class StampPen : public PathNormalizer<StampPen> {
 public:
  StampPen(ContourStamper& stamper, const cairo_matrix_t& m) : stamper_(stamper), m_(m) {}

  bool drawable() const { return PathShape{points_given(), bounds_.finite()}.drawable(); }

 private:
  friend class PathNormalizer<StampPen>;
  void append_move(PointF at) { stamper_.move_to(device(at)); }
  void replace_move(PointF at) { stamper_.move_to(device(at)); }
  void append_line(PointF end) { stamper_.line_to(device(end)); }
  // Curved paths are left to cairo; should one come, its chord stands in for it.
  void append_cubic(Point, Point, PointF end) { stamper_.line_to(device(end)); }
  void append_close() { stamper_.close(); }

  DevicePoint device(PointF p) {
    bounds_.add(p.x, p.y);
    double x = p.x, y = p.y;
    cairo_matrix_transform_point(&m_, &x, &y);
    return {on_fixed_grid(x), on_fixed_grid(y)};
  }

  ContourStamper& stamper_;
  const cairo_matrix_t& m_;
  PointBounds bounds_;
};

}  // namespace

StrokeEnd StampStyle::cap_end() const {
  switch (cap) {
    case LineCap::Round: return StrokeEnd::Round;
    case LineCap::Square: return StrokeEnd::Square;
    case LineCap::Butt: break;
  }
  return StrokeEnd::Flat;
}

StampStyle stamp_style(const RasterStroke& stroke, const cairo_matrix_t& matrix) {
  StampStyle style;
  style.matrix = style.inverse = matrix;
  cairo_matrix_invert(&style.inverse);
  style.half_width = stroke.width / 2.0;
  style.cap = stroke.cap;
  style.join = stroke.join;
  style.miter_limit = stroke.miter_limit;
  style.dash = drawn_dash_pattern(stroke.dash, stroke.width, stroke.cap, matrix);
  style.dash_period = dash_period(style.dash.dashes);
  // The widest gap; every entry is one where the count is odd.
  double gap = 0;
  const std::vector<double>& dashes = style.dash.dashes;
  for (std::size_t i = dashes.size() % 2 ? 0 : 1; i < dashes.size(); i += dashes.size() % 2 ? 1 : 2)
    gap = std::max(gap, dashes[i]);
  const double hw = style.half_width;
  if (style.dashed() && stroke.cap == LineCap::Square) {
    style.caps_bridge_gaps = gap <= 2 * hw;
  } else if (style.dashed() && stroke.cap == LineCap::Round && gap <= 2 * hw) {
    // Two round caps a gap apart leave a notch this deep at the band's side.
    const double notch = hw - std::sqrt(std::max(0.0, hw * hw - gap * gap / 4));
    style.caps_bridge_gaps = circle_major_axis(matrix, notch) < kCapNotchTolerance;
  }
  return style;
}

double user_length(const StampStyle& style, double dx, double dy) {
  cairo_matrix_transform_distance(&style.inverse, &dx, &dy);
  // Exact along the axes, as cairo measures.
  if (dx == 0) return std::fabs(dy);
  if (dy == 0) return std::fabs(dx);
  return std::sqrt(dx * dx + dy * dy);
}

void DashWalk::step(double length) {
  const std::vector<double>& dashes = style_->dash.dashes;
  phase_.remain -= length;
  if (phase_.remain < kDashEndSlack) {
    if (++phase_.index == dashes.size()) phase_.index = 0;
    phase_.on = !phase_.on;
    phase_.remain += dashes[phase_.index];
  }
}

std::optional<std::vector<StrokeStamp>> stroke_stamps(const Path& elements,
                                                      const StampStyle& style,
                                                      const CutBox& window) {
  std::vector<StrokeStamp> stamps;
  // Most such paths are one long contour: a stamp per element.
  stamps.reserve(elements.size());
  advise_huge_pages(stamps.data(), stamps.capacity() * sizeof(StrokeStamp));
  ContourStamper stamper(style, window, stamps);
  StampPen pen(stamper, style.matrix);
  replay_path(elements, pen);
  stamper.finish();
  if (!pen.drawable()) return std::nullopt;
  return stamps;
}

}  // namespace tarnwick::raster
