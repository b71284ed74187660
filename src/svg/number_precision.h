#pragma once
// How many decimals the SVG writer gives a number so that it keeps its meaning in the document.
//
// Three decimals serve a figure drawn in points. Inside a group that scales strongly they do
// not: a local coordinate under a stretch S moves the picture by S times its rounding error, and
// a scale factor written with three decimals moves a local point u by its rounding error times
// u, which for the far side of a page inside a small scale is thousands of units.
//
// The document keeps an error budget: a reader puts every point it draws within kErrorBudget of
// where the scene has it. The coordinates of a space take their share first; the matrices of
// the groups on the way to the page share what they leave, sized by how far the group's content
// reaches from its origin (see group_budget.h). Ordinary figures (no group, groups whose matrices
// are written exactly, like translations, quarter turns and whole-number scales, and rotations
// of modest content) get three decimals everywhere and keep their bytes.

#include "core/geometry.h"

namespace tarnwick::svg {

// How far from where the scene has it, in document points, a reader may put a point.
inline constexpr double kErrorBudget = 0.05;
// The decimals of an ordinary figure's numbers, and of opacities everywhere.
inline constexpr int kDocumentDecimals = 3;
// No count goes past this many decimals beyond the three.
inline constexpr int kMaxExtraDecimals = 40;

// Decimals for the linear entries of a group's matrix, per axis: `x` for a and b (where the
// local x axis goes), `y` for c and d.
struct AxisDecimals {
  int x = kDocumentDecimals;
  int y = kDocumentDecimals;
};

// Decimals for all six entries of a group's matrix; the translation is in the parent's units.
struct MatrixDecimals {
  AxisDecimals axis;
  int translation = kDocumentDecimals;
};

// The least a scale entry gets: three for an axis whose scale (the length of its column) is at
// least 0.1, zero or not finite; below 0.1, enough for six significant digits of that scale.
// The axes are taken one by one because a plot's data group often scales x and y very
// differently.
AxisDecimals matrix_axis_decimals(const Affine& transform);

// What writing `value` with `decimals` adds to it: the value read back, minus the value; 0 for
// a value that is not finite (it is written as a word).
double rounding_offset(double value, int decimals);

// Whether a, b, c and d read back as themselves with matrix_axis_decimals: then the matrix
// moves nothing but by its translation (identity, quarter turns, whole-number and other short
// scales).
bool linear_part_is_exact(const Affine& transform);

// Decimals for a coordinate or length in a space that the document stretches by at most
// `stretch`, where everything on the way to the page is written exactly: three up to a stretch
// of 100 (each number's rounding moves the picture by at most 0.05 pt), one more for each
// further factor of ten. A stretch that is not finite keeps three.
int coordinate_decimals(double stretch);

// How far the rounding of coordinates written with `decimals` moves a point that a reader
// draws in a space stretched by `stretch`: up to two numbers per axis (a marker's position and
// its template's offset, an image's corner and its size), half a unit in the last decimal each.
double coordinate_error(int decimals, double stretch);

// Decimals for the coordinates of a space below a group whose matrix is rounded: never fewer
// than coordinate_decimals, and enough that coordinate_error stays within half the budget,
// leaving the other half to the matrices.
int budgeted_coordinate_decimals(double stretch);

// How far a group's content reaches from its origin in its own space: the largest |x| and |y|
// of the points it draws.
struct Reach {
  double x = 0;
  double y = 0;
};

// How far the matrix written with `decimals` moves any point within `reach`, in the parent's
// units.
double matrix_error(const Affine& transform, MatrixDecimals decimals, Reach reach);

// The fewest decimals, from matrix_axis_decimals and `translation_floor` up, that keep
// matrix_error within `allowance` (the parent's units): each step gives one more decimal to the
// part (x axis, y axis, translation) that moves the content most, and a part then gives back
// what the others' steps made unneeded. With nothing allowed, every part ends where it reads
// back as itself (or at the cap).
MatrixDecimals matrix_decimals(const Affine& transform, Reach reach, int translation_floor,
                               double allowance);

}  // namespace tarnwick::svg
