#pragma once
// Which values of a scene the back ends can draw. A scene holds whatever numbers it is given;
// the raster renderer draws in 32-bit floats and leaves out what it cannot draw as given. The
// PDF writer leaves out the same things; the SVG writer leaves out the groups, strokes and clips
// its readers would otherwise replace with defaults of their own (other numbers it writes as
// they are). Every rule here is the raster renderer's:
// - a group whose transform is not finite draws nothing, its children included;
// - a path, marker template or clip path with a point that is not finite draws nothing (a clip
//   that cannot be drawn leaves its group unclipped);
// - a stroke whose width is negative or not finite is not drawn (the fill still is);
// - an image whose rectangle is not finite and a text run whose origin or size is not finite
//   draw nothing.
// "Finite" means finite once rounded to a 32-bit float: a value past the float range cannot be
// drawn either.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/embedded_image.h"
#include "core/geometry.h"
#include "core/path_replay.h"
#include "core/scene.h"

namespace tarnwick {

inline bool finite_f32(double v) { return std::isfinite(to_f32(v)); }

// The bounds of 32-bit points, and whether they can be drawn: every point finite, and the
// extents too (points near ±FLT_MAX on both sides give an infinite width).
class PointBounds {
 public:
  void add(float x, float y) {
    finite_ = finite_ && std::isfinite(x) && std::isfinite(y);
    left_ = std::min(left_, x);
    right_ = std::max(right_, x);
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
  }
  // True for no points at all.
  bool finite() const {
    return finite_ && (empty() || (std::isfinite(right_ - left_) && std::isfinite(bottom_ - top_)));
  }
  bool empty() const { return left_ > right_; }
  float left() const { return left_; }
  float top() const { return top_; }
  float right() const { return right_; }
  float bottom() const { return bottom_; }

 private:
  bool finite_ = true;
  float left_ = INFINITY, top_ = INFINITY, right_ = -INFINITY, bottom_ = -INFINITY;
};

// A path as the back ends would build it (core/path_replay.h): how many points it holds and
// whether they can be drawn. A path of fewer than two points has nothing to draw.
struct PathShape {
  std::size_t points = 0;
  bool finite = true;
  bool drawable() const { return points >= 2 && finite; }
};
PathShape path_shape(const Path& elements);

inline bool transform_is_drawable(const Affine& t) {
  return finite_f32(t.a) && finite_f32(t.b) && finite_f32(t.c) && finite_f32(t.d) &&
         finite_f32(t.e) && finite_f32(t.f);
}

// A width of 0 is usable and paints nothing.
inline bool stroke_width_is_usable(double width) {
  const float w = to_f32(width);
  return std::isfinite(w) && w >= 0.0f;
}
inline bool stroke_width_paints(double width) {
  return stroke_width_is_usable(width) && to_f32(width) > 0.0f;
}

// The rectangle's corner and spans are finite; a span of 0 is usable and covers nothing.
inline bool image_destination_is_drawable(const ImageDestination& place) {
  return finite_f32(place.left) && finite_f32(place.top) && finite_f32(place.width) &&
         finite_f32(place.height);
}

inline bool text_run_is_drawable(const TextNode& node, const ShapedRun& run) {
  return finite_f32(node.x) && finite_f32(node.y) && std::isfinite(run.size);
}

}  // namespace tarnwick
