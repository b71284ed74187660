/*
 * Prepares and paints a stroke by sampled coverage. prepare_sampled_stroke keeps only the stamps
 * that can reach the raster and groups them into runs of kStampsPerRun, each with a padded device
 * box, plus a box that is the union of the runs. draw_sampled_stroke walks the canvas in blocks of
 * kSampleBlockRows rows and skips blocks and runs whose boxes miss. StampShapes marks samples in
 * the mask rows, and each pixel is then blended once, by its coverage times the optional mask.
 */
#include "raster/sampled_stroke.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "raster/convex_coverage.h"
#include "raster/pixel_ops.h"
#include "raster/stamp_shapes.h"

namespace tarnwick::raster {

namespace {

// Run r covers stamps [r × 64, min(size, (r + 1) × 64)), so 130 stamps give three boxes, the last
// for stamps 128 and 129. run_boxes is appended to, so it must start empty. With no stamps the box
// stays the inverted empty window.
void index_runs(SampledStroke& stroke) {
  constexpr DeviceWindow kEmpty{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // Samples lie within half a pixel of their pixel's centre; one more pixel spares any doubt.
  const double grow = stroke.reach + 1.5;
  stroke.box = kEmpty;
  for (std::size_t first = 0; first < stroke.stamps.size();
       first += SampledStroke::kStampsPerRun) {
    const std::size_t last =
        std::min(stroke.stamps.size(), first + SampledStroke::kStampsPerRun);
    DeviceWindow box = kEmpty;
    for (std::size_t i = first; i < last; ++i) {
      const StrokeStamp& s = stroke.stamps[i];
      box.left = std::min({box.left, s.ax, s.bx});
      box.right = std::max({box.right, s.ax, s.bx});
      box.top = std::min({box.top, s.ay, s.by});
      box.bottom = std::max({box.bottom, s.ay, s.by});
    }
    box = {box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
    stroke.run_boxes.push_back(box);
    stroke.box = {std::min(stroke.box.left, box.left), std::min(stroke.box.top, box.top),
                  std::max(stroke.box.right, box.right),
                  std::max(stroke.box.bottom, box.bottom)};
  }
}

// The comparisons are strict, so boxes that only share an edge do not meet. The inverted empty
// window meets nothing.
bool boxes_meet(const DeviceWindow& a, const DeviceWindow& b) {
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

}  // namespace

SampledStroke prepare_sampled_stroke(const Path& elements, const RasterStroke& stroke,
                                     const cairo_matrix_t& matrix, PixelSize raster) {
  SampledStroke sampled;
  sampled.style = stamp_style(stroke, matrix);
  // Scaled by the matrix's largest stretch, so reach is in device pixels.
  sampled.reach = stroke_reach(stroke) * affine_of(matrix).largest_stretch();
  // The pen is built only when a round cap or join needs its fan.
  if (stroke.cap == LineCap::Round || stroke.join == LineJoin::Round) {
    sampled.pen = StrokePen(sampled.style.half_width, matrix);
  }
  // Only what can reach the raster is kept: a stamp's caps and joins lie within the reach of its
  // segment, and its samples within a pixel of their own.
  const double grow = sampled.reach + 2;
  const DeviceWindow window{-grow, -grow, raster.width + grow, raster.height + grow};
  // When no stamps come back, stamps stays empty and drawing returns at once.
  if (auto stamps = stroke_stamps(elements, sampled.style, window)) {
    sampled.stamps = std::move(*stamps);
  }
  index_runs(sampled);
  return sampled;
}

void draw_sampled_stroke(Canvas& canvas, const SampledStroke& stroke, const Paint& paint,
                         const CoverageMask* mask, MaskRows* scratch) {
  if (stroke.stamps.empty() || canvas.width() <= 0) return;
  const DeviceWindow area = canvas.place().area();
  if (!boxes_meet(stroke.box, area)) return;
  // Clamps to [0, 1] and rounds, so 0.5 becomes lround(127.5) = 128.
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  const std::uint32_t color =
      premultiplied_word(byte(paint.r), byte(paint.g), byte(paint.b), byte(paint.a));
  StampShapes shapes(stroke.style, stroke.pen, stroke.reach);
  canvas.begin_direct();
  if (mask) mask->begin_direct();
  // The masks span only the columns the stroke can reach.
  const auto column = [&](double x) {
    // Maps device x to a canvas column in [0, width]. Flooring and ceiling the box keeps partly
    // covered pixels: a box left of 10.3 with area.left 8 gives column 2.
    return static_cast<int>(std::clamp<double>(x - area.left, 0, canvas.width()));
  };
  const int first_column = column(std::floor(stroke.box.left));
  const int end_column = column(std::ceil(stroke.box.right));
  // begin_direct has already run, so this exit must still end it.
  if (first_column >= end_column) return canvas.end_direct();
  std::optional<MaskRows> own;
  // The scratch masks are reused only when they are wide enough for the reached columns. Otherwise
  // masks of exactly that width are made here.
  if (!scratch || scratch->capacity_columns() < end_column - first_column) {
    own.emplace(end_column - first_column, kSampleBlockRows);
  }
  MaskRows& rows = own ? *own : *scratch;
  for (int first = 0; first < canvas.height(); first += kSampleBlockRows) {
    const int count = std::min(kSampleBlockRows, canvas.height() - first);
    const DeviceWindow chunk{area.left, area.top + first, area.right, area.top + first + count};
    if (!boxes_meet(stroke.box, chunk)) continue;
    rows.start(canvas.origin_x() + first_column, canvas.origin_y() + first,
               end_column - first_column, count);
    for (std::size_t run = 0; run < stroke.run_boxes.size(); ++run) {
      if (!boxes_meet(stroke.run_boxes[run], chunk)) continue;
      const std::size_t end =
          std::min(stroke.stamps.size(), (run + 1) * SampledStroke::kStampsPerRun);
      // Stops once every sample in the block is covered, since no further stamp can add one.
      for (std::size_t i = run * SampledStroke::kStampsPerRun; i < end && !rows.all_full(); ++i)
        shapes.cover(rows, stroke.stamps[i]);
    }
    rows.drain([&](int r, int x, SampleMask samples) {
      std::uint32_t coverage = mask_coverage(samples);
      // The mask byte scales the sample coverage through mul255. Pixels left at zero are not
      // blended.
      if (mask) coverage = mul255(coverage, mask->row(first + r)[first_column + x]);
      if (coverage != 0) blend_over(canvas.row(first + r)[first_column + x], color, coverage);
    });
  }
  canvas.end_direct();
}

}  // namespace tarnwick::raster
