#include "common/overloaded.h"
#include "math/math_box.h"

#include <iterator>

namespace tarnwick::math {

namespace {

void translate_in_place(Path& path, double dx, double dy) {
  for (PathElement& element : path) {
    for (int i = 0; i < element.point_count(); ++i) {
      element.points[i].x += dx;
      element.points[i].y += dy;
    }
  }
}

}  // namespace

std::optional<Rgba8>& item_color(MathItem& item) {
  return std::visit([](auto& piece) -> std::optional<Rgba8>& { return piece.color; }, item);
}

void append_box_at(std::vector<MathItem>& items, MathBox&& box, float dx, float dy) {
  if (dx != 0 || dy != 0) {
    const double wide_dx = dx, wide_dy = dy;
    for (MathItem& item : box.items) {
      std::visit(Overloaded{[&](GlyphRunItem& run) {
                              run.dx = run.dx + dx;
                              run.dy = run.dy + dy;
                            },
                            [&](FilledPathItem& fill) { translate_in_place(fill.path, wide_dx, wide_dy); },
                            [&](StrokedPathItem& stroke) {
                              translate_in_place(stroke.path, wide_dx, wide_dy);
                            }},
                 item);
    }
  }
  // A box placed first at the origin (a nucleus, the first atom of a list) hands its whole list
  // over, so that chains of scripts on scripts stay linear in the number of items.
  if (items.empty()) {
    items = std::move(box.items);
    return;
  }
  items.insert(items.end(), std::make_move_iterator(box.items.begin()),
               std::make_move_iterator(box.items.end()));
}

Path translate_path(const Path& path, double dx, double dy) {
  Path moved = path;
  translate_in_place(moved, dx, dy);
  return moved;
}

}  // namespace tarnwick::math
