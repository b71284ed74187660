#pragma once
// Text nodes on the raster: every glyph's unhinted outline, read from the run's own font bytes
// with HarfBuzz, filled in the node's colour. Nothing about glyphs is cached.

#include "core/scene.h"
#include "raster/canvas.h"

namespace tarnwick::raster {

// Font bytes that do not parse are an internal fault ("invalid font data").
void draw_text_raster(Canvas& canvas, const TextNode& node, const Affine& transform,
                      const CoverageMask* mask);

}  // namespace tarnwick::raster
