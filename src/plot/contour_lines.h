#pragma once
// Iso-lines of a regular grid by marching squares. Each level's cell segments are joined into
// chains through the grid edges they share: open polylines that end at the border or at missing
// data, and closed loops. Points are in grid units (x the column, y the row).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common/error.h"

namespace tarnwick::plot {

struct GridPoint {
  double x, y;
  bool operator==(const GridPoint&) const = default;
};

// One edge between neighbouring grid points: 2 * (j * w + i) for the horizontal edge from
// (i, j) to (i + 1, j), plus 1 for the vertical edge from (i, j) to (i, j + 1).
using EdgeKey = std::uint64_t;

// The iso-line piece inside one cell, from a (on edge key_a) to b (on edge key_b).
struct ContourSegment {
  GridPoint a, b;
  EdgeKey key_a, key_b;
};

// The (at most two) segments that end on one edge, in segment order.
inline constexpr std::size_t kNoSegment = SIZE_MAX;
struct EdgeSegments {
  std::size_t first = kNoSegment, second = kNoSegment;
};

// Edge key to the segments ending on it: open addressing over a table sized once for the
// level's segment count, since every level builds and probes one of these per segment end.
class EdgeMap {
 public:
  explicit EdgeMap(std::size_t expected_keys);
  // The key's entry, created empty when missing.
  EdgeSegments& entry(EdgeKey key);
  // The key's entry; the key must be present.
  const EdgeSegments& at(EdgeKey key) const;

 private:
  std::size_t slot_of(EdgeKey key) const;
  std::vector<EdgeKey> keys_;
  std::vector<EdgeSegments> entries_;
  std::size_t mask_;
  int shift_;
};

struct ContourChain {
  std::uint32_t level_index;
  bool closed;
  std::vector<GridPoint> points;  // a closed loop does not repeat its first point
  bool operator==(const ContourChain&) const = default;
};

// The extent of the finite values in each run of kBlockCells cells of a row of cells, so that a
// level scans only the runs it passes through: where every finite corner value lies below the
// level, or every one at or above it, no cell of the run is crossed. Built once for all levels.
class CellBlocks {
 public:
  static constexpr std::uint64_t kBlockCells = 32;

  // For a w x h grid (w, h >= 2) whose values hold at least w * h entries.
  CellBlocks(std::span<const double> values, std::uint64_t w, std::uint64_t h);

  std::uint64_t blocks_per_row() const { return blocks_per_row_; }
  // Whether a level may cross a cell of block b in cell row j (grid rows j and j + 1).
  bool may_cross(std::uint64_t j, std::uint64_t b, double level) const {
    const Extent& top = extents_[j * blocks_per_row_ + b];
    const Extent& bottom = extents_[(j + 1) * blocks_per_row_ + b];
    const double low = top.min < bottom.min ? top.min : bottom.min;
    const double high = top.max > bottom.max ? top.max : bottom.max;
    return !(high < level) && !(low >= level);  // a NaN level is never ruled out
  }

 private:
  // Of the block's corner values within one grid row.
  struct Extent {
    double min, max;
  };
  std::uint64_t blocks_per_row_;
  std::vector<Extent> extents_;  // per grid row, per block
};

// The segments of one level, in cell order (rows outer, columns inner), for a w x h grid
// (w, h >= 2) whose values hold at least w * h entries.
std::vector<ContourSegment> contour_segments(std::span<const double> values, std::uint64_t w,
                                             std::uint64_t h, double level);
std::vector<ContourSegment> contour_segments(std::span<const double> values, std::uint64_t w,
                                             std::uint64_t h, double level,
                                             const CellBlocks& blocks);

// Indexes the segments by the edges they end on.
EdgeMap build_edge_map(std::span<const ContourSegment> segments);

// Follows the chain that enters segment `start` through edge `start_edge`, marking what it
// visits. Returns (closed, points).
std::pair<bool, std::vector<GridPoint>> trace_contour_chain(
    std::span<const ContourSegment> segments, const EdgeMap& edges, EdgeKey start_edge,
    std::size_t start, std::vector<std::uint8_t>& visited);

// The chains of every level, level after level; within a level the open chains first, then the
// closed loops. Fails only for a grid with too few values. Levels run in parallel.
Result<std::vector<ContourChain>> contour_lines(std::span<const double> values, std::uint64_t w,
                                                std::uint64_t h, std::span<const double> levels);

}  // namespace tarnwick::plot
