#include "raster/window_clip.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::raster {

namespace {

// The path as scene elements in 64 bits, for the cutting to read. cairo's data is already
// cleaned up: every contour starts with a move, and quadratics are cubics.
Path elements_of(const RasterPath& path) {
  Path elements;
  const auto& data = path.data;
  elements.reserve(data.size() / 2);
  for (std::size_t i = 0; i < data.size(); i += data[i].header.length) {
    const auto point = [&](int k) { return Point{data[i + k].point.x, data[i + k].point.y}; };
    switch (data[i].header.type) {
      case CAIRO_PATH_MOVE_TO: elements.push_back(PathElement::move_to(point(1))); break;
      case CAIRO_PATH_LINE_TO: elements.push_back(PathElement::line_to(point(1))); break;
      case CAIRO_PATH_CURVE_TO:
        elements.push_back(PathElement::curve_to(point(1), point(2), point(3)));
        break;
      case CAIRO_PATH_CLOSE_PATH: elements.push_back(PathElement::close()); break;
    }
  }
  return elements;
}

void append_point(std::vector<cairo_path_data_t>& out, double x, double y) {
  cairo_path_data_t point;
  point.point.x = x;
  point.point.y = y;
  out.push_back(point);
}

void append_header(std::vector<cairo_path_data_t>& out, cairo_path_data_type_t type, int length) {
  cairo_path_data_t header;
  header.header.type = type;
  header.header.length = length;
  out.push_back(header);
}

// A point in device space, computed one way for the segment test and the run boxes alike.
inline void device_point(const cairo_matrix_t& m, double x, double y, double& dx, double& dy) {
  dx = m.xx * x + m.xy * y + m.x0;
  dy = m.yx * x + m.yy * y + m.y0;
}

void grow(DeviceWindow& box, double dx, double dy) {
  box.left = std::min(box.left, dx);
  box.right = std::max(box.right, dx);
  box.top = std::min(box.top, dy);
  box.bottom = std::max(box.bottom, dy);
}

constexpr DeviceWindow kEmptyBox{INFINITY, INFINITY, -INFINITY, -INFINITY};

// How far a lead-in may reach, in device pixels: from a window's edge it stays well inside cairo's
// fixed point (about ±8.4 million pixels).
constexpr double kLeadReach = 0x1p22;

// Whether a segment's stroke can touch an area: the device box of its points, grown by the
// stroke's reach, meets it.
class SegmentTest {
 public:
  SegmentTest(const cairo_matrix_t& m, const DeviceWindow& area, double reach)
      : m_(m),
        grown_{area.left - reach, area.top - reach, area.right + reach, area.bottom + reach} {}

  // From (x0, y0) through the `count` points of a verb (or to (x1, y1) when `points` is null).
  bool reaches(double x0, double y0, const cairo_path_data_t* points, int count, double x1 = 0,
               double y1 = 0) const {
    DeviceWindow box = kEmptyBox;
    add(box, x0, y0);
    if (points) {
      for (int k = 0; k < count; ++k) add(box, points[k].point.x, points[k].point.y);
    } else {
      add(box, x1, y1);
    }
    return meets(box);
  }
  bool meets(const DeviceWindow& box) const {
    return box.right >= grown_.left && box.left <= grown_.right && box.bottom >= grown_.top &&
           box.top <= grown_.bottom;
  }

 private:
  void add(DeviceWindow& box, double x, double y) const {
    double dx, dy;
    device_point(m_, x, y, dx, dy);
    grow(box, dx, dy);
  }

  cairo_matrix_t m_;
  DeviceWindow grown_;
};

bool same_matrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
         a.y0 == b.y0;
}

