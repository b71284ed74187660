/*
 * Solves a figure layout in one pass. solve_layout takes the margins, the suptitle band and the
 * legend column off the figure, and split_tracks divides what is left into columns and rows.
 * place_cell then turns each cell's track range and band sizes into its rectangles. Cells come
 * either row-major from the nrows x ncols grid or one per explicit span, with span_tracks cutting
 * each span at the grid's edge. Cell and plot sizes pass through clamp_to_zero, so bands larger
 * than their cell give zero rather than negative sizes.
 */
#include "plot/layout_solver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/size_guards.h"

namespace tarnwick::plot {

namespace {

// max(v, 0) that also turns NaN into 0.
double clamp_to_zero(double v) { return v > 0 ? v : 0.0; }

// Also false when no ratios were given; a single bad ratio discards the whole list, not just that
// entry.
bool ratios_usable(const std::optional<std::vector<double>>& ratios, std::uint64_t count) {
  if (!ratios || ratios->size() != count) return false;
  return std::all_of(ratios->begin(), ratios->end(),
                     [](double r) { return std::isfinite(r) && r > 0; });
}

// The first track and one past the last that a span covers, cut at the grid's edge. The count is
// clamped before it is added, so a huge span cannot wrap around.
struct TrackRange {
  std::uint64_t first, end;
};
// tracks is at least 1 here, so tracks - 1 cannot wrap. Example: start 5, span 0, tracks 3 give
// first 2 and end 3; span 2^64 - 1 from start 0 gives end 3.
TrackRange span_tracks(std::uint64_t start, std::uint64_t span, std::uint64_t tracks) {
  const std::uint64_t first = std::min(start, tracks - 1);
  return {first, first + std::min(std::max<std::uint64_t>(span, 1), tracks - first)};
}

// The plot's left edge lies past the y-label and y-tick bands, with the gap before the plot
// widened to left_gutter_w when the tick band is narrower. For example, ylabel 10, tick 20 and
// gutter 30 put plot_x at cell_x + 40, while gutter 5 gives cell_x + 30. Below the plot the bands
// stack as x ticks, x label, then the horizontal colour bar.
AxesRects place_cell(const LayoutCell& bands, const TrackSplit& rows, const TrackSplit& cols,
                     TrackRange row_range, TrackRange col_range, double left, double top) {
  const std::uint64_t r0 = row_range.first, r1 = row_range.end - 1;
  const std::uint64_t c0 = col_range.first, c1 = col_range.end - 1;
  const double cell_x = left + cols.offsets[c0];
  const double cell_y = top + rows.offsets[r0];
  const double cell_w = clamp_to_zero((cols.offsets[c1] + cols.sizes[c1]) - cols.offsets[c0]);
  const double cell_h = clamp_to_zero((rows.offsets[r1] + rows.sizes[r1]) - rows.offsets[r0]);
  const double plot_x = clamp_to_zero(bands.left_gutter_w - bands.y_tick_w) +
                        (bands.y_tick_w + (bands.ylabel_w + cell_x));
  const double plot_y = bands.title_h + cell_y;
  const double plot_w =
      clamp_to_zero((cell_x + cell_w) - bands.cbar_w - bands.right_gutter_w - plot_x);
  const double plot_h =
      clamp_to_zero((cell_y + cell_h) - bands.xlabel_h - bands.x_tick_h - bands.cbar_h - plot_y);
  const double bottom = plot_y + plot_h;

  AxesRects rects;
  rects.cell = {cell_x, cell_y, cell_w, cell_h};
  rects.plot = {plot_x, plot_y, plot_w, plot_h};
  rects.title = {cell_x, cell_y, cell_w, bands.title_h};
  rects.xlabel = {plot_x, bands.x_tick_h + bottom, plot_w, bands.xlabel_h};
  rects.ylabel = {cell_x, cell_y, bands.ylabel_w, cell_h};
  rects.x_tick = {plot_x, bottom, plot_w, bands.x_tick_h};
  rects.y_tick = {bands.ylabel_w + cell_x, plot_y, bands.y_tick_w, plot_h};
  if (bands.cbar_h > 0) {
    rects.cbar = {plot_x, bands.xlabel_h + (bands.x_tick_h + bottom), plot_w, bands.cbar_h};
  } else {
    // Without a horizontal bar, the vertical one spans the cell's full height at its right edge,
    // even when cbar_w is 0.
    rects.cbar = {(cell_x + cell_w) - bands.cbar_w, cell_y, bands.cbar_w, cell_h};
  }
  return rects;
}

}  // namespace

// Offsets advance by size plus gap. Example: count 3, total 100, gap 5 and no ratios give avail
// 90, sizes of 30 each and offsets 0, 35 and 70, so the last track ends at exactly 100.
TrackSplit split_tracks(std::uint64_t count, double total, double gap,
                        const std::optional<std::vector<double>>& ratios) {
  const bool use_ratios = ratios_usable(ratios, count);
  auto ratio = [&](std::uint64_t i) { return use_ratios ? (*ratios)[i] : 1.0; };
  double sum = 0;
  for (std::uint64_t i = 0; i < count; ++i) sum += ratio(i);
  const double avail = clamp_to_zero(total - gap * (static_cast<double>(count) + -1.0));

  TrackSplit split;
  split.sizes.resize(count);
  split.offsets.resize(count);
  double offset = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    split.sizes[i] = (ratio(i) * avail) / sum;
    split.offsets[i] = offset;
    offset = offset + (gap + split.sizes[i]);
  }
  return split;
}

