#include "raster/window_clip.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::raster {

namespace {

// Halvings of a curve that crosses the window edge; enough for curves up to ~10^13 pixels.
constexpr int kMaxCurveSplits = 48;

struct Vertex {
  double ux = 0, uy = 0;  // user space
  double dx = 0, dy = 0;  // device space
};

struct Edge {
  bool cubic = false;
  Vertex c1, c2;  // control points of a cubic
  Vertex end;
};

struct Contour {
  Vertex start;
  std::vector<Edge> edges;
  bool closed = false;
};

Vertex vertex_at(double ux, double uy, const cairo_matrix_t& m) {
  double dx = ux, dy = uy;
  cairo_matrix_transform_point(&m, &dx, &dy);
  return {ux, uy, dx, dy};
}

Vertex lerp(const Vertex& a, const Vertex& b, double t) {
  return {a.ux + t * (b.ux - a.ux), a.uy + t * (b.uy - a.uy), a.dx + t * (b.dx - a.dx),
          a.dy + t * (b.dy - a.dy)};
}

enum Outside : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

unsigned outcode(const Vertex& v, const DeviceWindow& w) {
  return (v.dx < w.left ? kLeft : 0u) | (v.dx > w.right ? kRight : 0u) |
         (v.dy < w.top ? kTop : 0u) | (v.dy > w.bottom ? kBottom : 0u);
}

// Appends a cubic from `from`: kept whole when inside the window, replaced by its chord when it
// lies beyond one edge of it, split in two where it crosses an edge.
void add_cubic(std::vector<Edge>& out, const Vertex& from, const Vertex& c1, const Vertex& c2,
               const Vertex& to, const DeviceWindow& w, const cairo_matrix_t& m, int splits_left) {
  const unsigned o0 = outcode(from, w), o1 = outcode(c1, w), o2 = outcode(c2, w),
                 o3 = outcode(to, w);
  if ((o0 | o1 | o2 | o3) == 0) {
    out.push_back({true, c1, c2, to});
    return;
  }
  if ((o0 & o1 & o2 & o3) != 0 || splits_left == 0) {
    out.push_back({false, {}, {}, to});
    return;
  }
  const auto mid = [&](const Vertex& a, const Vertex& b) {
    return vertex_at(0.5 * (a.ux + b.ux), 0.5 * (a.uy + b.uy), m);
  };
  const Vertex p01 = mid(from, c1), p12 = mid(c1, c2), p23 = mid(c2, to);
  const Vertex p012 = mid(p01, p12), p123 = mid(p12, p23);
  const Vertex half = mid(p012, p123);
  add_cubic(out, from, p01, p012, half, w, m, splits_left - 1);
  add_cubic(out, half, p123, p23, to, w, m, splits_left - 1);
}

std::vector<Contour> read_contours(const RasterPath& path, const cairo_matrix_t& m,
                                   const DeviceWindow& w) {
  std::vector<Contour> contours;
  const auto& data = path.data;
  Vertex current;
  for (std::size_t i = 0; i < data.size(); i += data[i].header.length) {
    const cairo_path_data_t* p = &data[i + 1];
    switch (data[i].header.type) {
      case CAIRO_PATH_MOVE_TO:
        current = vertex_at(p[0].point.x, p[0].point.y, m);
        contours.push_back({current, {}, false});
        break;
      case CAIRO_PATH_LINE_TO:
        current = vertex_at(p[0].point.x, p[0].point.y, m);
        contours.back().edges.push_back({false, {}, {}, current});
        break;
      case CAIRO_PATH_CURVE_TO: {
        const Vertex c1 = vertex_at(p[0].point.x, p[0].point.y, m);
        const Vertex c2 = vertex_at(p[1].point.x, p[1].point.y, m);
        const Vertex to = vertex_at(p[2].point.x, p[2].point.y, m);
        add_cubic(contours.back().edges, current, c1, c2, to, w, m, kMaxCurveSplits);
        current = to;
        break;
      }
      case CAIRO_PATH_CLOSE_PATH:
        contours.back().closed = true;
        current = contours.back().start;
        break;
    }
  }
  return contours;
}

bool all_inside(const Contour& c, const DeviceWindow& w) {
  if (outcode(c.start, w) != 0) return false;
  return std::all_of(c.edges.begin(), c.edges.end(),
                     [&](const Edge& e) { return outcode(e.end, w) == 0; });
}

void append_edge(RasterPathBuilder& builder, const Edge& e) {
  const auto f = [](double v) { return to_f32(v); };
  if (e.cubic) {
    builder.cubic_to(f(e.c1.ux), f(e.c1.uy), f(e.c2.ux), f(e.c2.uy), f(e.end.ux), f(e.end.uy));
  } else {
    builder.line_to(f(e.end.ux), f(e.end.uy));
  }
}

void append_contour(RasterPathBuilder& builder, const Contour& c) {
  builder.move_to(to_f32(c.start.ux), to_f32(c.start.uy));
  for (const Edge& e : c.edges) append_edge(builder, e);
  if (c.closed) builder.close();
}

// One pass of polygon clipping against one edge of the window. The polygon is the cyclic list
// of edges (edge i runs from the end of edge i - 1). Cubics lie inside the window, so only lines
// are ever cut.
struct WindowEdge {
  unsigned side;
  double at;
};

Vertex crossing(const Vertex& a, const Vertex& b, const WindowEdge& edge) {
  const bool vertical = edge.side == kLeft || edge.side == kRight;
  const double t = vertical ? (edge.at - a.dx) / (b.dx - a.dx) : (edge.at - a.dy) / (b.dy - a.dy);
  Vertex v = lerp(a, b, t);
  (vertical ? v.dx : v.dy) = edge.at;
  return v;
}

bool inside_edge(const Vertex& v, const WindowEdge& edge) {
  switch (edge.side) {
    case kLeft: return v.dx >= edge.at;
    case kRight: return v.dx <= edge.at;
    case kTop: return v.dy >= edge.at;
    default: return v.dy <= edge.at;
  }
}

std::vector<Edge> clip_polygon(const std::vector<Edge>& edges, const WindowEdge& window_edge) {
  std::vector<Edge> out;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Vertex& from = edges[(i + edges.size() - 1) % edges.size()].end;
    const Edge& edge = edges[i];
    const bool from_in = inside_edge(from, window_edge), to_in = inside_edge(edge.end, window_edge);
    if (to_in) {
      if (!from_in) out.push_back({false, {}, {}, crossing(from, edge.end, window_edge)});
      out.push_back(edge);
    } else if (from_in) {
      out.push_back({false, {}, {}, crossing(from, edge.end, window_edge)});
    }
  }
  return out;
}

