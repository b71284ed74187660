/*
 * Scales by the width the largest factor that any join or cap needs.
 */
#include "core/stroke_reach.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double stroke_reach(double width, LineJoin join, LineCap cap, double miter_limit) {
  double factor = 0.5;
  if (join == LineJoin::Miter) factor = std::max(factor, 0.5 * miter_limit);
  // Square corner: width 2 reaches √2 ≈ 1.41.
  if (cap == LineCap::Square) factor = std::max(factor, 0.5 * std::sqrt(2.0));
  return factor * width;
}

}  // namespace tarnwick
