#pragma once
// How far a stroke can paint beyond its path: the one measure by which every back end grows the
// boxes it tests strokes with (bands, pages, form bounds, marker sprites).

#include "core/scene.h"

namespace tarnwick {

// In the units of `width`: half the width, or the miter tip (miter limit × half the width) with
// miter joins, or the corner of a square cap, whichever reaches furthest.
double stroke_reach(double width, LineJoin join, LineCap cap, double miter_limit);

}  // namespace tarnwick
