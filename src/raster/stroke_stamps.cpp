#include "raster/stroke_stamps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/huge_pages.h"
#include "core/drawable.h"
#include "core/path_cut.h"
#include "core/path_replay.h"
#include "raster/coverage_samples.h"

namespace tarnwick::raster {

namespace {

// cairo holds device points in 24.8 fixed point: points that round to one point are one point to
// it, and a segment between them has no direction.
constexpr double kFixedPointUnits = 256;
// A dash whose remaining length falls below this many user units has ended, as for cairo.
constexpr double kDashEndSlack = 0.5 / kFixedPointUnits;

// A point in device pixels. Two points are one where cairo's fixed point makes them one: the
// segment between them has no direction and is passed over, as cairo passes it over. Lengths and
// directions are taken from the points as they are, which keeps a dash pattern in phase with the
// distances the path is cut at.
struct DevicePoint {
  double x = 0, y = 0;
  bool operator==(const DevicePoint& other) const {
    return std::nearbyint(x * kFixedPointUnits) == std::nearbyint(other.x * kFixedPointUnits) &&
           std::nearbyint(y * kFixedPointUnits) == std::nearbyint(other.y * kFixedPointUnits);
  }
};

// Device coordinates stay within the window paths are cut to, so their squares cannot overflow.
double distance(DevicePoint from, DevicePoint to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  return std::sqrt(dx * dx + dy * dy);
}

DevicePoint unit(DevicePoint from, DevicePoint to) {
  const double length = distance(from, to);
  return {(to.x - from.x) / length, (to.y - from.y) / length};
}

StrokeEnd end_of(LineCap cap) {
  switch (cap) {
    case LineCap::Round: return StrokeEnd::Round;
    case LineCap::Square: return StrokeEnd::Square;
    case LineCap::Butt: break;
  }
  return StrokeEnd::Flat;
}

// Builds stamps a stretch at a time. A stretch is the stroke between two ends (a whole contour,
// or one dash): its segments, each joined to the next. One that never moves is a dot.
class StampWriter {
 public:
  explicit StampWriter(std::vector<StrokeStamp>& out) : out_(out) {}

  // `turned`: the stretch starts with a cap facing `direction` and joins round whatever follows
  // (a dash that begins exactly where a segment ends).
  void begin(DevicePoint at, DevicePoint direction, StrokeEnd start, bool turned = false) {
    last_ = at;
    direction_ = direction;
    start_ = start;
    turned_ = turned;
    first_ = out_.size();
  }
  void extend(DevicePoint to) {
    if (to == last_) return;
    const DevicePoint direction = unit(last_, to);
    if (turned_) {
      push(last_, last_, start_);
      start_ = StrokeEnd::Flat;
      turned_ = false;
    }
    if (out_.size() > first_) join_last(direction);
    direction_ = direction;
    push(last_, to, out_.size() == first_ ? start_ : StrokeEnd::Flat);
    last_ = to;
  }
  // Ends the stretch with `end`; a join turns towards `next`.
  void end(StrokeEnd end, DevicePoint next = {1, 0}) {
    if (out_.size() == first_ && (start_ != StrokeEnd::Flat || end != StrokeEnd::Flat)) {
      push(last_, last_, start_);
    }
    if (out_.size() > first_) {
      out_.back().end = end;
      if (end == StrokeEnd::Join) join_last(next);
    }
    turned_ = false;
  }

 private:
  void join_last(DevicePoint next) {
    out_.back().end = StrokeEnd::Join;
    out_.back().jx = static_cast<float>(next.x);
    out_.back().jy = static_cast<float>(next.y);
  }
  // A stamp ending in a join that turns nowhere, until the next segment or the stretch's end
  // says otherwise.
  void push(DevicePoint a, DevicePoint b, StrokeEnd start) {
    StrokeStamp stamp;
    stamp.ax = a.x;
    stamp.ay = a.y;
    stamp.bx = b.x;
    stamp.by = b.y;
    stamp.ux = stamp.jx = static_cast<float>(direction_.x);
    stamp.uy = stamp.jy = static_cast<float>(direction_.y);
    stamp.normal_angle =
        static_cast<std::uint8_t>(HalfPlaneMasks::angle_of(-stamp.uy, stamp.ux));
    stamp.start = start;
    stamp.end = StrokeEnd::Join;
    out_.push_back(stamp);
  }

