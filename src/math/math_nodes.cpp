/*
 * Turns a finished box into scene nodes at (x, y): a text node for each glyph run and a path node
 * for each filled or stroked path. Each node is drawn in the item's own colour, or in the call's
 * colour when the item has none.
 */
#include <variant>

#include "common/overloaded.h"
#include "math/label_layout.h"

namespace tarnwick::math {

namespace {

}  // namespace

void append_math_nodes(Scene& scene, MathBox&& box, double x, double y, Rgba8 color) {
  // The origin is narrowed to 32 bits once, so runs and paths share the same rounded position even
  // though paths are translated in 64 bits.
  const float x32 = static_cast<float>(x), y32 = static_cast<float>(y);
  for (MathItem& item : box.items) {
    SceneNode node = std::visit(
        Overloaded{
            [&](GlyphRunItem& run) -> SceneNode {
              TextNode text;
              text.runs.push_back(std::move(run.run));
              text.x = x32 + run.dx;
              text.y = y32 + run.dy;
              text.color = run.color.value_or(color);
              return text;
            },
            [&](FilledPathItem& fill) -> SceneNode {
              PathNode path;
              path.path = translate_path(fill.path, x32, y32);
              path.fill = fill.color.value_or(color);
              return path;
            },
            [&](StrokedPathItem& stroke) -> SceneNode {
              PathNode path;
              path.path = translate_path(stroke.path, x32, y32);
              path.stroke = StrokeSpec{std::nullopt, stroke.width, stroke.color.value_or(color),
                                       LineCap::Round, LineJoin::Round};
              return path;
            },
        },
        item);
    // Nodes are added in item order, which keeps the box's drawing order.
    append_node(scene, std::move(node));
  }
}

}  // namespace tarnwick::math