// Walks the segments of one contour (data[begin, end), a move first), a close being a line
// back to the contour's start: visit(x0, y0, segment header or null for the close, end x, y).
template <class Visit>
void for_each_segment(const std::vector<cairo_path_data_t>& data, std::size_t begin,
                      std::size_t end, Visit&& visit) {
  const double start_x = data[begin + 1].point.x, start_y = data[begin + 1].point.y;
  double x = start_x, y = start_y;
  for (std::size_t i = begin + data[begin].header.length; i < end; i += data[i].header.length) {
    const cairo_path_data_t* element = &data[i];
    if (element->header.type == CAIRO_PATH_CLOSE_PATH) {
      visit(x, y, nullptr, start_x, start_y);
      x = start_x;
      y = start_y;
    } else {
      const cairo_path_data_t& last = element[element->header.length - 1];
      visit(x, y, element, last.point.x, last.point.y);
      x = last.point.x;
      y = last.point.y;
    }
  }
}

// Contours are data[begin, end), each starting with a move: the end of the one at `begin`.
std::size_t contour_end(const std::vector<cairo_path_data_t>& data, std::size_t begin) {
  std::size_t i = begin + data[begin].header.length;
  while (i < data.size() && data[i].header.type != CAIRO_PATH_MOVE_TO) i += data[i].header.length;
  return i;
}

// Whether a contour ends with a close. Only headers may be read as verbs: data[end - 1] is a
// point unless the last verb is a close (the one verb without points).
bool ends_closed(const std::vector<cairo_path_data_t>& data, std::size_t begin, std::size_t end) {
  std::size_t last = begin;
  for (std::size_t i = begin; i < end; i += data[i].header.length) last = i;
  return data[last].header.type == CAIRO_PATH_CLOSE_PATH;
}

}  // namespace

SegmentBoxes index_segments(const RasterPath& path, const cairo_matrix_t& m) {
  SegmentBoxes boxes{m, {}};
  const auto& data = path.data;
  boxes.runs.assign((data.size() + SegmentBoxes::kEntriesPerRun - 1) / SegmentBoxes::kEntriesPerRun,
                    kEmptyBox);
  double x = 0, y = 0, start_x = 0, start_y = 0;
  for (std::size_t i = 0; i < data.size(); i += data[i].header.length) {
    DeviceWindow& box = boxes.runs[i / SegmentBoxes::kEntriesPerRun];
    double dx, dy;
    // Every segment starts where the verb before it ended.
    if (data[i].header.type != CAIRO_PATH_MOVE_TO) {
      device_point(m, x, y, dx, dy);
      grow(box, dx, dy);
    }
    if (data[i].header.type == CAIRO_PATH_CLOSE_PATH) {
      device_point(m, start_x, start_y, dx, dy);
      grow(box, dx, dy);
      x = start_x;
      y = start_y;
      continue;
    }
    for (int k = 1; k < data[i].header.length; ++k) {
      x = data[i + k].point.x;
      y = data[i + k].point.y;
      device_point(m, x, y, dx, dy);
      grow(box, dx, dy);
    }
    if (data[i].header.type == CAIRO_PATH_MOVE_TO) {
      start_x = x;
      start_y = y;
    }
  }
  return boxes;
}

