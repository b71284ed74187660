#pragma once
// Distance-tolerance thinning of one run of device points: a point is kept only where the run
// stops following a straight corridor of half-width t around the current direction, or folds back
// behind the current origin. The first and last points are always kept.

#include <span>
#include <vector>

#include "core/geometry.h"

namespace tarnwick {

// Appends the kept points of `run` to `out`. Callers apply it to runs of at least 3 points with
// a threshold that is not <= 0 (a NaN threshold keeps only the points that fold back).
void simplify_polyline_run(std::span<const Point> run, double threshold, std::vector<Point>& out);

}  // namespace tarnwick
