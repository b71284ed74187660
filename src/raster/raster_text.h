#pragma once
// Text nodes on the raster: every glyph's unhinted outline, read from the run's face (the one
// face of its font bytes that every reader shares), filled in the node's colour. Nothing about
// glyphs is kept between renders; a banded render places each node's glyphs once (PlacedText) so
// that every band draws only the glyphs that can reach it.

#include <optional>

#include "core/scene.h"
#include "raster/canvas.h"
#include "raster/raster_caches.h"

namespace tarnwick::raster {

// Where the node's glyphs can draw under `transform`. None when a run's font bytes do not parse:
// the node is then drawn glyph by glyph in every band, and faults there as it always does.
std::optional<PlacedText> place_text(const TextNode& node, const Affine& transform);

// Font bytes that do not parse are an internal fault ("invalid font data"). `placed`, when it
// was made for this transform, lets runs and glyphs that cannot reach the canvas go undrawn
// without their outlines being read; the pixels are those drawn without it.
void draw_text_raster(Canvas& canvas, const TextNode& node, const Affine& transform,
                      const CoverageMask* mask, const PlacedText* placed = nullptr);

}  // namespace tarnwick::raster
