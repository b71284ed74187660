#pragma once
// Convex polygons as 64-sample coverage (raster/coverage_samples.h). Every shape the sampled stroke
// is the union of (the band a segment sweeps, a cap, a join) is convex: the intersection of a few
// half-planes, or of slabs, pairs of parallel half-planes (a band is two). A pixel's samples inside
// such a shape are the AND of the half-plane table's masks for the edges that cross the pixel; a
// pixel wholly inside every edge takes all of its samples without a lookup, and one wholly outside
// any edge none.

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/coverage_samples.h"

namespace tarnwick::raster {

// Inside: low ≤ nx·x + ny·y ≤ high, in device pixels of the whole raster, (nx, ny) a unit vector;
// a half-plane has no low bound.
struct Slab {
  double nx = 1, ny = 0;
  double low = -INFINITY, high = INFINITY;
  // The rows the polygon's edges on these lines span. A polygon with many edges (a wide round cap)
  // tests in each row only the edges whose rows meet it: a sample of the row outside the polygon
  // is outside one of those.
  double top = -INFINITY, bottom = INFINITY;
  int angle = 0;  // HalfPlaneMasks' direction nearest to (nx, ny)

  // The half-plane with outward unit normal (nx, ny) whose edge passes through (x, y); `angle`,
  // when known, the table's direction for the normal.
  static Slab half_plane(double nx, double ny, double x, double y);
  static Slab half_plane(double nx, double ny, double x, double y, int angle);
  // The points between the lines through (x0, y0) and (x1, y1) with unit normal (nx, ny).
  static Slab between(double nx, double ny, double x0, double y0, double x1, double y1,
                      int angle);
  // Everything a half-plane leaves out: the two share their edge, and the table gives every
  // sample to one side or the other.
  Slab complement() const;
};

// A convex polygon: its slabs and the box of its vertices.
struct ConvexShape {
  std::vector<Slab> slabs;
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;

  void clear();
  void include(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

// The sample masks of a block of rows, with the columns each row has touched. Every mask is empty
// between blocks: a block's touched masks are emptied as they are drained, so that one MaskRows
// serves every stroke drawn on a canvas.
class MaskRows {
 public:
  // Room for blocks of up to `capacity_rows` rows of up to `capacity_columns` columns.
  MaskRows(int capacity_columns, int capacity_rows);

  int capacity_columns() const { return stride_; }
  // Starts on `rows` rows of `columns` columns, column 0 of row 0 being device pixel
  // (device_left, device_top).
  void start(std::int64_t device_left, std::int64_t device_top, int columns, int rows);
  int width() const { return width_; }
  int rows() const { return rows_; }
  std::int64_t device_left() const { return device_left_; }
  std::int64_t device_top() const { return device_top_; }
  SampleMask* row(int r) { return bits_.data() + static_cast<std::size_t>(r) * stride_; }
  // Counts a mask that has just become full; when every mask of the block is, nothing drawn
  // can change it.
  void count_full(bool full) { full_ += full; }
  bool all_full() const {
    return full_ == static_cast<std::int64_t>(width_) * static_cast<std::int64_t>(rows_);
  }
  void touch(int r, int begin, int end) {
    Span& span = spans_[static_cast<std::size_t>(r)];
    span.begin = std::min(span.begin, begin);
    span.end = std::max(span.end, end);
  }
  // Hands each touched mask that holds samples to paint(row, column, mask) and empties it.
  template <class Paint>
  void drain(Paint&& paint) {
    for (int r = 0; r < rows_; ++r) {
      Span& span = spans_[static_cast<std::size_t>(r)];
      SampleMask* masks = row(r);
      for (int x = span.begin; x < span.end; ++x) {
        if (masks[x] == 0) continue;
        paint(r, x, masks[x]);
        masks[x] = 0;
      }
      span = Span{};
    }
  }

 private:
  struct Span {
    int begin = INT32_MAX, end = 0;
  };
  int stride_;
  std::vector<SampleMask> bits_;
  std::vector<Span> spans_;
  std::int64_t device_left_ = 0, device_top_ = 0;
  int width_ = 0, rows_ = 0;
  std::int64_t full_ = 0;
};

// A slab as one block of rows tests it, line by line: along rows, or along columns for a shape
// taller than wide. Its two bounds as offsets into the half-plane table at position 0 of the first
// line (in the table's steps, a half added for rounding), and how they move per position and per
// line; where the slab leaves the first line's strip (positions relative to position 0) and how
// that moves per line. Left uninitialised when default-made (an array of them sits on the stack
// for every shape): the constructor from a Slab sets every field.
struct LineSlab {
  double high_step, low_step;
  double step_per_position, step_per_line;
  double from, to, per_line_bounds;
  double top, bottom;
  HalfPlaneMasks::Row masks;
  bool has_low;

  LineSlab() = default;
  // `columns`: lines are columns. `first_line` and `origin` are the device coordinates of the first
  // line and of position 0 along it. `bounds`: whether the positions a line reaches are worked out
  // from this slab.
  LineSlab(const Slab& slab, const HalfPlaneMasks& table, bool columns, double first_line,
           double origin, bool bounds);

  // The samples inside the slab of the pixel at `position` on the current line.
  SampleMask inside(int position) const {
    const double moved = step_per_position * position;
    const SampleMask below_high = masks.at_step(high_step + moved);
    return has_low ? below_high & ~masks.at_step(low_step + moved) : below_high;
  }
  void next_line() {
    high_step += step_per_line;
    low_step += step_per_line;
    from += per_line_bounds;
    to += per_line_bounds;
  }
};

// Adds the samples of each pixel inside a shape to the rows' masks.
class ConvexCoverage {
 public:
  ConvexCoverage() : table_(HalfPlaneMasks::get()) {}
  void cover(MaskRows& rows, const ConvexShape& shape);

 private:
  const HalfPlaneMasks& table_;
  // Buffers for polygons of many edges, kept from one to the next.
  std::vector<LineSlab> many_, active_;
};

}  // namespace tarnwick::raster
