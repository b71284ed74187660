#pragma once
// The MathConstants values the layout reads, taken from the math face once per call, and the
// lengths made from them at a size, with the fixed fallbacks for a face without MathConstants.

#include <cstdint>
#include <utility>

#include "math/font_face.h"
#include "text/math_table.h"

namespace tarnwick::math {

// The math face's MathConstants values (see text::MathConstantsTable), all 0 when `present` is
// false: the face has no MathConstants and the fixed fallbacks apply.
struct MathConstants : text::MathConstantsTable {
  bool present = false;
  float units_per_em = 1000;

  static MathConstants read(const FontFace& math_face);

  // size / units per em of the math face.
  float scale(float size) const { return size / units_per_em; }
  // A design length at `size`, or fallback × size without MathConstants.
  float length(std::int32_t value, float fallback, float size) const {
    return present ? static_cast<float>(value) * scale(size) : fallback * size;
  }
  // The math axis above the baseline.
  float axis(float size) const { return length(axis_height, 0.25f, size); }
};

// The script level and size one step down: level + 1 (at most 2) and size × the step's factor,
// at least 4 points. The factor is scriptPercentScaleDown at level 0, scriptScript over script
// at level 1 and 1 at level 2 (0.7 and 0.5 when the font gives no positive percentages).
std::pair<int, float> next_script_level(const MathConstants& constants, int level, float size);

// The script placement lengths at the size of the nucleus's list.
struct ScriptMetrics {
  float subscript_shift_down, subscript_top_max, subscript_baseline_drop_min;
  float superscript_shift_up, superscript_baseline_drop_max, superscript_bottom_min;
  float sub_superscript_gap_min, superscript_bottom_max_with_subscript, space_after_script;
  float upper_limit_gap_min, upper_limit_baseline_rise_min;
  float lower_limit_gap_min, lower_limit_baseline_drop_min;
};
ScriptMetrics script_metrics(const MathConstants& constants, float size);

}  // namespace tarnwick::math
