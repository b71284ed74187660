#pragma once
// Draws scene nodes onto a canvas under a transform and an optional clip mask, groups with their
// children. Drawing never fails: what cannot be converted or placed is skipped. The walk keeps
// its state on the heap, so groups may nest to any depth on any thread.

#include <span>

#include "core/scene.h"
#include "raster/canvas.h"
#include "raster/raster_caches.h"

namespace tarnwick::raster {

// `caches` is present in banded renders only.
void draw_nodes_raster(Canvas& canvas, std::span<const SceneNode> nodes, const Affine& transform,
                       const CoverageMask* mask, const SharedRasterCaches* caches);

void draw_node_raster(Canvas& canvas, const SceneNode& node, const Affine& transform,
                      const CoverageMask* mask, const SharedRasterCaches* caches);

}  // namespace tarnwick::raster
