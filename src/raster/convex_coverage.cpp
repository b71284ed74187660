#include "raster/convex_coverage.h"

#include <algorithm>
#include <array>

namespace tarnwick::raster {

Slab Slab::half_plane(double nx, double ny, double x, double y) {
  return half_plane(nx, ny, x, y,
                    HalfPlaneMasks::angle_of(static_cast<float>(nx), static_cast<float>(ny)));
}

Slab Slab::half_plane(double nx, double ny, double x, double y, int angle) {
  Slab slab;
  slab.nx = nx;
  slab.ny = ny;
  slab.high = nx * x + ny * y;
  slab.angle = angle;
  return slab;
}

Slab Slab::between(double nx, double ny, double x0, double y0, double x1, double y1, int angle) {
  Slab slab = half_plane(nx, ny, x0, y0, angle);
  const double other = nx * x1 + ny * y1;
  slab.low = std::min(slab.high, other);
  slab.high = std::max(slab.high, other);
  return slab;
}

Slab Slab::complement() const {
  Slab slab = *this;
  slab.nx = -nx;
  slab.ny = -ny;
  slab.low = -INFINITY;
  slab.high = -high;
  slab.angle = (angle + HalfPlaneMasks::kAngles / 2) % HalfPlaneMasks::kAngles;
  return slab;
}

void ConvexShape::clear() {
  slabs.clear();
  left = top = INFINITY;
  right = bottom = -INFINITY;
}

MaskRows::MaskRows(int capacity_columns, int capacity_rows)
    : stride_(capacity_columns),
      bits_(static_cast<std::size_t>(capacity_columns) * static_cast<std::size_t>(capacity_rows)),
      spans_(static_cast<std::size_t>(capacity_rows)) {}

void MaskRows::start(std::int64_t device_left, std::int64_t device_top, int columns, int rows) {
  device_left_ = device_left;
  device_top_ = device_top;
  width_ = std::min(columns, stride_);
  rows_ = std::min(rows, static_cast<int>(spans_.size()));
  full_ = 0;
}

LineSlab::LineSlab(const Slab& slab, const HalfPlaneMasks& table, bool columns, double first_line,
                   double origin, bool bounds)
    : top(slab.top), bottom(slab.bottom), masks(table.row(slab.angle)) {
  const double per_position = columns ? slab.ny : slab.nx;
  const double per_line = columns ? slab.nx : slab.ny;
  // The slab's value at a pixel's centre is d; a bound b holds the samples s with s · n ≤ b - d.
  const double at = per_position * (origin + 0.5) + per_line * (first_line + 0.5);
  constexpr double kPerStep = 1.0 / HalfPlaneMasks::kOffsetStep;
  constexpr double kReach = HalfPlaneMasks::kOffsetReach;
  high_step = (slab.high - at + kReach) * kPerStep + 0.5;
  has_low = slab.low > -INFINITY;
  low_step = has_low ? (slab.low - at + kReach) * kPerStep + 0.5 : 0;
  step_per_position = -per_position * kPerStep;
  step_per_line = -per_line * kPerStep;
  from = -INFINITY;
  to = INFINITY;
  per_line_bounds = 0;
  // Across a line's strip [l, l + 1] the slab reaches furthest where per_line·l is least (towards
  // high) and most (towards low). A slab along the lines bounds no position: the lines visited
  // lie within the polygon's, and so within the slab.
  if (bounds && per_position != 0) {
    const double least = per_line * first_line + std::min(0.0, per_line);
    const double most = per_line * first_line + std::max(0.0, per_line);
    const double to_high = (slab.high - least) / per_position - origin;
    const double to_low = (slab.low - most) / per_position - origin;
    from = per_position > 0 ? to_low : to_high;
    to = per_position > 0 ? to_high : to_low;
    per_line_bounds = -per_line / per_position;
  }
}

namespace {

// Bounds as whole pixels of a line `size` long: the first one a bound can reach and the one after
// the last. Clamped first, so that truncating rounds the right way.
int first_index(double x, int size) { return static_cast<int>(std::clamp<double>(x, 0, size)); }
int end_index(double x, int size) {
  const double clamped = std::clamp<double>(x, 0, size);
  const int whole = static_cast<int>(clamped);
  return whole + (whole < clamped);
}

// A polygon of few slabs: every slab tested on every line, kept on the stack. `Count` is the
// number of slabs when it is known at compile time (the common shapes: bands, bevels, miters),
// else 0 and the shape's own count, at most kFewSlabs, is used. A shape taller than wide is
// visited column by column.
constexpr std::size_t kFewSlabs = 16;

template <std::size_t Count, bool Columns>
void cover_few(MaskRows& rows, const ConvexShape& shape, const HalfPlaneMasks& table, int first,
               int last) {
  const double left = static_cast<double>(rows.device_left());
  const double top = static_cast<double>(rows.device_top());
  const double first_line = (Columns ? left : top) + first;
  const double origin = Columns ? top : left;
  const int size = Columns ? rows.rows() : rows.width();
  std::array<LineSlab, Count ? Count : kFewSlabs> slabs;
  const std::size_t count = Count ? Count : shape.slabs.size();
  // A shape a few pixels across its lines is visited over its box.
  const double box_from = (Columns ? shape.top : shape.left) - origin;
  const double box_to = (Columns ? shape.bottom : shape.right) - origin;
  const bool narrow = box_to - box_from <= 4;
  for (std::size_t k = 0; k < count; ++k)
    slabs[k] = LineSlab(shape.slabs[k], table, Columns, first_line, origin, !narrow);
  // Visited column by column, the rows are touched once at the end over every column visited:
  // masks outside the shape stay empty, and draining passes over them.
  int touched_from = size, touched_to = 0;
  for (int line = first; line < last; ++line) {
    double from = box_from, to = box_to;
    for (std::size_t k = 0; k < count; ++k) {
      from = std::max(from, slabs[k].from);
      to = std::min(to, slabs[k].to);
    }
    const int begin = first_index(from, size);
    const int end = end_index(to, size);
    if (begin < end) {
      if constexpr (Columns) {
        touched_from = std::min(touched_from, begin);
        touched_to = std::max(touched_to, end);
      } else {
        rows.touch(line, begin, end);
      }
    }
    for (int position = begin; position < end; ++position) {
      SampleMask& mask = Columns ? rows.row(position)[line] : rows.row(line)[position];
      if (mask == kAllSamples) continue;
      SampleMask inside = slabs[0].inside(position);
      for (std::size_t k = 1; k < count; ++k) inside &= slabs[k].inside(position);
      mask |= inside;
      rows.count_full(mask == kAllSamples);
    }
    for (std::size_t k = 0; k < count; ++k) slabs[k].next_line();
  }
  if constexpr (Columns) {
    for (int r = touched_from; r < touched_to; ++r) rows.touch(r, first, last);
  }
}

// Visited along whichever of rows or columns gives fewer lines within the block.
template <std::size_t Count>
void cover_few(MaskRows& rows, const ConvexShape& shape, const HalfPlaneMasks& table) {
  const double left = static_cast<double>(rows.device_left());
  const double top = static_cast<double>(rows.device_top());
  const int first_column = first_index(shape.left - left, rows.width());
  const int last_column = end_index(shape.right - left, rows.width());
  const int first_row = first_index(shape.top - top, rows.rows());
  const int last_row = end_index(shape.bottom - top, rows.rows());
  if (last_column - first_column < last_row - first_row) {
    cover_few<Count, true>(rows, shape, table, first_column, last_column);
  } else {
    cover_few<Count, false>(rows, shape, table, first_row, last_row);
  }
}

}  // namespace

void ConvexCoverage::cover(MaskRows& rows, const ConvexShape& shape) {
  if (!(shape.top <= shape.bottom) || shape.slabs.empty()) return;
  const double top = static_cast<double>(rows.device_top());
  const int first_row = first_index(shape.top - top, rows.rows());
  const int last_row = end_index(shape.bottom - top, rows.rows());
  if (first_row >= last_row) return;
  switch (shape.slabs.size()) {
    case 1: return cover_few<1>(rows, shape, table_);
    case 2: return cover_few<2>(rows, shape, table_);
    case 3: return cover_few<3>(rows, shape, table_);
    case 4: return cover_few<4>(rows, shape, table_);
    default: break;
  }
  // Polygons with many slabs (wide round caps and joins) spanning several rows test in each row
  // only the slabs whose edges meet it: a sample of the row outside the polygon is outside one of
  // those.
  if (shape.slabs.size() <= kFewSlabs && (shape.slabs.size() <= 8 || last_row - first_row <= 4)) {
    return cover_few<0>(rows, shape, table_);
  }
  const double left = static_cast<double>(rows.device_left());
  std::vector<LineSlab>& slabs = many_;
  slabs.clear();
  for (const Slab& slab : shape.slabs)
    slabs.emplace_back(slab, table_, false, top + first_row, left, true);
  std::vector<LineSlab>& active = active_;
  for (int r = first_row; r < last_row; ++r) {
    const double steps = r - first_row;
    const double y0 = top + r, y1 = y0 + 1;
    double from = shape.left - left, to = shape.right - left;
    active.clear();
    for (const LineSlab& slab : slabs) {
      if (!(slab.bottom >= y0 && slab.top <= y1)) continue;
      from = std::max(from, slab.from + slab.per_line_bounds * steps);
      to = std::min(to, slab.to + slab.per_line_bounds * steps);
      active.push_back(slab);
      active.back().high_step += slab.step_per_line * steps;
      active.back().low_step += slab.step_per_line * steps;
    }
    const int begin = first_index(from, rows.width());
    const int end = end_index(to, rows.width());
    if (begin >= end) continue;
    rows.touch(r, begin, end);
    SampleMask* masks = rows.row(r);
    for (int x = begin; x < end; ++x) {
      if (masks[x] == kAllSamples) continue;
      SampleMask inside = kAllSamples;
      for (const LineSlab& slab : active) inside &= slab.inside(x);
      masks[x] |= inside;
      rows.count_full(masks[x] == kAllSamples);
    }
  }
}

}  // namespace tarnwick::raster