double length(const Vertex& a, const Vertex& b) { return std::hypot(b.ux - a.ux, b.uy - a.uy); }

// A cubic's length, estimated from its chord and control polygon.
double cubic_length(const Vertex& from, const Edge& e) {
  const double chord = length(from, e.end);
  const double hull = length(from, e.c1) + length(e.c1, e.c2) + length(e.c2, e.end);
  return 0.5 * (chord + hull);
}

// The part [t0, t1] of the segment inside the window (Liang-Barsky), if any.
bool clip_segment(const Vertex& a, const Vertex& b, const DeviceWindow& w, double& t0, double& t1) {
  const double dx = b.dx - a.dx, dy = b.dy - a.dy;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.dx - w.left, w.right - a.dx, a.dy - w.top, w.bottom - a.dy};
  t0 = 0;
  t1 = 1;
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
  }
  return t0 < t1;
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
  RasterPathBuilder builder;
  const WindowEdge window_edges[4] = {
      {kLeft, w.left}, {kRight, w.right}, {kTop, w.top}, {kBottom, w.bottom}};
  for (Contour& contour : read_contours(path, m, w)) {
    if (contour.edges.empty()) continue;
    if (all_inside(contour, w)) {
      append_contour(builder, contour);
      continue;
    }
    // A fill closes every contour.
    std::vector<Edge> polygon = std::move(contour.edges);
    polygon.push_back({false, {}, {}, contour.start});
    for (const WindowEdge& edge : window_edges) {
      polygon = clip_polygon(polygon, edge);
      if (polygon.empty()) break;
    }
    if (polygon.empty()) continue;
    append_contour(builder, {polygon.back().end, std::move(polygon), true});
  }
  return builder.finish();
}

std::vector<StrokePiece> clip_stroke_to_window(const RasterPath& path, const cairo_matrix_t& m,
                                               const DeviceWindow& w) {
  std::vector<StrokePiece> pieces;
  RasterPathBuilder whole;  // contours entirely inside keep their closes and joins
  RasterPathBuilder piece;
  bool piece_open = false;
  double piece_offset = 0;
  const auto finish_piece = [&] {
    if (!piece_open) return;
    if (auto finished = piece.finish()) pieces.push_back({std::move(*finished), piece_offset});
    piece = RasterPathBuilder{};
    piece_open = false;
  };
  const auto start_piece = [&](const Vertex& at, double offset) {
    finish_piece();
    piece.move_to(to_f32(at.ux), to_f32(at.uy));
    piece_open = true;
    piece_offset = offset;
  };
  for (Contour& contour : read_contours(path, m, w)) {
    if (all_inside(contour, w)) {
      append_contour(whole, contour);
      continue;
    }
    if (contour.closed) contour.edges.push_back({false, {}, {}, contour.start});
    double travelled = 0;
    Vertex from = contour.start;
    for (const Edge& edge : contour.edges) {
      if (edge.cubic) {
        if (!piece_open) start_piece(from, travelled);
        append_edge(piece, edge);
        travelled += cubic_length(from, edge);
      } else {
        double t0 = 0, t1 = 0;
        const double segment = length(from, edge.end);
        if (!clip_segment(from, edge.end, w, t0, t1)) {
          finish_piece();
        } else {
          if (t0 > 0 || !piece_open)
            start_piece(lerp(from, edge.end, t0), travelled + t0 * segment);
          const Vertex exit = lerp(from, edge.end, t1);
          piece.line_to(to_f32(exit.ux), to_f32(exit.uy));
          if (t1 < 1) finish_piece();
        }
        travelled += segment;
      }
      from = edge.end;
    }
    finish_piece();
  }
  if (auto inside = whole.finish()) pieces.push_back({std::move(*inside), 0});
  return pieces;
}

}  // namespace tarnwick::raster
