#include "core/path_cut.h"

#include <algorithm>
#include <cmath>

#include "core/path_replay.h"

namespace tarnwick {

namespace {

// Halvings of a curve that crosses the box edge; enough for curves some 10^13 times the box.
constexpr int kMaxCurveSplits = 48;

// A point in user space and where `to_box` puts it.
struct Vertex {
  Point user;
  Point at;
};

Point mix(Point p, Point q, double t) { return {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)}; }

// The two spaces: user space, where points are written, and box space, where they are cut.
struct Spaces {
  Affine to_box;
  std::optional<Affine> from_box;

  Vertex vertex(Point user) const { return {user, to_box.apply(user)}; }

  // The point at t along a segment whose ends may lie very far out. Its user-space point is
  // taken back from box space, where it lies near the box: interpolating between user-space
  // ends of 10^20 would leave little but their rounding.
  Vertex along(const Vertex& a, const Vertex& b, double t, std::optional<Point> exact_at = {}) const {
    if (!exact_at && t == 0) return a;
    if (!exact_at && t == 1) return b;
    const Point at = exact_at.value_or(mix(a.at, b.at, t));
    if (!from_box) return {mix(a.user, b.user, t), at};
    return {from_box->apply(at), at};
  }
};

Vertex midpoint(const Vertex& a, const Vertex& b) {
  const auto mid = [](Point p, Point q) { return Point{0.5 * (p.x + q.x), 0.5 * (p.y + q.y)}; };
  return {mid(a.user, b.user), mid(a.at, b.at)};
}

enum Outside : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

unsigned outcode(Point p, const CutBox& box) {
  return (p.x < box.left ? kLeft : 0u) | (p.x > box.right ? kRight : 0u) |
         (p.y < box.top ? kTop : 0u) | (p.y > box.bottom ? kBottom : 0u);
}

bool inside(Point p, const CutBox& box) { return outcode(p, box) == 0; }

// One contour as the back ends read the elements: where it starts, the range of its segment
// elements, and whether a Close ends it.
struct ContourSpan {
  Point start;
  std::size_t first = 0, end = 0;  // segment elements [first, end) of the path
  bool closed = false;
};

Point end_point(const PathElement& e) {
  return e.points[static_cast<std::size_t>(e.point_count() - 1)];
}

// The contours by the clean-up rules every back end builds its paths by (core/path_replay.h).
std::vector<ContourSpan> read_spans(const Path& path) {
  std::vector<ContourSpan> spans;
  ContourRules<Point> rules;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathElement& e = path[i];
    switch (e.verb) {
      case PathVerb::MoveTo: {
        const ContourSpan span{e.points[0], i + 1, i + 1, false};
        if (rules.move_replaces(e.points[0])) {
          spans.back() = span;
        } else {
          spans.push_back(span);
        }
        break;
      }
      case PathVerb::LineTo:
      case PathVerb::QuadTo:
      case PathVerb::CurveTo:
        if (!rules.contour_open()) spans.push_back({rules.open_contour(), i, i, false});
        spans.back().end = i + 1;
        rules.segment_to(end_point(e));
        break;
      case PathVerb::Close:
        if (rules.close()) spans.back().closed = true;
        break;
    }
  }
  return spans;
}

bool span_within(const Path& path, const ContourSpan& span, const Affine& to_box,
                 const CutBox& box) {
  if (!inside(to_box.apply(span.start), box)) return false;
  for (std::size_t i = span.first; i < span.end; ++i) {
    const PathElement& e = path[i];
    for (int k = 0; k < e.point_count(); ++k) {
      if (!inside(to_box.apply(e.points[static_cast<std::size_t>(k)]), box)) return false;
    }
  }
  return true;
}

// A contour wholly inside: its start and its elements as given.
void append_span(Path& out, const Path& path, const ContourSpan& span) {
  out.push_back(PathElement::move_to(span.start));
  out.insert(out.end(), path.begin() + static_cast<std::ptrdiff_t>(span.first),
             path.begin() + static_cast<std::ptrdiff_t>(span.end));
  if (span.closed) out.push_back(PathElement::close());
}

// ---- contours that cross the box ----------------------------------------------------------------

struct Edge {
  PathVerb verb = PathVerb::LineTo;  // LineTo, QuadTo or CurveTo
  Vertex c1, c2;                     // control points of a curve
  Vertex end;
};

Edge line_edge(const Vertex& end) { return {PathVerb::LineTo, {}, {}, end}; }

