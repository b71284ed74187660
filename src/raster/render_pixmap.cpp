#include "raster/render_pixmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <variant>

#include "common/allocation_failure.h"
#include "common/huge_pages.h"
#include "common/number_text.h"
#include "common/overloaded.h"
#include "common/worker_pool.h"
#include "core/scene_walk.h"
#include "raster/draw_node.h"
#include "raster/node_reach.h"
#include "raster/pixel_ops.h"
#include "raster/raster_image.h"
#include "raster/raster_markers.h"
#include "raster/raster_text.h"

namespace tarnwick::raster {

namespace {

constexpr double kBandPixelThreshold = 250'000;
constexpr std::uint64_t kBandCostThreshold = 400'000;

double valid_scale(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

std::uint32_t device_extent(double s, double points) {
  const double v = std::fmax(std::round(s * points), 1.0);  // fmax ignores NaN
  return v >= 4294967295.0 ? 0xFFFF'FFFFu : static_cast<std::uint32_t>(v);
}

// Float to unsigned 64-bit, truncating and saturating; NaN gives 0.
std::uint64_t saturate_u64(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

struct Box {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  void add(Point p) {
    left = std::fmin(left, p.x);
    right = std::fmax(right, p.x);
    top = std::fmin(top, p.y);
    bottom = std::fmax(bottom, p.y);
  }
  // The box of the four corners mapped by t.
  Box mapped(const Affine& t) const {
    Box out;
    for (const double x : {left, right}) {
      for (const double y : {top, bottom}) out.add(t.apply({x, y}));
    }
    return out;
  }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

Box box_of_points(const Path& path) {
  Box box;
  for (const PathElement& e : path) {
    for (int k = 0; k < e.point_count(); ++k) box.add(e.points[static_cast<std::size_t>(k)]);
  }
  return box;
}

// The terms of the work estimate, summed with wrapping 64-bit arithmetic.
class CostEstimate {
 public:
  explicit CostEstimate(const Affine& transform) : transforms_(transform) {}

  std::uint64_t sum() const { return sum_; }

  void operator()(const PathNode& n) {
    if (n.path.empty()) return;
    const double h = box_of_points(n.path).mapped(t()).height();
    sum_ += std::uint64_t{n.path.size()} * saturate_u64(std::fmax(1.0, h));
  }
  void operator()(const TextNode& n) {
    for (const ShapedRun& run : n.runs) {
      sum_ += std::uint64_t{run.glyphs.size()} *
              saturate_u64(std::fmax(1.0, std::fabs(t().d) * run.size));
    }
  }
  void operator()(const ImageNode& n) {
    Box rect;
    rect.add({n.x0, n.y0});
    rect.add({n.x1, n.y1});
    const Box device = rect.mapped(t());
    sum_ += saturate_u64(std::fmax(0.0, device.width() * device.height())) / 32;
  }
  void operator()(const MarkersNode& n) {
    Box box = box_of_points(n.template_path);
    if (n.template_path.empty()) box = Box{0, 0, 0, 0};
    const Box device = box.mapped(t());
    sum_ += std::uint64_t{n.positions.size()} *
            saturate_u64(std::fmax(1.0, device.width()) * std::fmax(1.0, device.height()));
  }
  // A group costs what its children cost under its transform; clip and opacity play no part.
  bool enter_group(const GroupNode& group) {
    transforms_.enter(group);
    return true;
  }
  void leave_group(const GroupNode&) { transforms_.leave(); }

 private:
  const Affine& t() const { return transforms_.current(); }

  GroupTransforms transforms_;
  std::uint64_t sum_ = 0;
};

// Lists what the caches will hold, in walk order: every image, marker, text and path node with
// the transform it is drawn under (a path node twice when it is a long stroked path). The entries
// are made afterwards, in parallel.
class CachePreparation {
 public:
  struct ImageEntry {
    const ImageNode* node;
    Affine transform;
  };
  struct SpriteEntry {
    const MarkersNode* node;
    Affine transform;
  };
  struct PathEntry {
    const PathNode* node;
    Affine transform;
  };
  struct TextEntry {
    const TextNode* node;
    Affine transform;
  };
  struct ReachEntry {
    const PathNode* node;
    Affine transform;
  };
  using Entry = std::variant<ImageEntry, SpriteEntry, PathEntry, TextEntry, ReachEntry>;

  explicit CachePreparation(const Affine& transform) : transforms_(transform) {}

  std::vector<Entry>& entries() { return entries_; }

  void operator()(const PathNode& path) {
    entries_.emplace_back(ReachEntry{&path, transforms_.current()});
    if (path.stroke && path.path.size() >= kPreparedPathMinimum) {
      entries_.emplace_back(PathEntry{&path, transforms_.current()});
    }
  }
  void operator()(const TextNode& text) {
    entries_.emplace_back(TextEntry{&text, transforms_.current()});
  }
  void operator()(const ImageNode& image) {
    entries_.emplace_back(ImageEntry{&image, transforms_.current()});
  }
  void operator()(const MarkersNode& markers) {
    entries_.emplace_back(SpriteEntry{&markers, transforms_.current()});
  }
  // Clip and opacity are ignored: the caches hold what any band may draw.
  bool enter_group(const GroupNode& group) {
    transforms_.enter(group);
    return true;
  }
  void leave_group(const GroupNode&) { transforms_.leave(); }

 private:
  GroupTransforms transforms_;
  std::vector<Entry> entries_;
};

// One cache entry, made on a worker: a device image under its key, or what a node prepares.
struct PreparedImage {
  ImageCacheKey key;
  DeviceImage image;
};
struct PreparedSprites {
  const MarkersNode* node;
  MarkerSprites sprites;
};
struct PreparedStroke {
  const PathNode* node;
  PreparedPath prepared;
};
struct PreparedText {
  const TextNode* node;
  PlacedText placed;
};
struct PreparedReach {
  const PathNode* node;
  NodeReach reach;
};
using PreparedEntry = std::variant<std::monostate, PreparedImage, PreparedSprites, PreparedStroke,
                                   PreparedText, PreparedReach>;

PreparedEntry prepare_entry(const CachePreparation::Entry& entry, PixelSize raster) {
  return std::visit(
      Overloaded{
          [](const CachePreparation::ImageEntry& e) -> PreparedEntry {
            const PixelSize size = device_image_size(*e.node, e.transform);
            auto device = resample_for_device(e.node->image, size.width, size.height);
            if (!device) return std::monostate{};
            const ImageCacheKey key{reinterpret_cast<std::uintptr_t>(e.node->image.pixels.get()),
                                    size.width, size.height};
            return PreparedImage{key, std::move(*device)};
          },
          [](const CachePreparation::SpriteEntry& e) -> PreparedEntry {
            auto sprites = sprites_for_node(*e.node, e.transform);
            if (!sprites) return std::monostate{};
            return PreparedSprites{e.node, std::move(*sprites)};
          },
          [raster](const CachePreparation::PathEntry& e) -> PreparedEntry {
            const auto matrix = device_matrix(e.transform);
            if (!matrix) return std::monostate{};
            const RasterStroke stroke = raster_stroke_from_spec(*e.node->stroke);
            PreparedPath prepared;
            prepared.transform = e.transform;
            prepared.route = stroke_route(e.node->path, stroke, e.transform, raster);
            if (prepared.route == StrokeRoute::Sampled) {
              prepared.sampled = prepare_sampled_stroke(e.node->path, stroke, *matrix, raster);
            }
            if (!e.node->fill && prepared.route != StrokeRoute::Cairo) {
              return PreparedStroke{e.node, std::move(prepared)};
            }
            prepared.path = raster_path_from_elements(e.node->path);
            if (!prepared.path) return std::monostate{};
            if (prepared.route == StrokeRoute::Cairo) {
              prepared.boxes = index_segments(*prepared.path, *matrix);
            }
            return PreparedStroke{e.node, std::move(prepared)};
          },
          [](const CachePreparation::TextEntry& e) -> PreparedEntry {
            auto placed = place_text(*e.node, e.transform);
            if (!placed) return std::monostate{};
            return PreparedText{e.node, std::move(*placed)};
          },
          [](const CachePreparation::ReachEntry& e) -> PreparedEntry {
            // A transform that cannot be drawn with draws nothing.
            const auto matrix = device_matrix(e.transform);
            return PreparedReach{
                e.node, {e.transform, matrix ? path_reach(*e.node, *matrix) : kReachesNothing}};
          },
      },
      entry);
}

// Once the nodes' own reach is known, gives every group the union of its children's, innermost
// first. A child whose reach is not known (an image, a marker set, text that was not placed)
// makes its group unbounded; clips are left out, which can only make a reach larger.
class GroupReaches {
 public:
  GroupReaches(const Affine& transform, SharedRasterCaches& caches)
      : transforms_(transform), caches_(caches) {}

  void operator()(const PathNode& node) {
    if (!open_.empty()) add(known(caches_.path_reach, &node, &NodeReach::reach));
  }
  void operator()(const TextNode& node) {
    if (!open_.empty()) add(known(caches_.placed_text, &node, &PlacedText::reach));
  }
  void operator()(const ImageNode&) { add(kReachesEverything); }
  void operator()(const MarkersNode&) { add(kReachesEverything); }
  bool enter_group(const GroupNode& group) {
    open_.push_back({transforms_.current(), kReachesNothing});
    transforms_.enter(group);
    return true;
  }
  void leave_group(const GroupNode& group) {
    transforms_.leave();
    const NodeReach reach = open_.back();
    open_.pop_back();
    caches_.group_reach.insert_or_assign(&group, reach);
    add(reach.reach);
  }

 private:
  template <class Map, class Node, class Entry>
  static BoundsF known(const Map& map, const Node* node, BoundsF Entry::*field) {
    const auto found = map.find(node);
    return found == map.end() ? kReachesEverything : found->second.*field;
  }
  void add(const BoundsF& reach) {
    if (!open_.empty()) open_.back().reach = unite(open_.back().reach, reach);
  }

  GroupTransforms transforms_;
  SharedRasterCaches& caches_;
  std::vector<NodeReach> open_;  // the groups entered, innermost last, with their reach so far
};

std::string oversize_message(std::uint32_t width, std::uint32_t height, double bytes) {
  std::string message =
      "raster would be " + std::to_string(width) + " x " + std::to_string(height) + " px (";
  append_fixed(message, bytes / 1e9, 1);
  message += " GB, limit ";
  append_shortest(message, kRasterByteLimit / 1e9);
  message += " GB); reduce the figure size or the dpi";
  return message;
}

std::string unallocatable_message(std::uint32_t width, std::uint32_t height) {
  return "cannot allocate a " + std::to_string(width) + " x " + std::to_string(height) +
         " px raster";
}

// Rows of the tiles of a band: as many as a canvas and cairo's int row addressing allow, and a
// multiple of the strip height (or, for rows too wide for a whole strip, a divisor of it), so that
// tiles never cut a strip differently in a band and in a render drawn as one band.
std::size_t tile_rows_for(std::size_t row_bytes, std::size_t strip_rows) {
  const std::size_t limit =
      std::clamp<std::size_t>(std::numeric_limits<int>::max() / row_bytes, 1, kMaxCanvasSide);
  if (limit >= strip_rows) return limit / strip_rows * strip_rows;
  std::size_t rows = limit;
  while (strip_rows % rows != 0) --rows;
  return rows;
}

// Draws one band: background, then every root node, then the conversion to RGBA bytes. A band
// larger than a canvas is drawn in place in tiles, each a canvas at its own device origin. cairo
// addresses rows with int arithmetic, so a tile also keeps rows × row bytes within an int.
//
// Tiles stacked vertically meet where strips meet, so they draw exactly what bands draw. At a
// vertical seam, in rasters wider than a canvas, cairo's cut of the geometry at the surface edge
// can move the anti-aliased coverage of a few pixels of the rows it crosses by a few levels.
void render_band(std::span<std::uint8_t> band, std::int64_t first_row, std::uint32_t width,
                 std::uint32_t raster_height, std::uint32_t strip_rows, const Affine& base,
                 const std::vector<SceneNode>& root, bool transparent,
                 const SharedRasterCaches* caches) {
  const std::size_t row_bytes = std::size_t{width} * 4;
  const std::size_t rows = band.size() / row_bytes;
  // Both backgrounds (opaque white, transparent black) are one byte value repeated.
  std::memset(band.data(), transparent ? 0 : 255, band.size());
  auto* words = reinterpret_cast<std::uint32_t*>(band.data());
  const std::size_t tile_rows = tile_rows_for(row_bytes, strip_rows);
  for (std::size_t y = 0; y < rows; y += tile_rows) {
    for (std::size_t x = 0; x < width; x += kMaxCanvasSide) {
      Canvas canvas = Canvas::view(
          words + y * width + x, static_cast<int>(std::min<std::size_t>(kMaxCanvasSide, width - x)),
          static_cast<int>(std::min(tile_rows, rows - y)), width, static_cast<std::int64_t>(x),
          first_row + static_cast<std::int64_t>(y), {width, raster_height},
          static_cast<int>(strip_rows));
      draw_nodes_raster(canvas, root, base, nullptr, caches);
    }
  }
  words_to_rgba_bytes(band);
}

}  // namespace

std::uint64_t estimate_render_cost(const std::vector<SceneNode>& nodes, const Affine& transform) {
  CostEstimate estimate(transform);
  walk_scene(nodes, estimate);
  return estimate.sum();
}

void prepare_shared_caches(const std::vector<SceneNode>& nodes, const Affine& transform,
                           PixelSize raster, SharedRasterCaches& caches) {
  CachePreparation preparation(transform);
  walk_scene(nodes, preparation);
  const std::vector<CachePreparation::Entry>& entries = preparation.entries();
  std::vector<PreparedEntry> prepared(entries.size());
  pool::for_each_index(entries.size(),
                       [&](std::size_t i) { prepared[i] = prepare_entry(entries[i], raster); });
  // Inserted in walk order, so that of two entries under one key the later one stays.
  for (PreparedEntry& entry : prepared) {
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](PreparedImage& e) {
                     caches.device_images.insert_or_assign(e.key, std::move(e.image));
                   },
                   [&](PreparedSprites& e) {
                     caches.marker_sprites.insert_or_assign(e.node, std::move(e.sprites));
                   },
                   [&](PreparedStroke& e) {
                     caches.prepared_paths.insert_or_assign(e.node, std::move(e.prepared));
                   },
                   [&](PreparedText& e) {
                     caches.placed_text.insert_or_assign(e.node, std::move(e.placed));
                   },
                   [&](PreparedReach& e) { caches.path_reach.insert_or_assign(e.node, e.reach); },
               },
               entry);
  }
  GroupReaches group_reaches(transform, caches);
  walk_scene(nodes, group_reaches);
}

std::uint32_t strip_rows_for(std::uint32_t height) {
  // ceil(height / bands) keeps every band at most 32 rows and the bands balanced.
  const std::uint32_t bands =
      std::max<std::uint32_t>(1, (height + kMaxBandRows - 1) / kMaxBandRows);
  return std::max<std::uint32_t>(1, (height + bands - 1) / bands);
}

BandPlan plan_bands(std::uint32_t width, std::uint32_t height, std::uint64_t cost) {
  const std::uint32_t candidate = (height + kMaxBandRows - 1) / kMaxBandRows;
  const double pixels = static_cast<double>(width) * height;
  if (pixels < kBandPixelThreshold || cost < kBandCostThreshold || candidate <= 1)
    return {1, height};
  return {candidate, strip_rows_for(height)};
}

void render_bands(RgbaRaster& raster, const std::vector<SceneNode>& root, double scale,
                  bool transparent, BandPlan plan, BandListener* listener) {
  const Affine base{scale, 0, 0, scale, 0, 0};
  std::optional<SharedRasterCaches> caches;
  if (plan.bands > 1) {
    caches.emplace();
    prepare_shared_caches(root, base, {raster.width, raster.height}, *caches);
  }
  const SharedRasterCaches* shared = caches ? &*caches : nullptr;
  // One band is drawn in the strips the bands would have been.
  const std::uint32_t strip_rows =
      plan.bands > 1 ? plan.rows_per_band : strip_rows_for(raster.height);
  const std::size_t band_bytes = std::size_t{plan.rows_per_band} * raster.width * 4;
  if (listener) listener->bands_planned(raster, plan);
  pool::for_each_chunk(raster.pixels(), band_bytes,
                       [&](std::size_t index, std::span<std::uint8_t> band) {
                         const auto first_row =
                             static_cast<std::int64_t>(index) * plan.rows_per_band;
                         render_band(band, first_row, raster.width, raster.height, strip_rows,
                                     base, root, transparent, shared);
                         if (listener) listener->band_finished(index, band);
                       },
                       listener != nullptr);
}

PixelSize raster_device_size(double width_pt, double height_pt, double scale) {
  const double s = valid_scale(scale);
  return {device_extent(s, width_pt), device_extent(s, height_pt)};
}

std::optional<Error> check_raster_size(PixelSize size) {
  const double bytes = static_cast<double>(size.width) * static_cast<double>(size.height) * 4.0;
  if (bytes > kRasterByteLimit)
    return Error::value(oversize_message(size.width, size.height, bytes));
  if (size.width >= kMaxRasterWidth)
    return Error::value(unallocatable_message(size.width, size.height));
  return std::nullopt;
}

Result<RgbaRaster> render_pixmap(const std::vector<SceneNode>& root, double width_pt,
                                 double height_pt, bool transparent, double scale,
                                 BandListener* listener) {
  const double s = valid_scale(scale);
  const PixelSize size = raster_device_size(width_pt, height_pt, s);
  if (auto error = check_raster_size(size)) return std::move(*error);

  RgbaRaster raster;
  raster.width = size.width;
  raster.height = size.height;
  // Left uninitialised: every band writes its background first.
  raster.bytes = allocate_huge_bytes(raster.size());
  if (!raster.bytes) return allocation_failure("raster", raster.size());

  const BandPlan plan =
      plan_bands(size.width, size.height, estimate_render_cost(root, Affine{s, 0, 0, s, 0, 0}));
  render_bands(raster, root, s, transparent, plan, listener);
  return raster;
}

}  // namespace tarnwick::raster
