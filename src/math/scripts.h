#pragma once
// Placing superscripts and subscripts: at the side of the nucleus with the OpenType MATH shifts
// and cut-in kerns, or as limits centred above and below it.

#include <optional>

#include "math/math_box.h"
#include "math/math_constants.h"
#include "math/math_context.h"

namespace tarnwick::math {

// At least one of the scripts is present in both.
MathBox place_side_scripts(const MathContext& context, MathBox&& nucleus,
                           std::optional<MathBox> superscript, std::optional<MathBox> subscript,
                           const ScriptMetrics& metrics);

MathBox place_limits(MathBox&& nucleus, std::optional<MathBox> superscript,
                     std::optional<MathBox> subscript, const ScriptMetrics& metrics);

}  // namespace tarnwick::math
