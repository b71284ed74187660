/*
 * Extracts iso-lines from a w x h grid by marching squares and links them into chains.
 * contour_lines builds one CellBlocks summary of per-block value extents. Then, for each level in
 * parallel, contour_segments scans only the blocks the level may cross and emits one or two
 * segments per crossed cell, each end tagged with the key of the grid edge it lies on.
 * build_edge_map indexes the segments by edge in an open-addressed EdgeMap. trace_contour_chain
 * then walks from segment to segment through the shared edges, marking each one visited.
 */
#include "plot/contour_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "common/fault.h"
#include "common/worker_pool.h"
#include "plot/size_guards.h"

namespace tarnwick::plot {

namespace {

constexpr EdgeKey kEmptyKey = UINT64_MAX;  // real keys are below 2 * w * h

// Rows of at least this many cells are scanned as one task.
constexpr std::uint64_t kCellsPerBand = std::uint64_t{1} << 16;

// Where an iso-line at `level` crosses the edge from p to q, as a fraction of the edge.
double crossing(double p, double q, double level) {
  const double d = q - p;
  // A flat edge has no single crossing, so its midpoint is used.
  if (d == 0) return 0.5;
  const double n = level - p;
  // Example: p = 1, q = 3 and level = 2 give 1 / 2 = 0.5, the midpoint of the edge.
  if (std::isfinite(d) && std::isfinite(n)) return n / d;
  // Values near the ends of the double range overflow the differences; halving every operand is
  // exact there and keeps them finite.
  return (0.5 * level - 0.5 * p) / (0.5 * q - 0.5 * p);
}

// Emits the segment or segments of one cell from its 4-bit corner code: tl is bit 3, tr bit 2, br
// bit 1 and bl bit 0, each set when that corner is at or above t. Two cells that share an edge
// compute its crossing from the same two values in the same order. Both therefore give the same
// point and the same key, and that shared key is what lets segments be chained.
void append_cell_segments(std::vector<ContourSegment>& out, const double* top_row,
                          const double* bottom_row, std::uint64_t i, std::uint64_t j,
                          std::uint64_t w, unsigned code, double t) {
  const double tl = top_row[i], tr = top_row[i + 1], br = bottom_row[i + 1], bl = bottom_row[i];
  const double x = static_cast<double>(i), y = static_cast<double>(j);
  // here is the key of the cell's top edge and here + 1 its left edge. The right and bottom edges
  // use the keys of the neighbouring grid points (i + 1, j) and (i, j + 1).
  const EdgeKey here = 2 * (j * w + i);
  struct End {
    GridPoint p;
    EdgeKey key;
  };
  const auto top = [&] { return End{{x + crossing(tl, tr, t), y}, here}; };
  const auto right = [&] { return End{{x + 1, y + crossing(tr, br, t)}, 2 * (j * w + i + 1) + 1}; };
  const auto bottom = [&] { return End{{x + crossing(bl, br, t), y + 1}, 2 * ((j + 1) * w + i)}; };
  const auto left = [&] { return End{{x, y + crossing(tl, bl, t)}, here + 1}; };
  const auto add = [&](End a, End b) { out.push_back({a.p, b.p, a.key, b.key}); };

  switch (code) {
    // A code and its complement cut the same edges. Example: code 1 has only bl at or above t, so
    // the line cuts the bottom and left edges around that corner.
    case 1: case 14: add(bottom(), left()); break;
    case 2: case 13: add(right(), bottom()); break;
    case 3: case 12: add(right(), left()); break;
    case 4: case 11: add(top(), right()); break;
    case 6: case 9: add(top(), bottom()); break;
    case 7: case 8: add(top(), left()); break;
    case 5: case 10: {
      // A saddle: the centre value decides whether the high or the low corners are joined.
      const bool centre_high = (((tl + tr) + br) + bl) * 0.25 >= t;
      // In both saddle codes, a high centre keeps the two high corners joined through the middle
      // and cuts off the low ones; a low centre does the reverse. Example: code 10 (tl and br
      // high) with a high centre isolates tr with top-right and bl with bottom-left.
      if ((code == 10) == centre_high) {
        add(top(), right());
        add(bottom(), left());
      } else {
        add(left(), top());
        add(right(), bottom());
      }
      break;
    }
    default: break;  // 0 and 15: the cell does not cross the level
  }
}

// Scans cell rows first_row up to end_row and appends segments in row-then-column order, skipping
// every block that CellBlocks rules out. Cells with a non-finite corner produce nothing, which is
// what ends chains at missing data.
void scan_rows(std::span<const double> values, std::uint64_t w, std::uint64_t first_row,
               std::uint64_t end_row, double level, const CellBlocks& blocks,
               std::vector<ContourSegment>& out) {
  const std::uint64_t cells = w - 1;
  for (std::uint64_t j = first_row; j < end_row; ++j) {
    const double* top_row = values.data() + j * w;
    const double* bottom_row = top_row + w;
    for (std::uint64_t b = 0; b < blocks.blocks_per_row(); ++b) {
      if (!blocks.may_cross(j, b, level)) continue;
      // The last block of a row may be short. Example: with w = 40 there are 39 cells, so block 1
      // covers cells 32 to 38.
      const std::uint64_t end = std::min(cells, (b + 1) * CellBlocks::kBlockCells);
      for (std::uint64_t i = b * CellBlocks::kBlockCells; i < end; ++i) {
        const double tl = top_row[i], tr = top_row[i + 1];
        const double br = bottom_row[i + 1], bl = bottom_row[i];
        if (!std::isfinite(tl) || !std::isfinite(tr) || !std::isfinite(br) || !std::isfinite(bl)) {
          continue;
        }
        const unsigned code = unsigned{tl >= level} << 3 | unsigned{tr >= level} << 2 |
                              unsigned{br >= level} << 1 | unsigned{bl >= level};
        if (code == 0 || code == 15) continue;
        append_cell_segments(out, top_row, bottom_row, i, j, w, code, level);
      }
    }
  }
}

// Turns one level's segments into chains tagged with the level's index. Every edge carries at most
// two segments. The first pass starts at a segment end that no other segment shares, which lies at
// the border or beside a skipped cell, and traces that open chain whole. Whatever is still
// unvisited afterwards forms loops, and the second pass traces each loop once from any of its
// members.
std::vector<ContourChain> level_chains(std::span<const double> values, std::uint64_t w,
                                       std::uint64_t h, double level, std::uint32_t index,
                                       const CellBlocks& blocks) {
  const std::vector<ContourSegment> segments = contour_segments(values, w, h, level, blocks);
  const EdgeMap edges = build_edge_map(segments);
  std::vector<std::uint8_t> visited(segments.size(), 0);
  std::vector<ContourChain> chains;
  const auto trace = [&](EdgeKey start_edge, std::size_t s) {
    auto [closed, points] = trace_contour_chain(segments, edges, start_edge, s, visited);
    chains.push_back({index, closed, std::move(points)});
  };
  // Open chains start at an edge that only one segment ends on.
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (visited[s]) continue;
    if (edges.at(segments[s].key_a).second == kNoSegment) {
      trace(segments[s].key_a, s);
    } else if (edges.at(segments[s].key_b).second == kNoSegment) {
      trace(segments[s].key_b, s);
    }
  }
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (!visited[s]) trace(segments[s].key_a, s);
  }
  return chains;
}

}  // namespace

