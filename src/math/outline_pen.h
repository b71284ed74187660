#pragma once
// The pen that turns a glyph outline (font units, y up) into a path in box coordinates (points,
// y down) with the glyph's origin at (x0, y0).

#include "core/geometry.h"
#include "text/glyph_outline.h"

namespace tarnwick::math {

// Box coordinates in 64-bit floats: the product first, then the sum.
struct BoxPlacement {
  double x0 = 0;
  double y0 = 0;
  double scale = 1;  // size / units per em
  double px(float x) const { return x0 + scale * static_cast<double>(x); }
  double py(float y) const { return y0 - scale * static_cast<double>(y); }
};

// Collects the outline's segments as path elements.
struct PathElementBuilder {
  Path elements;
  void move_to(double x, double y) { elements.push_back(PathElement::move_to({x, y})); }
  void line_to(double x, double y) { elements.push_back(PathElement::line_to({x, y})); }
  void quad_to(double cx, double cy, double x, double y) {
    elements.push_back(PathElement::quad_to({cx, cy}, {x, y}));
  }
  void cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    elements.push_back(PathElement::curve_to({c1x, c1y}, {c2x, c2y}, {x, y}));
  }
  void close() { elements.push_back(PathElement::close()); }
};

using OutlinePathPen = text::GlyphPen<PathElementBuilder, BoxPlacement>;

}  // namespace tarnwick::math
