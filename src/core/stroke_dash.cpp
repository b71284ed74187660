#include "core/stroke_dash.h"

#include <cmath>

namespace tarnwick {

namespace {

// Half the rasteriser's fixed-point step: gaps adding up to less are closed up.
constexpr double kShortestGaps = 1.0 / 512;

}  // namespace

bool dash_is_drawn(const std::vector<float>& dash) {
  if (dash.size() < 2 || dash.size() % 2 != 0) return false;
  float sum = 0;
  double total = 0, dashes = 0;
  for (std::size_t i = 0; i < dash.size(); ++i) {
    if (dash[i] < 0) return false;
    sum += dash[i];
    total += dash[i];
    if (i % 2 == 0) dashes += dash[i];
  }
  // The gaps are measured the way the rasteriser measures them: all entries less the dashes.
  return sum > 0 && std::isfinite(sum) && total - dashes >= kShortestGaps;
}

}  // namespace tarnwick
