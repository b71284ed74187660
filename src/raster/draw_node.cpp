#include "raster/draw_node.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/scene_walk.h"
#include "raster/node_reach.h"
#include "raster/raster_image.h"
#include "raster/raster_markers.h"
#include "raster/raster_path.h"
#include "raster/raster_text.h"
#include "raster/sampled_stroke.h"
#include "raster/stroke_route.h"

namespace tarnwick::raster {

namespace {

// False only when a banded render has found that the node, drawn under `transform`, cannot
// change a pixel of the canvas.
template <class Node>
bool may_reach(const std::unordered_map<const Node*, NodeReach>& reaches, const Node& node,
               const Affine& transform, const Canvas& canvas) {
  const auto found = reaches.find(&node);
  return found == reaches.end() || !(found->second.transform == transform) ||
         reach_meets(found->second.reach, canvas.place().area());
}

// The stroke takes the route decided for it (raster/stroke_route.h); in a banded render a long
// stroked path comes prepared, route and all, from the caches.
void draw_path(Canvas& canvas, const PathNode& node, const Affine& transform,
               const CoverageMask* mask, const SharedRasterCaches* caches,
               std::optional<MaskRows>& sample_rows) {
  if (caches && !may_reach(caches->path_reach, node, transform, canvas)) return;
  const PreparedPath* prepared = nullptr;
  if (caches) {
    const auto found = caches->prepared_paths.find(&node);
    if (found != caches->prepared_paths.end() && found->second.transform == transform) {
      prepared = &found->second;
    }
  }
  StrokeRoute route = StrokeRoute::Nothing;
  std::optional<SampledStroke> own_sampled;
  const SampledStroke* sampled = nullptr;
  if (prepared) {
    route = prepared->route;
    if (prepared->sampled) sampled = &*prepared->sampled;
  } else if (node.stroke) {
    const RasterStroke stroke = raster_stroke_from_spec(*node.stroke);
    route = stroke_route(node.path, stroke, transform, canvas.place().raster);
    if (route == StrokeRoute::Sampled) {
      own_sampled = prepare_sampled_stroke(node.path, stroke, *device_matrix(transform),
                                           canvas.place().raster);
      sampled = &*own_sampled;
    }
  }
  std::optional<RasterPath> converted;
  const RasterPath* path = prepared && prepared->path ? &*prepared->path : nullptr;
  if (!path && (node.fill || route == StrokeRoute::Cairo)) {
    converted = raster_path_from_elements(node.path);
    if (!converted) return;
    path = &*converted;
  }
  if (node.fill) fill_path(canvas, *path, paint_from(*node.fill), node.fill_rule, transform, mask);
  switch (route) {
    case StrokeRoute::Nothing: return;
    case StrokeRoute::Sampled:
      if (!sample_rows) sample_rows = sample_rows_for(canvas.width());
      draw_sampled_stroke(canvas, *sampled, paint_from(node.stroke->color), mask, &*sample_rows);
      return;
    case StrokeRoute::Cairo:
      stroke_path(canvas, *path, paint_from(node.stroke->color),
                  raster_stroke_from_spec(*node.stroke), transform, mask,
                  prepared ? &prepared->boxes : nullptr);
      return;
  }
}

// Where the nodes of one level are drawn: the canvas (an opacity layer inside a translucent
// group) and the clip mask.
struct DrawTarget {
  Canvas* canvas;
  const CoverageMask* mask;
};

class RasterDraw {
 public:
  RasterDraw(Canvas& canvas, const Affine& transform, const CoverageMask* mask,
             const SharedRasterCaches* caches)
      : transforms_(transform), caches_(caches) {
    targets_.push_back({&canvas, mask});
  }

  void operator()(const PathNode& node) {
    draw_path(*target().canvas, node, transforms_.current(), target().mask, caches_,
              sample_rows_);
  }
  void operator()(const TextNode& node) {
    const PlacedText* placed = nullptr;
    if (caches_) {
      const auto found = caches_->placed_text.find(&node);
      if (found != caches_->placed_text.end()) placed = &found->second;
    }
    draw_text_raster(*target().canvas, node, transforms_.current(), target().mask, placed);
  }
  void operator()(const ImageNode& node) {
    draw_image_raster(*target().canvas, node, transforms_.current(), target().mask, caches_);
  }
  void operator()(const MarkersNode& node) {
    draw_markers_raster(*target().canvas, node, transforms_.current(), target().mask, caches_);
  }

  bool enter_group(const GroupNode& group) {
    // NaN and opacities of 1 or more draw directly; at 0 or below nothing would show.
    if (group.opacity < 1.0f && !(group.opacity > 0.0f)) return false;
    const DrawTarget outer = target();
    // Neither a mask nor a layer for a group whose children cannot reach this canvas.
    if (caches_ &&
        !may_reach(caches_->group_reach, group, transforms_.current(), *outer.canvas)) {
      return false;
    }
    DrawTarget inner = outer;
    if (group.clip) {
      if (const auto path = raster_path_from_elements(group.clip->path)) {
        auto clip = std::make_unique<CoverageMask>(*outer.canvas);
        const Affine composed = transforms_.current().then_after(group.transform);
        // A clip that covers nothing of this canvas hides every child.
        if (!fill_coverage(*clip, *path, group.clip->fill_rule, composed)) return false;
        if (outer.mask) clip->multiply_by(*outer.mask);
        inner.mask = clip.get();
        clips_.push_back(std::move(clip));
      }
    }
    if (group.opacity < 1.0f) {
      layers_.push_back(std::make_unique<Canvas>(Canvas::layer_for(*outer.canvas)));
      inner.canvas = layers_.back().get();
    }
    transforms_.enter(group);
    targets_.push_back(inner);
    return true;
  }

  void leave_group(const GroupNode& group) {
    const DrawTarget inner = target();
    targets_.pop_back();
    transforms_.leave();
    const DrawTarget outer = target();
    if (inner.canvas != outer.canvas) {
      composite_layer(*outer.canvas, *inner.canvas, group.opacity);
      layers_.pop_back();
    }
    if (inner.mask != outer.mask) clips_.pop_back();
  }

 private:
  const DrawTarget& target() const { return targets_.back(); }

  GroupTransforms transforms_;
  const SharedRasterCaches* caches_;
  std::vector<DrawTarget> targets_;  // the walk's top level, then one per entered group
  // The clip masks and opacity layers of the entered groups that made one, innermost last. A
  // level owns one exactly when its target differs from its parent's.
  std::vector<std::unique_ptr<CoverageMask>> clips_;
  std::vector<std::unique_ptr<Canvas>> layers_;
  // The sample masks every sampled stroke on this canvas and its layers is drawn through.
  std::optional<MaskRows> sample_rows_;
};

}  // namespace

void draw_nodes_raster(Canvas& canvas, std::span<const SceneNode> nodes, const Affine& transform,
                       const CoverageMask* mask, const SharedRasterCaches* caches) {
  RasterDraw draw(canvas, transform, mask, caches);
  walk_scene(nodes, draw);
}

void draw_node_raster(Canvas& canvas, const SceneNode& node, const Affine& transform,
                      const CoverageMask* mask, const SharedRasterCaches* caches) {
  draw_nodes_raster(canvas, std::span<const SceneNode>(&node, 1), transform, mask, caches);
}

}  // namespace tarnwick::raster
