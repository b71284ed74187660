#pragma once
// Draws one scene node onto a canvas under a transform and an optional clip mask, recursing into
// groups. Drawing never fails: what cannot be converted or placed is skipped.

#include "core/scene.h"
#include "raster/canvas.h"
#include "raster/raster_caches.h"

namespace tarnwick::raster {

// `caches` is present in banded renders only.
void draw_node_raster(Canvas& canvas, const SceneNode& node, const Affine& transform,
                      const CoverageMask* mask, const SharedRasterCaches* caches);

}  // namespace tarnwick::raster