  std::vector<StrokeStamp>& out_;
  DevicePoint last_{}, direction_{1, 0};
  StrokeEnd start_ = StrokeEnd::Flat;
  bool turned_ = false;
  std::size_t first_ = 0;
};

double dash_period(const std::vector<double>& dash) {
  double period = 0;
  for (const double d : dash) period += d;
  return period;
}

// The offset less whole periods: a cut far along a line starts a pattern that far in, and stepping
// through it entry by entry would take as long as the line is.
double within_period(const std::vector<double>& dash, double offset) {
  const double period = dash_period(dash);
  return offset >= period ? std::fmod(offset, period) : offset;
}

// Where a dash pattern stands, in user units, stepped as cairo steps it.
class DashState {
 public:
  DashState(const std::vector<double>& dash, double offset) : dash_(&dash) {
    offset = within_period(dash, offset);
    // The search stops once the offset reaches zero, so that a leading dash of no length is kept.
    while (offset > 0.0 && offset >= dash[index_]) {
      offset -= dash[index_];
      on_ = !on_;
      if (++index_ == dash.size()) index_ = 0;
    }
    starts_on_ = on_;
    remain_ = dash[index_] - offset;
  }
  bool on() const { return on_; }
  bool starts_on() const { return starts_on_; }
  double remain() const { return remain_; }
  void step(double length) {
    remain_ -= length;
    if (remain_ < kDashEndSlack) {
      if (++index_ == dash_->size()) index_ = 0;
      on_ = !on_;
      remain_ += (*dash_)[index_];
    }
  }

 private:
  const std::vector<double>* dash_;
  std::size_t index_ = 0;
  bool on_ = true;
  bool starts_on_ = true;
  double remain_ = 0;
};

// Takes a path's contours point by point and writes their stamps, a contour at a time: solid
// contours whole, dashed ones dash by dash, the pattern starting afresh at each contour.
class ContourStamper {
 public:
  ContourStamper(const RasterStroke& stroke, double scale, std::vector<StrokeStamp>& out)
      : stroke_(stroke), cap_(end_of(stroke.cap)), scale_(scale), out_(out), writer_(out) {}

  void start(DevicePoint at, double dash_offset) {
    finish();
    active_ = true;
    has_segment_ = moved_ = drawing_ = false;
    first_ = last_ = at;
    first_stamp_.reset();
    if (!stroke_.dash.empty()) dash_.emplace(stroke_.dash, dash_offset);
  }
  void line_to(DevicePoint to) {
    has_segment_ = true;
    if (to == last_) return;
    segment(last_, to);
    last_ = to;
  }
  void close() {
    has_segment_ = true;
    if (!(last_ == first_)) segment(last_, first_);
    last_ = first_;
    end_contour(true);
  }
  // Ends the contour being read.
  void finish() {
    if (active_) end_contour(false);
  }

 private:
  void end_contour(bool closed) {
    active_ = false;
    if (!has_segment_) return;
    // A contour of one point is a dot for round caps only, as for cairo.
    if (!moved_) {
      if (cap_ == StrokeEnd::Round && (!dash_ || dash_->starts_on())) {
        writer_.begin(first_, {1, 0}, StrokeEnd::Round);
        writer_.end(StrokeEnd::Round);
      }
      return;
    }
    if (!drawing_) return;
    // A closed contour drawn at its start and at its end joins the two: its first segment starts
    // flat and its last joins it at the first point.
    const bool joins = closed && first_stamp_ && *first_stamp_ < out_.size() &&
                       !(out_[*first_stamp_].ax == out_[*first_stamp_].bx &&
                         out_[*first_stamp_].ay == out_[*first_stamp_].by);
    if (!joins) return writer_.end(cap_);
    StrokeStamp& first = out_[*first_stamp_];
    first.start = StrokeEnd::Flat;
    writer_.end(StrokeEnd::Join, {first.ux, first.uy});
  }

  void segment(DevicePoint a, DevicePoint b) {
    moved_ = true;
    const DevicePoint direction = unit(a, b);
    if (!dash_) {
      if (!drawing_) {
        writer_.begin(a, direction, cap_);
        first_stamp_ = out_.size();
        drawing_ = true;
      }
      writer_.extend(b);
      return;
    }
    DashState& dash = *dash_;
    const double length = distance(a, b) / scale_;  // user units, as the pattern is
    double remain = length;
    DevicePoint from = a;
    while (remain > 0) {
      const double step = std::min(dash.remain(), remain);
      remain -= step;
      const double along = (length - remain) * scale_;
      const DevicePoint to =
          remain > 0 ? DevicePoint{a.x + direction.x * along, a.y + direction.y * along} : b;
      if (dash.on()) {
        if (!drawing_) {
          writer_.begin(from, direction, cap_);
          if (!first_stamp_ && dash.starts_on() && from == first_) first_stamp_ = out_.size();
          drawing_ = true;
        }
        writer_.extend(to);
        if (remain > 0) {
          writer_.end(cap_);
          drawing_ = false;
        }
      } else if (drawing_) {
        writer_.end(cap_);
        drawing_ = false;
      }
      dash.step(step);
      from = to;
    }
    // A dash that begins exactly where a segment ends starts with a cap facing along it.
    if (dash.on() && !drawing_) {
      writer_.begin(b, direction, cap_, true);
      drawing_ = true;
    }
  }