// Example: 100 expected keys give capacity bit_ceil(200) = 256, mask 255 and shift 56, so the hash
// keeps the top 8 bits of the product, exactly one slot index. The capacity is never below 16.
EdgeMap::EdgeMap(std::size_t expected_keys) {
  // At most half full, so probe runs stay short.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(2 * expected_keys, 16));
  keys_.assign(capacity, kEmptyKey);
  entries_.resize(capacity);
  mask_ = capacity - 1;
  shift_ = 64 - std::countr_zero(capacity);
}

std::size_t EdgeMap::slot_of(EdgeKey key) const {
  // Fibonacci hashing: the top bits of the product spread neighbouring keys apart.
  std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
  while (keys_[slot] != key && keys_[slot] != kEmptyKey) slot = (slot + 1) & mask_;
  // Linear probing stops at the key or at the first empty slot. With build_edge_map's sizing the
  // table stays at most half full, so an empty slot always ends the probe.
  return slot;
}

// A new key claims the empty slot its probe reached, and its entry is reset there to a pair of
// kNoSegment.
EdgeSegments& EdgeMap::entry(EdgeKey key) {
  const std::size_t slot = slot_of(key);
  if (keys_[slot] == kEmptyKey) {
    keys_[slot] = key;
    entries_[slot] = EdgeSegments{};
  }
  return entries_[slot];
}

