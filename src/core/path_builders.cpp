#include "core/path_builders.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/huge_pages.h"
#include "common/worker_pool.h"
#include "core/polyline_walk.h"

namespace tarnwick {

namespace {

void append_polyline(Path& path, std::span<const Point> points) {
  if (points.empty()) return;
  path.push_back(PathElement::move_to(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path.push_back(PathElement::line_to(points[i]));
}

}  // namespace

StrokeSpec make_stroke(Rgba8 color, const StrokeOptions& options) {
  StrokeSpec stroke;
  if (options.dash && options.dash->size() >= 2) stroke.dash = options.dash;
  stroke.width = options.width;
  stroke.color = color;
  stroke.cap = options.cap;
  stroke.join = options.join;
  return stroke;
}

void push_path_node(Scene& scene, std::span<const Point> points, std::optional<Rgba8> stroke_color,
                    std::optional<Rgba8> fill_color, bool close, const StrokeOptions& stroke,
                    FillRule fill_rule) {
  PathNode node;
  node.path.reserve(points.size() + 1);
  append_polyline(node.path, points);
  if (close && !points.empty()) node.path.push_back(PathElement::close());
  if (stroke_color) node.stroke = make_stroke(*stroke_color, stroke);
  node.fill = fill_color;
  node.fill_rule = fill_rule;
  append_node(scene, std::move(node));
}

namespace {

// The device points of a data polyline, by index.
struct MappedPoints {
  const DeviceMapping* mapping;
  std::span<const double> xs, ys;
  std::size_t count;

  std::size_t size() const { return count; }
  std::optional<Point> at(std::size_t i) const {
    if (i >= count) return std::nullopt;
    return mapping->map(xs[i], ys[i]);
  }
};

// The points of one run, all taken as finite.
struct RunPoints {
  std::span<const Point> run;

  std::size_t size() const { return run.size(); }
  std::optional<Point> at(std::size_t i) const {
    if (i >= run.size()) return std::nullopt;
    return run[i];
  }
};

PathElement element_of(const PolylineVertex& v) {
  return v.kind == PolylineVertex::Kind::RunStart ? PathElement::move_to(v.point)
                                                  : PathElement::line_to(v.point);
}

// Points per piece of a long thinned line walked on the pool.
constexpr std::size_t kPiecePoints = std::size_t{1} << 13;

// A long thinned line is walked in pieces and the pieces are joined in order, so that the path
// is the one a single walk gives. The walk's state after its thinner keeps a point on meeting
// the next depends on those two points alone, and before the first point of a run on nothing at
// all. So workers walk pieces ahead from a guess: from the piece's first run start, or, inside a
// run, as if the walk had just kept a point by a restart. The true walk, on the calling thread,
// goes through a guessed piece only until it keeps a point that the guess kept the same way (a
// restart or a run start, at the same index): from there on the two walks are one, so the
// guess's points are the true ones and its state at the end of the piece is the true state. A
// piece without a finished guess, or whose guess the true walk never meets, the true walk walks
// in full, as one walk would; so a worker that the machine runs late delays nothing.
struct PieceGuess {
  std::size_t first = SIZE_MAX;  // index of the guess's first point; SIZE_MAX: no guess
  std::vector<PolylineVertex> kept;
  std::optional<PolylineWalk<MappedPoints>> end;  // the walk's state at the end of the piece
};

// Points walked between two looks at whether the guess is still wanted.
constexpr std::size_t kGuessStride = 2048;

PieceGuess guess_piece(const MappedPoints& points, const PolylineOptions& options,
                       std::size_t begin, std::size_t end, const std::atomic<bool>& finished) {
  PieceGuess guess;
  // The first point with two finite points after it, early enough that the guess resumes
  // inside the piece.
  for (std::size_t a = begin; a + 2 <= end; ++a) {
    if (!points.at(a) || !points.at(a + 1) || !points.at(a + 2)) continue;
    PolylineWalk walk(points, options.simplify, options.threshold);
    std::size_t from = a;  // a run starts at a
    if (a > 0 && points.at(a - 1)) {
      guess.kept.push_back(walk.resume_after_restart(a));
      from = a + 2;
    }
    for (; from < end; from += kGuessStride) {
      if (finished.load(std::memory_order_relaxed)) return PieceGuess{};
      walk.walk(from, std::min(end, from + kGuessStride), [&](const PolylineVertex& v) {
        guess.kept.push_back(v);
        return false;
      });
    }
    guess.first = a;
    guess.end.emplace(walk);
    break;
  }
  return guess;
}

// Appends the line's subpaths to `path`.
void walk_in_pieces(const MappedPoints& points, const PolylineOptions& options,
                    std::size_t piece_length, Path& path) {
  const std::size_t n = points.size();
  const std::size_t pieces = (n + piece_length - 1) / piece_length;
  enum : int { kFree, kTaken, kGuessed };
  std::vector<PieceGuess> guesses(pieces);
  const auto states = std::make_unique<std::atomic<int>[]>(pieces);
  std::atomic<std::size_t> next_guess{1};  // the true walk starts on piece 0 itself
  std::atomic<bool> finished{false};

  const auto guess_ahead = [&] {
    while (!finished.load(std::memory_order_relaxed)) {
      const std::size_t k = next_guess.fetch_add(1, std::memory_order_relaxed);
      int expected = kFree;
      if (k >= pieces) return;
      if (!states[k].compare_exchange_strong(expected, kTaken)) continue;  // the true walk is there
      guesses[k] = guess_piece(points, options, k * piece_length,
                               std::min(n, (k + 1) * piece_length), finished);
      states[k].store(kGuessed, std::memory_order_release);
    }
  };

  const auto walk_true = [&] {
    struct Finish {
      std::atomic<bool>& finished;
      ~Finish() { finished.store(true); }
    } finish{finished};
    PolylineWalk walk(points, options.simplify, options.threshold);
    for (std::size_t k = 0; k < pieces; ++k) {
      // A piece no worker has started is taken from them. One still being guessed is walked here
      // meanwhile, and joined once its guess is done.
      int state = kFree;
      const bool taken = states[k].compare_exchange_strong(state, kTaken);
      const PieceGuess* guess = nullptr;
      std::size_t next = 0;  // the guess's first point not before the true walk's last
      bool joined = false;
      const auto join = [&](const PolylineVertex& v) {
        path.push_back(element_of(v));
        if (guess == nullptr || v.kind == PolylineVertex::Kind::Other || v.index < guess->first) {
          return false;
        }
        while (next < guess->kept.size() && guess->kept[next].index < v.index) ++next;
        joined = next < guess->kept.size() && guess->kept[next].index == v.index &&
                 guess->kept[next].kind == v.kind;
        return joined;
      };
      const std::size_t end = std::min(n, (k + 1) * piece_length);
      for (std::size_t from = k * piece_length; from < end && !joined; from += kGuessStride) {
        if (!taken && guess == nullptr &&
            states[k].load(std::memory_order_acquire) == kGuessed) {
          guess = &guesses[k];
        }
        walk.walk(from, std::min(end, from + kGuessStride), join);
      }
      if (joined) {
        for (std::size_t j = next + 1; j < guess->kept.size(); ++j) {
          path.push_back(element_of(guess->kept[j]));
        }
        walk = *guess->end;
      }
      // A finished guess is no longer written by its worker: its points go now rather than at
      // the end, so a line that cannot be thinned holds one piece's guess at a time.
      if (guess != nullptr) guesses[k] = PieceGuess{};
    }
  };

  pool::run_alongside(pool::concurrency() - 1, guess_ahead, walk_true);
}

}  // namespace

void flush_polyline_run(bool simplify, std::vector<Point>& run, Path& path, double threshold) {
  const RunPoints points{run};
  PolylineWalk walk(points, simplify, threshold);
  walk.walk(0, run.size(), [&](const PolylineVertex& v) {
    path.push_back(element_of(v));
    return false;
  });
  run.clear();
}

void push_polyline(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                   const DeviceMapping& mapping, Rgba8 stroke_color, const StrokeOptions& stroke,
                   const PolylineOptions& options) {
  push_polyline_in_pieces(scene, xs, ys, mapping, stroke_color, stroke, options, kPiecePoints);
}

void push_polyline_in_pieces(Scene& scene, std::span<const double> xs, std::span<const double> ys,
                             const DeviceMapping& mapping, Rgba8 stroke_color,
                             const StrokeOptions& stroke, const PolylineOptions& options,
                             std::size_t piece_length) {
  const MappedPoints points{&mapping, xs, ys, std::min(xs.size(), ys.size())};
  const std::size_t n = points.size();
  const bool thinned = options.simplify && !(options.threshold <= 0);
  PathNode node;
  // Size the path once, for every point unthinned and for half of them thinned, rather than
  // regrowing a buffer that may reach tens of megabytes: every fresh page costs a fault, and
  // pages of the reservation that are never written are never touched.
  const std::size_t reserved = thinned ? n / 2 + 2 : n;
  node.path.reserve(reserved);
  advise_huge_pages(node.path.data(), reserved * sizeof(PathElement));
  if (thinned && piece_length > 0 && n >= 2 * piece_length) {
    walk_in_pieces(points, options, piece_length, node.path);
  } else {
    PolylineWalk walk(points, options.simplify, options.threshold);
    walk.walk(0, n, [&](const PolylineVertex& v) {
      node.path.push_back(element_of(v));
      return false;
    });
  }
  node.stroke = make_stroke(stroke_color, stroke);
  append_node(scene, std::move(node));
}

void push_band(Scene& scene, std::span<const double> seq, std::span<const double> lo,
               std::span<const double> hi, Rgba8 fill_color, bool swap_axes,
               const DeviceMapping& mapping) {
  const std::size_t n = std::min({seq.size(), lo.size(), hi.size()});
  if (n < 2) return;
  auto map = [&](double along, double bound) {
    return swap_axes ? mapping.map(bound, along) : mapping.map(along, bound);
  };
  std::vector<Point> polygon;
  polygon.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    if (auto p = map(seq[i], lo[i])) polygon.push_back(*p);
  }
  for (std::size_t j = n; j-- > 0;) {
    if (auto p = map(seq[j], hi[j])) polygon.push_back(*p);
  }
  if (polygon.size() < 3) return;
  PathNode node;
  node.path.reserve(polygon.size() + 1);
  append_polyline(node.path, polygon);
  node.path.push_back(PathElement::close());
  node.fill = fill_color;
  append_node(scene, std::move(node));
}

}  // namespace tarnwick
