#pragma once
// The one rule for which dash patterns a stroke is drawn with, shared by the raster renderer and
// the PDF writer so that they draw the same strokes dashed and the same solid. (An SVG document
// carries the pattern as stored and leaves it to its reader.)

#include <vector>

namespace tarnwick {

// True when the pattern is drawn: an even number of entries (at least two), none below zero, a
// sum greater than zero and finite (a NaN entry fails through the sum), and gaps that add up to
// at least 1/512 of a unit. A pattern with shorter gaps leaves no gap the rasteriser can show
// and is drawn solid, like every pattern that is not drawn.
bool dash_is_drawn(const std::vector<float>& dash);

}  // namespace tarnwick