std::optional<RasterPath> stroke_segments_reaching(const RasterPath& path, const cairo_matrix_t& m,
                                                   const DeviceWindow& area, double reach,
                                                   const SegmentBoxes* boxes) {
  const SegmentTest test(m, area, reach);
  const auto& data = path.data;
  // Runs whose box misses the area hold no segment that reaches it.
  std::vector<char> run_misses;
  if (boxes && same_matrix(boxes->matrix, m) &&
      boxes->runs.size() * SegmentBoxes::kEntriesPerRun >= data.size()) {
    run_misses.reserve(boxes->runs.size());
    for (const DeviceWindow& box : boxes->runs) run_misses.push_back(!test.meets(box));
  }
  const auto segment_reaches = [&](double x0, double y0, const cairo_path_data_t* element,
                                   double x1, double y1) {
    if (!element) return test.reaches(x0, y0, nullptr, 0, x1, y1);
    if (!run_misses.empty() &&
        run_misses[static_cast<std::size_t>(element - data.data()) / SegmentBoxes::kEntriesPerRun]) {
      return false;
    }
    return test.reaches(x0, y0, element + 1, element->header.length - 1);
  };

  // Most calls find every segment near the area: that costs no copy.
  bool all_reach = true;
  for (std::size_t begin = 0; begin < data.size() && all_reach;) {
    const std::size_t end = contour_end(data, begin);
    for_each_segment(
        data, begin, end,
        [&](double x0, double y0, const cairo_path_data_t* element, double x1, double y1) {
          all_reach = all_reach && segment_reaches(x0, y0, element, x1, y1);
        });
    begin = end;
  }
  if (all_reach) return std::nullopt;

  struct Segment {
    double x0, y0;
    const cairo_path_data_t* element;  // null for the line a close draws
    double x1, y1;
  };
  RasterPath out{{}, path.bounds};
  out.data.reserve(data.size());
  bool run_open = false;
  const auto emit = [&](const Segment& s) {
    if (!segment_reaches(s.x0, s.y0, s.element, s.x1, s.y1)) {
      run_open = false;
      return;
    }
    if (!run_open) {
      append_header(out.data, CAIRO_PATH_MOVE_TO, 2);
      append_point(out.data, s.x0, s.y0);
      run_open = true;
    }
    if (s.element) {
      out.data.insert(out.data.end(), s.element, s.element + s.element->header.length);
    } else {
      append_header(out.data, CAIRO_PATH_LINE_TO, 2);
      append_point(out.data, s.x1, s.y1);
    }
  };
  std::vector<Segment> closed_segments;
  for (std::size_t begin = 0; begin < data.size();) {
    const std::size_t end = contour_end(data, begin);
    run_open = false;
    if (!ends_closed(data, begin, end)) {
      for_each_segment(
          data, begin, end,
          [&](double x0, double y0, const cairo_path_data_t* element, double x1, double y1) {
            emit({x0, y0, element, x1, y1});
          });
    } else {
      closed_segments.clear();
      for_each_segment(
          data, begin, end,
          [&](double x0, double y0, const cairo_path_data_t* element, double x1, double y1) {
            closed_segments.push_back({x0, y0, element, x1, y1});
          });
      const auto gap = std::find_if(
          closed_segments.begin(), closed_segments.end(),
          [&](const Segment& s) { return !segment_reaches(s.x0, s.y0, s.element, s.x1, s.y1); });
      if (gap == closed_segments.end()) {
        // Every segment reaches: the contour stays as it is, its close and joins included.
        out.data.insert(out.data.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                        data.begin() + static_cast<std::ptrdiff_t>(end));
      } else {
        // Runs start after a gap, so that none wraps around the contour's start.
        const std::size_t n = closed_segments.size();
        const auto first = static_cast<std::size_t>(gap - closed_segments.begin());
        for (std::size_t k = 1; k <= n; ++k) emit(closed_segments[(first + k) % n]);
      }
    }
    begin = end;
  }
  return out;
}

