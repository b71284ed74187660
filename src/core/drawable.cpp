#include "core/drawable.h"

#include <optional>

namespace tarnwick {

namespace {

// Takes a path by the clean-up rules and keeps only its point count and bounds. A move's point
// is held back until the next verb: a move directly after it replaces it.
class ShapeOfPath : public PathNormalizer<ShapeOfPath> {
 public:
  PathShape shape() {
    take_move();
    return {points_given(), bounds_.finite()};
  }

 private:
  friend class PathNormalizer<ShapeOfPath>;
  void append_move(PointF at) {
    take_move();
    move_ = at;
  }
  void replace_move(PointF at) { move_ = at; }
  void append_line(PointF end) {
    take_move();
    bounds_.add(end.x, end.y);
  }
  void append_cubic(Point c1, Point c2, PointF end) {
    take_move();
    bounds_.add(static_cast<float>(c1.x), static_cast<float>(c1.y));
    bounds_.add(static_cast<float>(c2.x), static_cast<float>(c2.y));
    bounds_.add(end.x, end.y);
  }
  void append_close() {}
  void take_move() {
    if (move_) bounds_.add(move_->x, move_->y);
    move_.reset();
  }

  PointBounds bounds_;
  std::optional<PointF> move_;
};

}  // namespace

PathShape path_shape(const Path& elements) {
  ShapeOfPath shape;
  replay_path(elements, shape);
  return shape.shape();
}

}  // namespace tarnwick