// Appends a cubic from `from`: kept whole when inside the box, replaced by its chord when it lies
// beyond one edge of the box (which leaves the winding of every point inside unchanged), split in
// two where it crosses an edge.
void add_cubic(std::vector<Edge>& out, const Vertex& from, const Vertex& c1, const Vertex& c2,
               const Vertex& to, const CutBox& box, int splits_left) {
  const unsigned o0 = outcode(from.at, box), o1 = outcode(c1.at, box), o2 = outcode(c2.at, box),
                 o3 = outcode(to.at, box);
  if ((o0 | o1 | o2 | o3) == 0) {
    out.push_back({PathVerb::CurveTo, c1, c2, to});
    return;
  }
  if ((o0 & o1 & o2 & o3) != 0 || splits_left == 0) {
    out.push_back(line_edge(to));
    return;
  }
  const Vertex p01 = midpoint(from, c1), p12 = midpoint(c1, c2), p23 = midpoint(c2, to);
  const Vertex p012 = midpoint(p01, p12), p123 = midpoint(p12, p23);
  const Vertex half = midpoint(p012, p123);
  add_cubic(out, from, p01, p012, half, box, splits_left - 1);
  add_cubic(out, half, p123, p23, to, box, splits_left - 1);
}

void add_segment(std::vector<Edge>& out, const Vertex& from, const PathElement& e,
                 const Spaces& spaces, const CutBox& box) {
  const auto vertex = [&](std::size_t k) { return spaces.vertex(e.points[k]); };
  switch (e.verb) {
    case PathVerb::QuadTo: {
      const Vertex control = vertex(0), to = vertex(1);
      if (inside(from.at, box) && inside(control.at, box) && inside(to.at, box)) {
        out.push_back({PathVerb::QuadTo, control, {}, to});
        return;
      }
      // Raised to the cubic that traces the same curve.
      const auto raised = [&](const Vertex& end) {
        return Vertex{raised_control(end.user, control.user), raised_control(end.at, control.at)};
      };
      add_cubic(out, from, raised(from), raised(to), to, box, kMaxCurveSplits);
      return;
    }
    case PathVerb::CurveTo:
      add_cubic(out, from, vertex(0), vertex(1), vertex(2), box, kMaxCurveSplits);
      return;
    default: out.push_back(line_edge(vertex(0))); return;
  }
}

std::vector<Edge> read_edges(const Path& path, const ContourSpan& span, const Vertex& start,
                             const Spaces& spaces, const CutBox& box) {
  std::vector<Edge> edges;
  edges.reserve(span.end - span.first + 1);
  Vertex from = start;
  for (std::size_t i = span.first; i < span.end; ++i) {
    add_segment(edges, from, path[i], spaces, box);
    from = edges.back().end;
  }
  return edges;
}

void append_edge(Path& out, const Edge& e) {
  switch (e.verb) {
    case PathVerb::QuadTo: out.push_back(PathElement::quad_to(e.c1.user, e.end.user)); return;
    case PathVerb::CurveTo:
      out.push_back(PathElement::curve_to(e.c1.user, e.c2.user, e.end.user));
      return;
    default: out.push_back(PathElement::line_to(e.end.user)); return;
  }
}

// One side of the box as a half-plane: a coordinate (x for left and right) and a bound.
struct BoxSide {
  Outside side;
  double at;
};

bool inside_side(Point p, const BoxSide& s) {
  switch (s.side) {
    case kLeft: return p.x >= s.at;
    case kRight: return p.x <= s.at;
    case kTop: return p.y >= s.at;
    default: return p.y <= s.at;
  }
}

Vertex crossing(const Vertex& a, const Vertex& b, const BoxSide& s, const Spaces& spaces) {
  const bool vertical = s.side == kLeft || s.side == kRight;
  const double t = vertical ? (s.at - a.at.x) / (b.at.x - a.at.x) : (s.at - a.at.y) / (b.at.y - a.at.y);
  Point at = mix(a.at, b.at, t);
  (vertical ? at.x : at.y) = s.at;
  return spaces.along(a, b, t, at);
}

// One pass of polygon clipping against one side of the box. The polygon is the cyclic list of
// edges (edge i runs from the end of edge i - 1). Curves lie inside the box, so only lines are
// ever cut.
std::vector<Edge> clip_polygon(const std::vector<Edge>& edges, const BoxSide& side,
                               const Spaces& spaces) {
  std::vector<Edge> out;
  out.reserve(edges.size() + 2);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Vertex& from = edges[(i + edges.size() - 1) % edges.size()].end;
    const Edge& edge = edges[i];
    const bool from_in = inside_side(from.at, side), to_in = inside_side(edge.end.at, side);
    if (to_in) {
      if (!from_in) out.push_back(line_edge(crossing(from, edge.end, side, spaces)));
      out.push_back(edge);
    } else if (from_in) {
      out.push_back(line_edge(crossing(from, edge.end, side, spaces)));
    }
  }
  return out;
}

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A segment's length in user space; a curve's estimated from its chord and control polygon.
double segment_length(Point from, const PathElement& e) {
  switch (e.verb) {
    case PathVerb::QuadTo:
      return 0.5 * (distance(from, e.points[1]) + distance(from, e.points[0]) +
                    distance(e.points[0], e.points[1]));
    case PathVerb::CurveTo:
      return 0.5 * (distance(from, e.points[2]) + distance(from, e.points[0]) +
                    distance(e.points[0], e.points[1]) + distance(e.points[1], e.points[2]));
    default: return distance(from, e.points[0]);
  }
}

