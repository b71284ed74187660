#pragma once
// Marker nodes on the raster. Small sets are filled and stroked marker by marker. From
// kSpriteThreshold positions on, the marker is rasterised once at 64 eighth-pixel phases into
// sprites and every marker is composited from the sprite of its phase by integer blending,
// tinted with its own colour when the node has per-marker colours.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/scene.h"
#include "raster/canvas.h"
#include "raster/raster_caches.h"
#include "raster/raster_path.h"

namespace tarnwick::raster {

inline constexpr std::size_t kSpriteThreshold = 64;
// Sprites are made only for markers that fit this many pixels per side with their margins.
inline constexpr int kMaxSpriteSide = 96;

struct StrokePaint {
  Paint paint;
  RasterStroke stroke;
};

// The sprites of a marker template under the linear part of the transform; none when the
// marker (with its anti-aliasing margin and the reach of its stroke) does not fit
// kMaxSpriteSide or cannot be transformed.
std::optional<MarkerSprites> build_marker_sprites(const RasterPath& path,
                                                  const std::optional<Paint>& fill,
                                                  const std::optional<StrokePaint>& stroke,
                                                  FillRule rule, bool per_marker_colors,
                                                  const Affine& transform);

// The sprite set a banded render prepares for a node, or none when the node does not use sprites.
std::optional<MarkerSprites> sprites_for_node(const MarkersNode& node, const Affine& transform);

// Composites one sprite with its top-left corner at device pixel (x, y) of the whole raster,
// clipped to the canvas, through the mask. With a tint the sprite gives only its coverage and
// the tint its colour. Call between canvas.begin_direct() and canvas.end_direct().
void blit_marker_sprite(Canvas& canvas, const Sprite& sprite, std::int64_t x, std::int64_t y,
                        const CoverageMask* mask, const std::optional<Rgba8>& tint);

void draw_markers_raster(Canvas& canvas, const MarkersNode& node, const Affine& transform,
                         const CoverageMask* mask, const SharedRasterCaches* caches);

}  // namespace tarnwick::raster