const EdgeSegments& EdgeMap::at(EdgeKey key) const {
  const std::size_t slot = slot_of(key);
  // A key absent from the map means the segments and the map disagree, so this raises a fault
  // instead of handing back an empty slot's entry.
  if (keys_[slot] != key) raise_fault("contour edge missing from the edge map");
  return entries_[slot];
}

// Grid rows are split into bands of about kCellsPerBand values and processed in parallel. Each
// band writes only its own rows' extents, so the tasks share no output. Example: w = 1000 gives 65
// rows per band, and a row of more than 65536 values forms a band on its own.
CellBlocks::CellBlocks(std::span<const double> values, std::uint64_t w, std::uint64_t h)
    : blocks_per_row_((w - 1 + kBlockCells - 1) / kBlockCells), extents_(h * blocks_per_row_) {
  const std::uint64_t rows_per_band = std::max<std::uint64_t>(1, kCellsPerBand / w);
  const std::uint64_t bands = (h + rows_per_band - 1) / rows_per_band;
  pool::for_each_index(bands, [&](std::size_t band) {
    const std::uint64_t end_row = std::min(h, (band + 1) * rows_per_band);
    for (std::uint64_t r = band * rows_per_band; r < end_row; ++r) {
      const double* row = values.data() + r * w;
      for (std::uint64_t b = 0; b < blocks_per_row_; ++b) {
        // The block's cells b * K ... reach the grid points up to one column past their own.
        Extent extent{HUGE_VAL, -HUGE_VAL};
        // With w = 40, block 1 reads columns 32 to 39. A block with no finite value keeps the
        // inverted extent (+inf, -inf). If the other row's block is also empty, may_cross rules it
        // out for any level that is not NaN.
        const std::uint64_t last = std::min(w - 1, (b + 1) * kBlockCells);
        for (std::uint64_t i = b * kBlockCells; i <= last; ++i) {
          const double v = row[i];
          if (!std::isfinite(v)) continue;
          extent.min = v < extent.min ? v : extent.min;
          extent.max = v > extent.max ? v : extent.max;
        }
        extents_[r * blocks_per_row_ + b] = extent;
      }
    }
  });
}

// Builds a CellBlocks just for this one level; contour_lines instead shares a single one across
// all levels.
std::vector<ContourSegment> contour_segments(std::span<const double> values, std::uint64_t w,
                                             std::uint64_t h, double level) {
  return contour_segments(values, w, h, level, CellBlocks(values, w, h));
}

