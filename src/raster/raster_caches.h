#pragma once
// What a banded render prepares once and every band then reads: images resampled to their
// device size, marker sprites, long stroked paths, and where text, paths and groups can draw.
// Built before the bands start, read-only while they run, dropped when the render returns.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/scene.h"
#include "raster/canvas.h"
#include "raster/sampled_stroke.h"
#include "raster/stroke_route.h"

namespace tarnwick::raster {

// An image at the size it is drawn: premultiplied native words, rows packed.
struct DeviceImage {
  std::vector<std::uint32_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  PixelImage view() const { return {pixels.data(), width, height}; }
};

// One marker rasterised at one sub-pixel phase: premultiplied native words, rows packed.
struct Sprite {
  std::vector<std::uint32_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A marker rasterised at the 64 phases of an 8 × 8 grid of eighth-pixel offsets: sprite
// ix + 8 × iy holds phase (ix / 8, iy / 8). Stroke sprites exist only for markers with their own
// colours and a stroke (the fill is then tinted per marker, the stroke is not).
struct MarkerSprites {
  std::vector<Sprite> fill;
  std::vector<Sprite> stroke;
  std::uint32_t width = 0;
  float offset_x = 0;  // from a sprite's left edge to the marker origin at phase 0
  float offset_y = 0;
};

struct ImageCacheKey {
  std::uint64_t buffer = 0;  // address of the image's shared pixel buffer
  std::uint32_t width = 0;   // target size
  std::uint32_t height = 0;
  bool operator==(const ImageCacheKey&) const = default;
};

struct ImageCacheKeyHash {
  std::size_t operator()(const ImageCacheKey& key) const noexcept {
    std::uint64_t h = key.buffer * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t{key.width} << 32 | key.height) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

// A long stroked path made ready once for every band, under the transform it is drawn with: the
// route its stroke takes (raster/stroke_route.h), the stroke made ready for sampled coverage on
// that route, else its segments indexed for cairo (see SegmentBoxes); the path itself when cairo
// needs it, for the fill or the stroke.
struct PreparedPath {
  Affine transform;
  StrokeRoute route = StrokeRoute::Nothing;
  std::optional<RasterPath> path;
  SegmentBoxes boxes;
  std::optional<SampledStroke> sampled;
};

// Stroked paths with at least this many elements are prepared once per banded render: as few as
// make a stroke sampled, so that no band stamps a sampled stroke again.
inline constexpr std::size_t kPreparedPathMinimum = kSampledStrokeMinimum;

// Where the glyphs of one run can draw, in device pixels of the whole raster: for each glyph the
// box its outline can touch, grown by the anti-aliasing margin (empty for a glyph without
// outline, unbounded where its placement is not finite), and the union of those boxes per block
// of consecutive glyphs and for the whole run. A band passes over a run, a block or a glyph whose
// box misses it without reading the font.
struct PlacedRun {
  static constexpr std::size_t kGlyphsPerBlock = 64;
  std::vector<BoundsF> glyphs;
  std::vector<BoundsF> blocks;  // block k unites glyphs k × kGlyphsPerBlock onwards
  BoundsF reach;
};

// A text node's runs placed under the transform it is drawn with.
struct PlacedText {
  Affine transform;  // the boxes hold for this transform only
  BoundsF reach;     // the union of the runs'
  std::vector<PlacedRun> runs;
};

// Where a node can draw (see node_reach.h) under the transform it is drawn with; for a group,
// the transform the group is entered under and the union of its children's reach.
struct NodeReach {
  Affine transform;
  BoundsF reach;
};

struct SharedRasterCaches {
  std::unordered_map<const MarkersNode*, MarkerSprites> marker_sprites;
  std::unordered_map<ImageCacheKey, DeviceImage, ImageCacheKeyHash> device_images;
  std::unordered_map<const PathNode*, PreparedPath> prepared_paths;
  std::unordered_map<const TextNode*, PlacedText> placed_text;
  std::unordered_map<const PathNode*, NodeReach> path_reach;
  std::unordered_map<const GroupNode*, NodeReach> group_reach;
};

}  // namespace tarnwick::raster