Result<FigureLayout> solve_layout(const LayoutRequest& request) {
  const std::uint64_t nrows = std::max<std::uint64_t>(request.nrows, 1);
  const std::uint64_t ncols = std::max<std::uint64_t>(request.ncols, 1);

  // Rows and columns come straight from the caller: refuse a grid whose tracks and cells could
  // not be held rather than fail inside the allocator.
  const double cell_count = request.spans ? static_cast<double>(request.spans->size())
                                          : static_cast<double>(nrows) * static_cast<double>(ncols);
  // Estimates the sizes and offsets for both directions plus one AxesRects per cell. It is
  // computed in double, so a product of two huge track counts cannot overflow.
  const double bytes = (static_cast<double>(nrows) + static_cast<double>(ncols)) * 2 * sizeof(double) +
                       cell_count * sizeof(AxesRects);
  if (Status fits = check_allocation(
          "solve_layout", std::to_string(nrows) + " x " + std::to_string(ncols) + " grid", bytes);
      !fits) {
    return std::move(fits).error();
  }

  const double om = request.outer_margin;
  const double twice = om + om;
  const double avail_w = clamp_to_zero(request.width - twice);
  const double avail_h = clamp_to_zero(request.height - twice);
  // The legend column and the suptitle band are taken out of the grid's area here, before the
  // tracks are split.
  const double grid_w = clamp_to_zero(avail_w - request.legend_w);
  const double grid_h = clamp_to_zero(avail_h - request.suptitle_h);
  const TrackSplit cols = split_tracks(ncols, grid_w, request.wspace, request.width_ratios);
  const TrackSplit rows = split_tracks(nrows, grid_h, request.hspace, request.height_ratios);
  const double top = om + request.suptitle_h;

  auto bands_of = [&](std::uint64_t index) {
    return index < request.cells.size() ? request.cells[index] : LayoutCell{};
  };

  FigureLayout layout;
  if (request.spans) {
    layout.axes.reserve(request.spans->size());
    for (std::size_t k = 0; k < request.spans->size(); ++k) {
      const GridSpan& span = (*request.spans)[k];
      layout.axes.push_back(place_cell(bands_of(k), rows, cols,
                                       span_tracks(span.row, span.rowspan, nrows),
                                       span_tracks(span.col, span.colspan, ncols), om, top));
    }
  } else {
    layout.axes.reserve(nrows * ncols);
    for (std::uint64_t r = 0; r < nrows; ++r) {
      for (std::uint64_t c = 0; c < ncols; ++c) {
        layout.axes.push_back(place_cell(bands_of(r * ncols + c), rows, cols, {r, r + 1},
                                         {c, c + 1}, om, top));
      }
    }
  }
  layout.suptitle = {om, om, avail_w, request.suptitle_h};
  // The legend sits at the right edge of the available width and runs from the grid's top down the
  // grid's height.
  layout.legend = {(om + avail_w) - request.legend_w, top, request.legend_w, grid_h};
  return layout;
}

}  // namespace tarnwick::plot
