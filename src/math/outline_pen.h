#pragma once
// The pen that turns a glyph outline (font units, y up) into a path in box coordinates (points,
// y down) with the glyph's origin at (x0, y0).

#include "core/geometry.h"

namespace tarnwick::math {

struct OutlinePathPen {
  Path elements;
  double x0 = 0;
  double y0 = 0;
  double scale = 1;  // size / units per em

  // The product first, then the sum, in 64-bit floats.
  Point map(float x, float y) const {
    return {x0 + scale * static_cast<double>(x), y0 - scale * static_cast<double>(y)};
  }
  void move_to(float x, float y) { elements.push_back(PathElement::move_to(map(x, y))); }
  void line_to(float x, float y) { elements.push_back(PathElement::line_to(map(x, y))); }
  void quad_to(float cx, float cy, float x, float y) {
    elements.push_back(PathElement::quad_to(map(cx, cy), map(x, y)));
  }
  void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    elements.push_back(PathElement::curve_to(map(c1x, c1y), map(c2x, c2y), map(x, y)));
  }
  void close() { elements.push_back(PathElement::close()); }
};

}  // namespace tarnwick::math
