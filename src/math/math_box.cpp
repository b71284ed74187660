/*
 * Joins item lists at either end and moves one box's items into another with a shift. append and
 * prepend move the shorter list item by item; when append would otherwise have to grow back_ for a
 * longer incoming list, the two lists swap first. append_box_at shifts each item in place and then
 * joins the lists. append_on_baseline uses it to build a row left to right with a pen.
 */
#include "common/overloaded.h"
#include "math/math_box.h"

#include <algorithm>
#include <utility>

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

void ItemList::append(ItemList&& other) {
  // Example: 2 items here, 10 incoming, spare room 3. The lists swap, and prepend then puts the
  // former 2 items in front of the 10. With enough room reserved, no swap happens.
  if (size() < other.size() && back_.capacity() - back_.size() < other.size()) {
    std::swap(*this, other);
    prepend(std::move(other));
    return;
  }
  for (MathItem& item : other) back_.push_back(std::move(item));
  // Leaves the moved-from list empty rather than holding moved-out items.
  other = ItemList();
}

void ItemList::prepend(ItemList&& other) {
  if (size() < other.size()) {
    std::swap(*this, other);
    append(std::move(other));
    return;
  }
  // front_ is stored reversed, so walking other from its last item to its first leaves other[0]
  // last in front_, where operator[] reads it as index 0.
  for (std::size_t i = other.size(); i-- > 0;) front_.push_back(std::move(other[i]));
  other = ItemList();
}

void append_box_at(ItemList& items, MathBox&& box, float dx, float dy) {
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
  items.append(std::move(box.items));
}

void append_on_baseline(MathBox& box, MathBox&& part, float& pen) {
  box.ascent = std::max(box.ascent, part.ascent);
  box.depth = std::max(box.depth, part.depth);
  const float width = part.width;
  // The width is read before the move, since part is moved from.
  append_box_at(box.items, std::move(part), pen, 0);
  pen += width;
}

Path translate_path(const Path& path, double dx, double dy) {
  Path moved = path;
  translate_in_place(moved, dx, dy);
  return moved;
}

}  // namespace tarnwick::math