std::vector<ContourSegment> contour_segments(std::span<const double> values, std::uint64_t w,
                                             std::uint64_t h, double level,
                                             const CellBlocks& blocks) {
  const std::uint64_t cell_rows = h - 1;
  // Uses the same rows-per-band rule as CellBlocks, but counts cell rows (h - 1) rather than grid
  // rows.
  const std::uint64_t rows_per_band = std::max<std::uint64_t>(1, kCellsPerBand / w);
  const std::uint64_t bands = (cell_rows + rows_per_band - 1) / rows_per_band;
  // A grid small enough for one band is scanned on the calling thread.
  if (bands <= 1) {
    std::vector<ContourSegment> segments;
    scan_rows(values, w, 0, cell_rows, level, blocks, segments);
    return segments;
  }
  // Bands are scanned in parallel and joined in row order, which keeps the cell order.
  std::vector<std::vector<ContourSegment>> parts(bands);
  pool::for_each_index(bands, [&](std::size_t band) {
    const std::uint64_t first = band * rows_per_band;
    scan_rows(values, w, first, std::min(first + rows_per_band, cell_rows), level, blocks,
              parts[band]);
  });
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<ContourSegment> segments;
  segments.reserve(total);
  for (const auto& part : parts) segments.insert(segments.end(), part.begin(), part.end());
  return segments;
}

// Each segment adds two edge keys, so the map is sized for 2 * segments keys. Segments are
// inserted in order, so on each edge the lower-numbered one lands in first.
EdgeMap build_edge_map(std::span<const ContourSegment> segments) {
  EdgeMap edges(2 * segments.size());
  for (std::size_t s = 0; s < segments.size(); ++s) {
    for (const EdgeKey key : {segments[s].key_a, segments[s].key_b}) {
      EdgeSegments& entry = edges.entry(key);
      (entry.first == kNoSegment ? entry.first : entry.second) = s;
    }
  }
  return edges;
}

// Leaves each segment through the edge it did not enter by and records the point there. It then
// continues into the unvisited segment that shares that edge. The walk ends as closed on coming
// back to start_edge, before that point is recorded again. It ends as open when the edge has no
// unvisited segment left, as at a border edge with a single entry.
std::pair<bool, std::vector<GridPoint>> trace_contour_chain(
    std::span<const ContourSegment> segments, const EdgeMap& edges, EdgeKey start_edge,
    std::size_t start, std::vector<std::uint8_t>& visited) {
  const auto end_on = [&](std::size_t s, EdgeKey edge) {
    return segments[s].key_a == edge ? segments[s].a : segments[s].b;
  };
  std::vector<GridPoint> points{end_on(start, start_edge)};
  std::size_t s = start;
  EdgeKey entered = start_edge;
  for (;;) {
    visited[s] = 1;
    const EdgeKey leave = segments[s].key_a == entered ? segments[s].key_b : segments[s].key_a;
    if (leave == start_edge) return {true, std::move(points)};
    points.push_back(end_on(s, leave));
    const EdgeSegments& next = edges.at(leave);
    // The segment just left is one of this edge's entries and is already visited, so the next
    // segment is whichever entry is not.
    if (next.first != kNoSegment && !visited[next.first]) {
      s = next.first;
    } else if (next.second == kNoSegment || visited[next.second]) {
      return {false, std::move(points)};
    } else {
      s = next.second;
    }
    entered = leave;
  }
}

// Checks the grid first and returns no chains for a grid narrower or shorter than 2. Otherwise
// each level is traced in parallel into its own slot, against one shared CellBlocks. The slots are
// then moved out in level order, so the result does not depend on scheduling.
Result<std::vector<ContourChain>> contour_lines(std::span<const double> values, std::uint64_t w,
                                                std::uint64_t h, std::span<const double> levels) {
  if (Status grid = check_grid(values.size(), w, h, "contour_lines"); !grid) {
    return std::move(grid).error();
  }
  std::vector<ContourChain> chains;
  if (w < 2 || h < 2) return chains;
  const CellBlocks blocks(values, w, h);
  std::vector<std::vector<ContourChain>> per_level(levels.size());
  pool::for_each_index(levels.size(), [&](std::size_t k) {
    per_level[k] = level_chains(values, w, h, levels[k], static_cast<std::uint32_t>(k), blocks);
  });
  std::size_t total = 0;
  for (const auto& level : per_level) total += level.size();
  chains.reserve(total);
  for (auto& level : per_level) {
    std::move(level.begin(), level.end(), std::back_inserter(chains));
  }
  return chains;
}

}  // namespace tarnwick::plot