namespace {

bool inside(const DeviceWindow& box, double x, double y) {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// Where a line from (x0, y0) to (x1, y1) (user space) must be cut for its dashes to stay in
// cairo's test against the box (see cut_for_dash_test): the fraction of the way along it, or a
// negative number.
double dash_cut_fraction(const cairo_matrix_t& m, const DeviceWindow& box, double x0, double y0,
                         double x1, double y1) {
  double px, py, qx, qy;
  device_point(m, x0, y0, px, py);
  device_point(m, x1, y1, qx, qy);
  if (inside(box, px, py) || inside(box, qx, qy)) return -1;
  // cairo tests horizontal and vertical lines soundly.
  if (on_fixed_grid(px) == on_fixed_grid(qx) || on_fixed_grid(py) == on_fixed_grid(qy)) return -1;
  double t0, t1;
  return clip_segment({px, py}, {qx, qy}, box, t0, t1) ? (t0 + t1) / 2 : -1;
}

// Builds the verbs that replace a line or a curve, from its start (user space).
class DashCutWriter {
 public:
  DashCutWriter(const cairo_matrix_t& m, const DeviceWindow& box) : m_(m), box_(box) {
    inverse_ = m;
    invertible_ = cairo_matrix_invert(&inverse_) == CAIRO_STATUS_SUCCESS;
  }

  // A line from (x0, y0) to (x1, y1): cut in two when it must be (see cut_for_dash_test), the
  // second part a straight cubic. False when it stays as it is.
  bool line(double x0, double y0, double x1, double y1, std::vector<cairo_path_data_t>& out) const {
    const double t = dash_cut_fraction(m_, box_, x0, y0, x1, y1);
    if (t < 0) return false;
    const double cut_x = x0 + t * (x1 - x0), cut_y = y0 + t * (y1 - y0);
    append_header(out, CAIRO_PATH_LINE_TO, 2);
    append_point(out, cut_x, cut_y);
    straight_cubic(cut_x, cut_y, x1, y1, out);
    return true;
  }

  // A curve from (x0, y0) through the three points: as the halves cairo flattens it by, down to
  // chords, wherever a chord could run through the box; a chord that does is cut in two straight
  // cubics. False when it stays as it is.
  bool curve(double x0, double y0, const cairo_path_data_t* points,
             std::vector<cairo_path_data_t>& out) const {
    if (!invertible_) return false;
    FixedCubic whole;
    fixed_knot(whole, 0, x0, y0);
    for (int k = 1; k <= 3; ++k) fixed_knot(whole, k, points[k - 1].point.x, points[k - 1].point.y);
    // cairo strokes a curve whose inner knots sit on its ends as a line.
    if (whole.x[0] == whole.x[1] && whole.y[0] == whole.y[1] && whole.x[2] == whole.x[3] &&
        whole.y[2] == whole.y[3]) {
      return line(x0, y0, points[2].point.x, points[2].point.y, out);
    }
    if (!partly_inside(whole)) return false;
    std::vector<FixedCubic> pending{whole};
    while (!pending.empty()) {
      const FixedCubic piece = pending.back();
      pending.pop_back();
      if (!partly_inside(piece)) {
        whole_curve(piece, out);
      } else if (cairo_draws_chord(piece)) {
        double ax, ay, dx, dy;
        user_point(piece, 0, ax, ay);
        user_point(piece, 3, dx, dy);
        const double t = dash_cut_fraction(m_, box_, ax, ay, dx, dy);
        if (t < 0) {
          whole_curve(piece, out);
        } else {
          const double cut_x = ax + t * (dx - ax), cut_y = ay + t * (dy - ay);
          straight_cubic(ax, ay, cut_x, cut_y, out);
          straight_cubic(cut_x, cut_y, dx, dy, out);
        }
      } else {
        const CubicHalves halves = cairo_halves(piece);
        pending.push_back(halves.second);
        pending.push_back(halves.first);
      }
    }
    return true;
  }

 private:
  // Whether the knots' box meets the box without lying inside it.
  bool partly_inside(const FixedCubic& k) const {
    const auto [x_low, x_high] = std::minmax({k.x[0], k.x[1], k.x[2], k.x[3]});
    const auto [y_low, y_high] = std::minmax({k.y[0], k.y[1], k.y[2], k.y[3]});
    const DeviceWindow knots{x_low / kFixedPointUnits, y_low / kFixedPointUnits,
                             x_high / kFixedPointUnits, y_high / kFixedPointUnits};
    const bool meets = knots.right >= box_.left && knots.left <= box_.right &&
                       knots.bottom >= box_.top && knots.top <= box_.bottom;
    const bool within = knots.left >= box_.left && knots.right <= box_.right &&
                        knots.top >= box_.top && knots.bottom <= box_.bottom;
    return meets && !within;
  }

  void fixed_knot(FixedCubic& cubic, int k, double x, double y) const {
    double dx, dy;
    device_point(m_, x, y, dx, dy);
    cubic.x[k] = static_cast<std::int64_t>(on_fixed_grid(dx) * kFixedPointUnits);
    cubic.y[k] = static_cast<std::int64_t>(on_fixed_grid(dy) * kFixedPointUnits);
  }

  // Knot k in user space: cairo maps it back onto the very grid point.
  void user_point(const FixedCubic& cubic, int k, double& x, double& y) const {
    x = static_cast<double>(cubic.x[k]) / kFixedPointUnits;
    y = static_cast<double>(cubic.y[k]) / kFixedPointUnits;
    cairo_matrix_transform_point(&inverse_, &x, &y);
  }

  void whole_curve(const FixedCubic& cubic, std::vector<cairo_path_data_t>& out) const {
    append_header(out, CAIRO_PATH_CURVE_TO, 4);
    for (int k = 1; k <= 3; ++k) {
      double x, y;
      user_point(cubic, k, x, y);
      append_point(out, x, y);
    }
  }

  static void straight_cubic(double x0, double y0, double x1, double y1,
                             std::vector<cairo_path_data_t>& out) {
    append_header(out, CAIRO_PATH_CURVE_TO, 4);
    append_point(out, x0 + (x1 - x0) / 3, y0 + (y1 - y0) / 3);
    append_point(out, x0 + 2 * (x1 - x0) / 3, y0 + 2 * (y1 - y0) / 3);
    append_point(out, x1, y1);
  }

  cairo_matrix_t m_, inverse_;
  DeviceWindow box_;
  bool invertible_ = false;
};

}  // namespace

std::optional<RasterPath> cut_for_dash_test(const RasterPath& path, const cairo_matrix_t& m,
                                            const DeviceWindow& area, AxisMargins margins) {
  const DashCutWriter writer(m, {area.left - margins.x, area.top - margins.y,
                                 area.right + margins.x, area.bottom + margins.y});
  const auto& data = path.data;
  std::optional<RasterPath> out;
  std::vector<cairo_path_data_t> replacement;
  std::size_t copied = 0;                         // data before this is in `out`
  double x = 0, y = 0, start_x = 0, start_y = 0;  // where each verb starts; the contour's start
  for (std::size_t i = 0; i < data.size(); i += data[i].header.length) {
    const cairo_path_data_t& verb = data[i];
    replacement.clear();
    switch (verb.header.type) {
      case CAIRO_PATH_MOVE_TO: break;
      case CAIRO_PATH_LINE_TO:
        writer.line(x, y, data[i + 1].point.x, data[i + 1].point.y, replacement);
        break;
      case CAIRO_PATH_CURVE_TO: writer.curve(x, y, &data[i + 1], replacement); break;
      // The close then closes the contour from its start.
      case CAIRO_PATH_CLOSE_PATH: writer.line(x, y, start_x, start_y, replacement); break;
    }
    if (!replacement.empty()) {
      if (!out) out.emplace(RasterPath{{}, path.bounds});
      out->data.insert(out->data.end(), data.begin() + static_cast<std::ptrdiff_t>(copied),
                       data.begin() + static_cast<std::ptrdiff_t>(i));
      out->data.insert(out->data.end(), replacement.begin(), replacement.end());
      copied = verb.header.type == CAIRO_PATH_CLOSE_PATH ? i : i + verb.header.length;
    }
    if (verb.header.type == CAIRO_PATH_CLOSE_PATH) {
      x = start_x;
      y = start_y;
      continue;
    }
    x = data[i + verb.header.length - 1].point.x;
    y = data[i + verb.header.length - 1].point.y;
    if (verb.header.type == CAIRO_PATH_MOVE_TO) {
      start_x = x;
      start_y = y;
    }
  }
  if (out) {
    out->data.insert(out->data.end(), data.begin() + static_cast<std::ptrdiff_t>(copied),
                     data.end());
  }
  return out;
}

std::optional<RasterPath> fill_segments_reaching(const RasterPath& path, const cairo_matrix_t& m,
                                                 double top, double bottom) {
  const auto& data = path.data;
  const double low = top - 1, high = bottom + 1;
  const auto device_y = [&](double x, double y) { return m.yx * x + m.yy * y + m.y0; };
  // Whether a segment from (x0, y0) through the `count` points reaches the rows.
  const auto segment_reaches = [&](double x0, double y0, const cairo_path_data_t* points,
                                   int count) {
    double y_min = device_y(x0, y0), y_max = y_min;
    for (int k = 0; k < count; ++k) {
      const double y = device_y(points[k].point.x, points[k].point.y);
      y_min = std::min(y_min, y);
      y_max = std::max(y_max, y);
    }
    return y_max >= low && y_min <= high;
  };

  RasterPath out{{}, path.bounds};
  out.data.reserve(data.size());
  bool culled = false;
  for (std::size_t begin = 0; begin < data.size();) {
    const std::size_t end = contour_end(data, begin);
    out.data.insert(out.data.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                    data.begin() + static_cast<std::ptrdiff_t>(begin + 2));
    // A run of segments outside the rows: consecutive ones share their end points, so all lie on
    // one side, and so does the line that replaces them.
    bool in_run = false, run_closes = false;
    double run_x = 0, run_y = 0;
    for_each_segment(
        data, begin, end,
        [&](double x0, double y0, const cairo_path_data_t* element, double x1, double y1) {
          cairo_path_data_t close_end;
          close_end.point.x = x1;
          close_end.point.y = y1;
          const bool reaches =
              element ? segment_reaches(x0, y0, element + 1, element->header.length - 1)
                      : segment_reaches(x0, y0, &close_end, 1);
          if (!reaches) {
            culled = in_run = true;
            run_closes = element == nullptr;
            run_x = x1;
            run_y = y1;
            return;
          }
          if (in_run) {
            append_header(out.data, CAIRO_PATH_LINE_TO, 2);
            append_point(out.data, run_x, run_y);
            in_run = false;
          }
          if (element) {
            out.data.insert(out.data.end(), element, element + element->header.length);
          } else {
            append_header(out.data, CAIRO_PATH_CLOSE_PATH, 1);
          }
        });
    if (in_run && run_closes) {
      append_header(out.data, CAIRO_PATH_CLOSE_PATH, 1);
    } else if (in_run) {
      append_header(out.data, CAIRO_PATH_LINE_TO, 2);
      append_point(out.data, run_x, run_y);
    }
    begin = end;
  }
  if (!culled) return std::nullopt;
  return out;
}

std::optional<RasterPath> clip_fill_to_window(const RasterPath& path, const cairo_matrix_t& m,
                                              const DeviceWindow& w) {
  return raster_path_from_elements(cut_fill_to_box(elements_of(path), affine_of(m), w));
}

std::vector<StrokePiece> clip_stroke_to_window(const RasterPath& path, const cairo_matrix_t& m,
                                               const DeviceWindow& w,
                                               const std::vector<double>& dash) {
  const double period = dash_period(dash);
  std::vector<StrokePiece> pieces;
  for (const StrokeRun& run : cut_stroke_to_box(elements_of(path), affine_of(m), w)) {
    auto piece = raster_path_from_elements(run.path);
    if (!piece) continue;
    const double lead = period > 0 ? std::fmod(run.dash_offset, period) : 0;
    if (!(lead > 0)) {
      pieces.push_back({std::move(*piece), 0});
      continue;
    }
    // The run's first segment leaves its start towards the first point of its first verb that
    // differs from the start (a curve's control points may not).
    const auto& data = piece->data;
    const double sx = data[1].point.x, sy = data[1].point.y;
    double tx = 0, ty = 0;
    for (int k = 1; k < data[2].header.length && tx == 0 && ty == 0; ++k) {
      tx = data[2 + k].point.x - sx;
      ty = data[2 + k].point.y - sy;
    }
    const double norm = std::hypot(tx, ty);
    double dx = tx / norm * lead, dy = ty / norm * lead;
    cairo_matrix_transform_distance(&m, &dx, &dy);
    if (!(norm > 0) || !(std::hypot(dx, dy) < kLeadReach)) {
      pieces.push_back({std::move(*piece), run.dash_offset});
      continue;
    }
    StrokePiece led{{{}, piece->bounds}, 0};
    led.path.data.reserve(data.size() + 4);
    append_header(led.path.data, CAIRO_PATH_MOVE_TO, 2);
    append_point(led.path.data, sx - tx / norm * lead, sy - ty / norm * lead);
    append_header(led.path.data, CAIRO_PATH_LINE_TO, 2);
    append_point(led.path.data, sx, sy);
    led.path.data.insert(led.path.data.end(), data.begin() + 2, data.end());
    pieces.push_back(std::move(led));
  }
  return pieces;
}

}  // namespace tarnwick::raster
