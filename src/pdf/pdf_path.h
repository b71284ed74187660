#pragma once
// The paths, paints and transforms the PDF writer draws with, in 32-bit floats as the page
// content holds them.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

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

// How far a stroke's paint can reach beyond its path, per unit of line width: half a width, or
// the miter tip with miter joins, or the corner of a square cap.
double reach_per_width(const Stroke& stroke);

// Subpaths of straight and cubic segments. Every subpath starts with a move; a segment after a
// close starts again from the closed subpath's first point.
class PdfPath {
 public:
  enum class Verb : std::uint8_t { Move, Line, Cubic, Close };

  void move_to(float x, float y);
  void line_to(float x, float y);
  // A quadratic segment, written as the cubic that traces the same curve.
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();

  // True when the path holds at least one segment.
  bool has_segments() const { return segments_ > 0; }
  // True when every coordinate is finite.
  bool is_finite() const;

  const std::vector<Verb>& verbs() const { return verbs_; }
  const std::vector<float>& coords() const { return coords_; }  // x, y pairs in verb order

  // The bounds of every point, control points included: left, top, right, bottom.
  std::optional<std::array<float, 4>> bounds() const;

 private:
  void ensure_open_subpath();

  std::vector<Verb> verbs_;
  std::vector<float> coords_;
  std::size_t segments_ = 0;
  bool open_ = false;                // a move has started the current subpath and no close ended it
  float start_x_ = 0, start_y_ = 0;  // first point of the current subpath
  float last_x_ = 0, last_y_ = 0;    // current point
};

}  // namespace tarnwick::pdf
