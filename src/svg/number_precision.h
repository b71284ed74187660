#pragma once
// How many decimals the SVG writer gives a number so that it keeps its meaning in the document.
//
// Three decimals serve a figure drawn in points. Inside a group that scales strongly they do
// not: a local coordinate under a stretch S moves the picture by S times its rounding error, and
// a small scale factor written with three decimals loses most of its digits (or becomes 0).
// Every count below is three for ordinary figures (no group, scales from 0.1 up, rotations), so
// their documents keep their bytes.

#include "core/geometry.h"

namespace tarnwick::svg {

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

// Three for an axis whose scale (the length of its column) is at least 0.1, zero or not finite;
// below 0.1, enough for six significant digits of that scale. The axes are taken one by one
// because a plot's data group often scales x and y very differently.
AxisDecimals matrix_axis_decimals(const Affine& transform);

// Decimals for a coordinate or length in a space that the document stretches by at most
// `stretch`: three up to a stretch of 100 (a rounding error of at most 0.05 pt in the document),
// one more for each further factor of ten. A stretch that is not finite keeps three.
int coordinate_decimals(double stretch);

}  // namespace tarnwick::svg