  const RasterStroke& stroke_;
  StrokeEnd cap_;
  double scale_;
  std::vector<StrokeStamp>& out_;
  StampWriter writer_;
  std::optional<DashState> dash_;
  bool active_ = false;       // a contour is being read
  bool has_segment_ = false;  // it has had a line or a close, of any length
  bool moved_ = false;        // it has had a segment of some length
  bool drawing_ = false;      // a stretch is open
  DevicePoint first_{}, last_{};
  // The first stamp of the contour's first stretch when that starts at the contour's start.
  std::optional<std::size_t> first_stamp_;
};

// A pen (core/path_replay.h) that hands the path, cleaned up and in device pixels, to a
// ContourStamper, and notes what the clean-up's drawability rule needs.
class StampPen : public PathNormalizer<StampPen> {
 public:
  StampPen(ContourStamper& stamper, const cairo_matrix_t& m, double dash_offset)
      : stamper_(stamper), m_(m), dash_offset_(dash_offset) {}

  bool drawable() const { return PathShape{points_given(), bounds_.finite()}.drawable(); }

 private:
  friend class PathNormalizer<StampPen>;
  void append_move(PointF at) { stamper_.start(device(at), dash_offset_); }
  void replace_move(PointF at) { stamper_.start(device(at), dash_offset_); }
  void append_line(PointF end) { stamper_.line_to(device(end)); }
  // Curved paths are left to cairo; should one come, its chord stands in for it.
  void append_cubic(Point, Point, PointF end) { stamper_.line_to(device(end)); }
  void append_close() { stamper_.close(); }

  DevicePoint device(PointF p) {
    bounds_.add(p.x, p.y);
    return {m_.xx * p.x + m_.xy * p.y + m_.x0, m_.yx * p.x + m_.yy * p.y + m_.y0};
  }

  ContourStamper& stamper_;
  const cairo_matrix_t& m_;
  double dash_offset_;
  PointBounds bounds_;
};

}  // namespace

std::optional<std::vector<StrokeStamp>> stroke_stamps(const Path& elements,
                                                      const RasterStroke& stroke,
                                                      const cairo_matrix_t& matrix,
                                                      const CutBox& window) {
  const double scale = std::hypot(matrix.xx, matrix.yx);
  std::vector<StrokeStamp> stamps;
  // Most such paths are one long contour: a stamp per element.
  stamps.reserve(elements.size());
  advise_huge_pages(stamps.data(), stamps.capacity() * sizeof(StrokeStamp));
  ContourStamper stamper(stroke, scale, stamps);
  if (path_within_box(elements, affine_of(matrix), window)) {
    StampPen pen(stamper, matrix, 0);
    replay_path(elements, pen);
    stamper.finish();
    if (!pen.drawable()) return std::nullopt;
    return stamps;
  }
  // The clean-up's rule on the whole path decides whether anything is drawn.
  if (!path_shape(elements).drawable()) return std::nullopt;
  for (const StrokeRun& run : cut_stroke_to_box(elements, affine_of(matrix), window)) {
    StampPen pen(stamper, matrix, run.dash_offset);
    replay_path(run.path, pen);
    stamper.finish();
  }
  return stamps;
}

std::optional<double> fine_dash_share(const RasterStroke& stroke, double scale) {
  if (stroke.dash.empty()) return std::nullopt;
  const double period = dash_period(stroke.dash);
  if (period * scale >= kCairoTolerance) return std::nullopt;
  // cairo replaces such a pattern by one of two entries, a tolerance long, that covers the same
  // share of the line, counting what the caps add: a round cap this share of its square.
  constexpr double kRoundCapShare = 9 * std::numbers::pi / 32;
  // cairo's pattern: on for `on` of every `length` user units, `on` chosen so that the dashes and
  // its estimate of what their caps add cover the share of the line the given pattern does.
  const double width = stroke.width, length = kCairoTolerance / scale;
  const double cap_share = stroke.cap == LineCap::Round    ? kRoundCapShare
                           : stroke.cap == LineCap::Square ? 1.0
                                                           : 0.0;
  double stroked = 0;
  for (std::size_t i = 0; i + 1 < stroke.dash.size(); i += 2)
    stroked += stroke.dash[i] + cap_share * std::min<double>(stroke.dash[i + 1], width);
  const double coverage = std::min(stroked / period, 1.0);
  double on = length * coverage;
  if (stroke.cap == LineCap::Round) {
    on = std::max(length * (coverage - cap_share) / (1 - cap_share),
                  length * coverage - cap_share * width);
  } else if (stroke.cap == LineCap::Square) {
    on = std::max(0.0, length * coverage - width);
  }
  on = std::clamp(on, 0.0, length);
  // What those dashes cover, averaged across the line: at a distance v from its centre line a
  // dash reaches beyond its ends by what its caps add there, and the gaps fill where that spans
  // them.
  constexpr int kSteps = 64;
  const double radius = width / 2;
  double share = 0;
  for (int k = 0; k < kSteps; ++k) {
    const double v = radius * (k + 0.5) / kSteps;
    const double caps = stroke.cap == LineCap::Round    ? 2 * std::sqrt(radius * radius - v * v)
                        : stroke.cap == LineCap::Square ? width
                                                        : 0.0;
    share += std::min(1.0, (on + caps) / length);
  }
  return share / kSteps;
}

}  // namespace tarnwick::raster
