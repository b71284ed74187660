#pragma once
// The paths, paints and transforms the PDF writer draws with, in 32-bit floats as the page
// content holds them.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/path_replay.h"
#include "core/scene.h"

namespace tarnwick::pdf {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// [a b c d e f] maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool is_finite() const;
  static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
};

struct Fill {
  Rgb color;
  float opacity = 1;  // 0 to 1
  FillRule rule = FillRule::NonZero;
};

struct Stroke {
  float width = 1;
  Rgb color;
  float opacity = 1;  // 0 to 1
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 10;
  std::optional<std::vector<float>> dash;
  float dash_offset = 0;
};

// Subpaths of straight and cubic segments, built by the clean-up rules of core/path_replay.h:
// every subpath starts with a move, and a segment after a close starts again from the closed
// subpath's first point. Quadratic segments are written as the cubic that traces the same curve,
// its control points rounded to 32-bit floats.
class PdfPath : public PathNormalizer<PdfPath> {
 public:
  enum class Verb : std::uint8_t { Move, Line, Cubic, Close };

  // True when every coordinate is finite.
  bool is_finite() const;

  const std::vector<Verb>& verbs() const { return verbs_; }
  const std::vector<float>& coords() const { return coords_; }  // x, y pairs in verb order

  // The bounds of every point, control points included: left, top, right, bottom.
  std::optional<std::array<float, 4>> bounds() const;

  // False when each subpath lies on one straight line, control points included: a fill of such
  // a path covers nothing.
  bool encloses_area() const;

 private:
  friend class PathNormalizer<PdfPath>;
  void append_move(PointF at) {
    verbs_.push_back(Verb::Move);
    coords_.insert(coords_.end(), {at.x, at.y});
  }
  void replace_move(PointF at) {
    coords_[coords_.size() - 2] = at.x;
    coords_.back() = at.y;
  }
  void append_line(PointF end) {
    verbs_.push_back(Verb::Line);
    coords_.insert(coords_.end(), {end.x, end.y});
  }
  void append_cubic(Point c1, Point c2, PointF end) {
    verbs_.push_back(Verb::Cubic);
    coords_.insert(coords_.end(),
                   {to_f32(c1.x), to_f32(c1.y), to_f32(c2.x), to_f32(c2.y), end.x, end.y});
  }
  void append_close() { verbs_.push_back(Verb::Close); }

  std::vector<Verb> verbs_;
  std::vector<float> coords_;
};

}  // namespace tarnwick::pdf
