/*
 * Reads the math face's MathConstants once and derives from them the script step and the script
 * placement lengths at a given size. Without a table, fixed fractions of the size take their
 * place.
 */
#include "math/math_constants.h"

#include <algorithm>

namespace tarnwick::math {

MathConstants MathConstants::read(const FontFace& face) {
  MathConstants c;
  c.units_per_em = face.units_per_em();
  if (const auto& table = face.math_constants()) {
    // Copies the whole table through the base-class part, leaving present and units_per_em as set
    // here.
    static_cast<text::MathConstantsTable&>(c) = *table;
    c.present = true;
  }
  return c;
}

std::pair<int, float> next_script_level(const MathConstants& constants, int level, float size) {
  const float s = constants.present && constants.script_percent_scale_down > 0
                      ? static_cast<float>(constants.script_percent_scale_down) / 100.0f
                      : 0.7f;
  const float ss = constants.present && constants.script_script_percent_scale_down > 0
                       ? static_cast<float>(constants.script_script_percent_scale_down) / 100.0f
                       : 0.5f;
  // The factor is relative to the current size, and the current size is already script-scaled at
  // level 1. Example with 70 and 50: 10pt becomes 7pt at level 0, then 7 × 0.5/0.7 = 5pt at level
  // 1, and 5pt stays at level 2.
  const float factor = level <= 0 ? s : level == 1 ? ss / s : 1.0f;
  return {std::min(level + 1, 2), std::max(size * factor, 4.0f)};
}

ScriptMetrics script_metrics(const MathConstants& c, float size) {
  // Each fallback fraction applies only without MathConstants, and the order follows
  // ScriptMetrics' field order.
  return ScriptMetrics{
      c.length(c.subscript_shift_down, 0.15f, size),
      c.length(c.subscript_top_max, 0.4f, size),
      c.length(c.subscript_baseline_drop_min, 0.05f, size),
      c.length(c.superscript_shift_up, 0.45f, size),
      c.length(c.superscript_baseline_drop_max, 0.3f, size),
      c.length(c.superscript_bottom_min, 0.125f, size),
      c.length(c.sub_superscript_gap_min, 0.2f, size),
      c.length(c.superscript_bottom_max_with_subscript, 0.35f, size),
      c.length(c.space_after_script, 0.04f, size),
      c.length(c.upper_limit_gap_min, 0.1f, size),
      c.length(c.upper_limit_baseline_rise_min, 0.15f, size),
      c.length(c.lower_limit_gap_min, 0.1f, size),
      c.length(c.lower_limit_baseline_drop_min, 0.3f, size),
  };
}

}  // namespace tarnwick::math