double edge_length(const Vertex& from, const Edge& e) {
  switch (e.verb) {
    case PathVerb::QuadTo:
      return segment_length(from.user, PathElement::quad_to(e.c1.user, e.end.user));
    case PathVerb::CurveTo:
      return segment_length(from.user, PathElement::curve_to(e.c1.user, e.c2.user, e.end.user));
    default: return distance(from.user, e.end.user);
  }
}

// Collects the runs of one crossing contour's edges that lie inside the box.
class RunCollector {
 public:
  RunCollector(std::vector<StrokeRun>& runs, const Spaces& spaces)
      : runs_(&runs), spaces_(&spaces) {}

  void add_contour(const Vertex& start, const std::vector<Edge>& edges, const CutBox& box) {
    double travelled = 0;
    Vertex from = start;
    for (const Edge& edge : edges) {
      const double length = edge_length(from, edge);
      if (edge.verb != PathVerb::LineTo) {
        // Curves that survive subdivision lie wholly inside.
        if (!open_) start_run(from, travelled);
        append_edge(run_.path, edge);
      } else {
        double t0 = 0, t1 = 0;
        if (!clip_segment(from.at, edge.end.at, box, t0, t1)) {
          finish_run();
        } else {
          if (t0 > 0 || !open_) {
            start_run(spaces_->along(from, edge.end, t0), travelled + t0 * length);
          }
          const Vertex exit = spaces_->along(from, edge.end, t1);
          run_.path.push_back(PathElement::line_to(exit.user));
          if (t1 < 1) finish_run();
        }
      }
      travelled += length;
      from = edge.end;
    }
    finish_run();
  }

 private:
  void start_run(const Vertex& at, double offset) {
    finish_run();
    run_ = {{PathElement::move_to(at.user)}, offset};
    open_ = true;
  }
  void finish_run() {
    if (open_ && run_.path.size() > 1) runs_->push_back(std::move(run_));
    run_ = {};
    open_ = false;
  }

  std::vector<StrokeRun>* runs_;
  const Spaces* spaces_;
  StrokeRun run_;
  bool open_ = false;
};

}  // namespace

bool clip_segment(Point a, Point b, const CutBox& box, double& t0, double& t1) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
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

bool path_within_box(const Path& path, const Affine& to_box, const CutBox& box) {
  bool started = false;
  for (const PathElement& e : path) {
    const int count = e.point_count();
    // A path that opens with a segment draws it from the origin.
    if (!started && count > 0 && e.verb != PathVerb::MoveTo &&
        !inside(to_box.apply({0, 0}), box)) {
      return false;
    }
    started = started || count > 0;
    for (int k = 0; k < count; ++k) {
      if (!inside(to_box.apply(e.points[static_cast<std::size_t>(k)]), box)) return false;
    }
  }
  return true;
}

Path cut_fill_to_box(const Path& path, const Affine& to_box, const CutBox& box) {
  const BoxSide sides[4] = {
      {kLeft, box.left}, {kRight, box.right}, {kTop, box.top}, {kBottom, box.bottom}};
  const Spaces spaces{to_box, to_box.inverted()};
  Path out;
  for (const ContourSpan& span : read_spans(path)) {
    if (span.first == span.end) continue;
    if (span_within(path, span, to_box, box)) {
      append_span(out, path, span);
      continue;
    }
    const Vertex start = spaces.vertex(span.start);
    // A fill closes every contour.
    std::vector<Edge> polygon = read_edges(path, span, start, spaces, box);
    polygon.push_back(line_edge(start));
    for (const BoxSide& side : sides) {
      polygon = clip_polygon(polygon, side, spaces);
      if (polygon.empty()) break;
    }
    if (polygon.empty()) continue;
    out.push_back(PathElement::move_to(polygon.back().end.user));
    for (const Edge& edge : polygon) append_edge(out, edge);
    out.push_back(PathElement::close());
  }
  return out;
}

std::vector<StrokeRun> cut_stroke_to_box(const Path& path, const Affine& to_box,
                                         const CutBox& box) {
  const Spaces spaces{to_box, to_box.inverted()};
  std::vector<StrokeRun> runs;
  StrokeRun whole;  // contours wholly inside keep their closes and joins
  RunCollector collector(runs, spaces);
  for (const ContourSpan& span : read_spans(path)) {
    if (span_within(path, span, to_box, box)) {
      append_span(whole.path, path, span);
      continue;
    }
    const Vertex start = spaces.vertex(span.start);
    std::vector<Edge> edges = read_edges(path, span, start, spaces, box);
    if (span.closed) edges.push_back(line_edge(start));
    collector.add_contour(start, edges, box);
  }
  if (!whole.path.empty()) runs.push_back(std::move(whole));
  return runs;
}

double stroked_length(const Path& path) {
  double length = 0;
  for (const ContourSpan& span : read_spans(path)) {
    Point from = span.start;
    for (std::size_t i = span.first; i < span.end; ++i) {
      length += segment_length(from, path[i]);
      from = end_point(path[i]);
    }
    if (span.closed) length += distance(from, span.start);
  }
  return length;
}

}  // namespace tarnwick
