#include "raster/draw_node.h"

#include <optional>
#include <type_traits>

#include "raster/raster_image.h"
#include "raster/raster_markers.h"
#include "raster/raster_path.h"
#include "raster/raster_text.h"

namespace tarnwick::raster {

namespace {

void draw_path(Canvas& canvas, const PathNode& node, const Affine& transform,
               const CoverageMask* mask) {
  const auto path = raster_path_from_elements(node.path);
  if (!path) return;
  if (node.fill) fill_path(canvas, *path, paint_from(*node.fill), node.fill_rule, transform, mask);
  if (node.stroke) {
    stroke_path(canvas, *path, paint_from(node.stroke->color),
                raster_stroke_from_spec(*node.stroke), transform, mask);
  }
}

void draw_children(Canvas& canvas, const GroupNode& group, const Affine& transform,
                   const CoverageMask* mask, const SharedRasterCaches* caches) {
  for (const SceneNode& child : group.children)
    draw_node_raster(canvas, child, transform, mask, caches);
}

void draw_group(Canvas& canvas, const GroupNode& group, const Affine& transform,
                const CoverageMask* mask, const SharedRasterCaches* caches) {
  const Affine composed = transform.then_after(group.transform);
  std::optional<CoverageMask> clip;
  const CoverageMask* children_mask = mask;
  if (group.clip) {
    if (const auto path = raster_path_from_elements(group.clip->path)) {
      clip.emplace(canvas);
      // A clip that covers nothing of this canvas hides every child.
      if (!fill_coverage(*clip, *path, group.clip->fill_rule, composed)) return;
      if (mask) clip->multiply_by(*mask);
      children_mask = &*clip;
    }
  }
  // NaN and opacities of 1 or more draw directly; at 0 or below nothing would show.
  if (group.opacity < 1.0f) {
    if (!(group.opacity > 0.0f)) return;
    Canvas layer = Canvas::layer_for(canvas);
    draw_children(layer, group, composed, children_mask, caches);
    composite_layer(canvas, layer, group.opacity);
  } else {
    draw_children(canvas, group, composed, children_mask, caches);
  }
}

}  // namespace

void draw_node_raster(Canvas& canvas, const SceneNode& node, const Affine& transform,
                      const CoverageMask* mask, const SharedRasterCaches* caches) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, PathNode>) {
          draw_path(canvas, n, transform, mask);
        } else if constexpr (std::is_same_v<T, TextNode>) {
          draw_text_raster(canvas, n, transform, mask);
        } else if constexpr (std::is_same_v<T, ImageNode>) {
          draw_image_raster(canvas, n, transform, mask, caches);
        } else if constexpr (std::is_same_v<T, MarkersNode>) {
          draw_markers_raster(canvas, n, transform, mask, caches);
        } else {
          draw_group(canvas, n, transform, mask, caches);
        }
      },
      static_cast<const SceneNode::variant&>(node));
}

}  // namespace tarnwick::raster
