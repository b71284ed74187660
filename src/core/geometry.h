#pragma once
// Points, affine transforms and path elements: the geometry every node kind is made of.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwick {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// [a b c d e f] maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // this ∘ inner: first inner, then this.
  Affine then_after(const Affine& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,
            a * inner.c + c * inner.d, b * inner.c + d * inner.d,
            a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  // The transform that undoes this one; none when it is singular or its determinant is not
  // finite.
  std::optional<Affine> inverted() const {
    const double det = a * d - b * c;
    if (!std::isfinite(det) || det == 0) return std::nullopt;
    return Affine{d / det,  -b / det, -c / det, a / det, (c * f - d * e) / det,
                  (b * e - a * f) / det};
  }
  // Exactly [1 0 0 1 0 0], by floating-point equality (a negative zero counts as zero).
  bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  // The most the linear part stretches a length: its larger singular value, the square root of
  // the larger eigenvalue of MᵀM, written as sums of squares so that nothing cancels.
  double largest_stretch() const {
    const double p = a * a + b * b, q = c * c + d * d, r = a * c + b * d;
    return std::sqrt(0.5 * (p + q) + std::sqrt(0.25 * (p - q) * (p - q) + r * r));
  }
  bool operator==(const Affine&) const = default;
};

enum class PathVerb : std::uint8_t { MoveTo = 0, LineTo = 1, QuadTo = 2, CurveTo = 3, Close = 4 };

// A verb and up to three points; slots a verb does not use are ignored (and zero as built here).
// QuadTo uses (control, end), CurveTo (control 1, control 2, end), MoveTo and LineTo the first.
struct PathElement {
  PathVerb verb = PathVerb::MoveTo;
  std::array<Point, 3> points{};

  static PathElement move_to(Point p) { return {PathVerb::MoveTo, {p, {}, {}}}; }
  static PathElement line_to(Point p) { return {PathVerb::LineTo, {p, {}, {}}}; }
  static PathElement quad_to(Point c, Point p) { return {PathVerb::QuadTo, {c, p, {}}}; }
  static PathElement curve_to(Point c1, Point c2, Point p) { return {PathVerb::CurveTo, {c1, c2, p}}; }
  static PathElement close() { return {PathVerb::Close, {}}; }

  // How many of the point slots the verb uses.
  int point_count() const {
    switch (verb) {
      case PathVerb::MoveTo:
      case PathVerb::LineTo: return 1;
      case PathVerb::QuadTo: return 2;
      case PathVerb::CurveTo: return 3;
      case PathVerb::Close: return 0;
    }
    return 0;
  }
  bool operator==(const PathElement&) const = default;
};

using Path = std::vector<PathElement>;

}  // namespace tarnwick
