#pragma once
// The one-pass figure layout: a grid of cells (or a list of spanning cells) inside the figure's
// margins, a suptitle band across the top and a legend column at the right, and inside each cell
// the plot area and the bands reserved for its title, labels, tick labels and colour bar. Closed
// form, no iteration. Points, y down, origin at the figure's top-left corner.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/error.h"
#include "core/layout_records.h"

namespace tarnwick::plot {

// The band sizes of one cell, in points, in the order the Python layer passes them.
struct LayoutCell {
  double title_h = 0;         // title band at the top of the cell
  double xlabel_h = 0;        // x-label band below the x tick labels
  double ylabel_w = 0;        // y-label band at the left of the cell
  double x_tick_h = 0;        // x-tick-label band directly below the plot
  double y_tick_w = 0;        // y-tick-label band directly left of the plot
  double cbar_w = 0;          // vertical colour bar at the right of the cell
  double cbar_h = 0;          // horizontal colour bar below the x label; > 0 replaces the vertical one
  double left_gutter_w = 0;   // lower bound of the gap between the y-label band and the plot
  double right_gutter_w = 0;  // taken off the plot's right side besides cbar_w
};

// One explicit cell: first row and column, and how many of each it covers.
struct GridSpan {
  std::uint64_t row = 0, col = 0, rowspan = 0, colspan = 0;
};

// Sizes and start offsets of the tracks (rows or columns) of one direction, offsets measured
// from the start of the grid.
struct TrackSplit {
  std::vector<double> sizes;
  std::vector<double> offsets;
};

// Splits `total` less the gaps between `count` (>= 1) tracks in proportion to `ratios`; the
// ratios are ignored (all 1) unless there is one per track and each is finite and > 0.
TrackSplit split_tracks(std::uint64_t count, double total, double gap,
                        const std::optional<std::vector<double>>& ratios);

struct LayoutRequest {
  double width = 0, height = 0;
  std::uint64_t nrows = 1, ncols = 1;  // 0 counts as 1
  std::vector<LayoutCell> cells;       // row-major, or one per span; missing cells are zeros
  double outer_margin = 5.0;
  double hspace = 0, wspace = 0;
  double suptitle_h = 0, legend_w = 0;
  std::optional<std::vector<GridSpan>> spans;
  std::optional<std::vector<double>> width_ratios, height_ratios;
};

// Never fails for any sizes; only a grid whose tracks and cells would need more than the
// allocation ceiling is refused (MemoryError).
Result<FigureLayout> solve_layout(const LayoutRequest& request);

}  // namespace tarnwick::plot
