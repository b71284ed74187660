#pragma once
// The rectangles a figure layout is made of (y down, in points). Plain values: the layout solver
// fills them and the Python classes Rect, AxesLayout and Layout hand out copies.

#include <array>
#include <vector>

namespace tarnwick {

struct LayoutRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The eight rectangles reserved for one axes, in this order.
struct AxesRects {
  LayoutRect cell, plot, title, xlabel, ylabel, x_tick, y_tick, cbar;
  bool operator==(const AxesRects&) const = default;
};

struct FigureLayout {
  std::vector<AxesRects> axes;
  LayoutRect suptitle;
  LayoutRect legend;
};

}  // namespace tarnwick
