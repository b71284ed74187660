#pragma once
// Cuts paths down to a device window before they reach cairo, and leaves out what cannot reach
// a canvas.
//
// Cutting to the window: cairo turns device coordinates into 24.8 fixed point, which wraps
// beyond about ±8.4 million pixels: a line plot zoomed far in, with points millions of pixels
// off the raster, would otherwise be drawn in the wrong place. The cutting is the one the PDF
// back end cuts far geometry with (core/path_cut.h), with the device window as the box: paths are
// cut in user space (the stroke keeps its pen and dashes), curves are subdivided only where they
// cross the window, and contours that stay inside are kept exactly.

#include <cairo.h>

#include <optional>
#include <vector>

#include "core/path_cut.h"
#include "raster/cairo_stroke_rules.h"
#include "raster/raster_path.h"

namespace tarnwick::raster {

// A box in device pixels of the whole raster.
using DeviceWindow = CutBox;

// The region a fill covers inside the window: every contour closed and cut to the window, which
// leaves the winding of every point inside it unchanged. None when nothing is left.
std::optional<RasterPath> clip_fill_to_window(const RasterPath& path, const cairo_matrix_t& matrix,
                                              const DeviceWindow& window);

// For filling the device rows [top, bottom): the path with every run of consecutive segments
// that lie wholly above or wholly below those rows (by more than a pixel) replaced by one line from
// the run's start to its end, which lies on the same side. cairo drops every edge outside the
// rows it draws, so it sees the same edges inside them and draws the same pixels. None when every
// segment reaches the rows. Closes stay where they were.
std::optional<RasterPath> fill_segments_reaching(const RasterPath& path,
                                                 const cairo_matrix_t& matrix, double top,
                                                 double bottom);

// The parts of a stroked path inside the window: open runs of segments, and contours wholly
// inside. Where they overlap the colour must be laid down once, so they are stroked by one call
// (or one per strip, with the parts that reach it), all with dash offset 0: a dashed run that
// starts partway along its contour is led in by a straight line, outside the window along its
// first segment, as long as the pattern has run by the run's start (less whole periods), so that
// the pattern stands where it stands in the whole path. The lead's start is the one point kept in
// 64 bits. A run whose lead would leave cairo's fixed point is not led in: its `dash_offset` is the
// user-space distance from its contour's start to its own, and it is stroked on its own. A
// piece's bounds are its run's, the lead left out.
struct StrokePiece {
  RasterPath path;
  double dash_offset = 0;
};
std::vector<StrokePiece> clip_stroke_to_window(const RasterPath& path, const cairo_matrix_t& matrix,
                                               const DeviceWindow& window,
                                               const std::vector<double>& dash);

// For stroking dashes onto an area (a strip) that the stroke reaches out of. cairo then tests
// each dash of a path not made only of horizontal and vertical lines against the area's box grown
// by its margins (cairo_dash_test_margins), and its test takes a dash that runs through the box
// from one side to the other, both ends outside, for one that misses it when the dash's extent
// along one axis lies within the box's: the dash is left out. The path returned has every line
// that could lose dashes so (a slanted line with both ends outside the grown box, passing through
// it) cut in two at a point of it inside the box, so that no dash on either part can run through
// the box without an end inside it. The second part is a straight cubic, which cairo strokes as
// the one chord it is, where a second line on the same slope would be merged back into the
// first. A curve reaching into the box is given as the halves cairo flattens it by, knots on the
// very grid points, down to the chords that need cutting: cairo draws the same chords. None when
// nothing needs cutting.
std::optional<RasterPath> cut_for_dash_test(const RasterPath& path, const cairo_matrix_t& matrix,
                                            const DeviceWindow& area, AxisMargins margins);

// The device boxes of a long path's verbs in runs: run r holds the verbs whose header lies in
// path data [r × kEntriesPerRun, (r + 1) × kEntriesPerRun), its box covering their points and the
// point each starts from. A strip then passes over whole runs that cannot reach it instead of
// testing their segments one by one; the boxes are made with the very arithmetic of the
// segment test, so a run's box holds the box of each of its segments exactly.
struct SegmentBoxes {
  static constexpr std::size_t kEntriesPerRun = 64;
  cairo_matrix_t matrix;  // the device matrix the boxes are valid for
  std::vector<DeviceWindow> runs;
};
SegmentBoxes index_segments(const RasterPath& path, const cairo_matrix_t& matrix);

// For stroking: the segments whose stroke, reaching `reach` device pixels beyond them, can touch
// the area, as runs of consecutive segments (a run starts where a segment was left out). What is
// left out changes no pixel inside the area: its outline, the joins it took part in and the caps
// the runs gain all lie outside. None when every segment can reach the area. Dashed strokes must
// not be cut this way (a run would restart the dash pattern).
// `boxes`, when given and made for `matrix`, only saves time.
std::optional<RasterPath> stroke_segments_reaching(const RasterPath& path,
                                                   const cairo_matrix_t& matrix,
                                                   const DeviceWindow& area, double reach,
                                                   const SegmentBoxes* boxes = nullptr);

}  // namespace tarnwick::raster
