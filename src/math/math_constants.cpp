#include "math/math_constants.h"

#include <algorithm>

namespace tarnwick::math {

namespace {

// Each field with the MathConstants entry it holds.
struct ConstantField {
  std::int32_t MathConstants::*field;
  hb_ot_math_constant_t constant;
};

constexpr ConstantField kFields[] = {
    {&MathConstants::script_percent_scale_down, HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN},
    {&MathConstants::script_script_percent_scale_down,
     HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN},
    {&MathConstants::display_operator_min_height, HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT},
    {&MathConstants::axis_height, HB_OT_MATH_CONSTANT_AXIS_HEIGHT},
    {&MathConstants::subscript_shift_down, HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN},
    {&MathConstants::subscript_top_max, HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX},
    {&MathConstants::subscript_baseline_drop_min, HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN},
    {&MathConstants::superscript_shift_up, HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP},
    {&MathConstants::superscript_bottom_min, HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN},
    {&MathConstants::superscript_baseline_drop_max,
     HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX},
    {&MathConstants::sub_superscript_gap_min, HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN},
    {&MathConstants::superscript_bottom_max_with_subscript,
     HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT},
    {&MathConstants::space_after_script, HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT},
    {&MathConstants::upper_limit_gap_min, HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN},
    {&MathConstants::upper_limit_baseline_rise_min,
     HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN},
    {&MathConstants::lower_limit_gap_min, HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN},
    {&MathConstants::lower_limit_baseline_drop_min,
     HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN},
    {&MathConstants::fraction_numerator_shift_up, HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP},
    {&MathConstants::fraction_denominator_shift_down,
     HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN},
    {&MathConstants::fraction_numerator_gap_min, HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN},
    {&MathConstants::fraction_denominator_gap_min,
     HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN},
    {&MathConstants::fraction_rule_thickness, HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS},
    {&MathConstants::radical_vertical_gap, HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP},
    {&MathConstants::radical_rule_thickness, HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS},
    {&MathConstants::radical_extra_ascender, HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER},
    {&MathConstants::radical_kern_before_degree, HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE},
    {&MathConstants::radical_kern_after_degree, HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE},
    {&MathConstants::radical_degree_bottom_raise_percent,
     HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT},
};

}  // namespace

MathConstants MathConstants::read(const FontFace& face) {
  MathConstants c;
  c.units_per_em = face.units_per_em();
  c.present = face.has_math_constants();
  if (!c.present) return c;
  for (const ConstantField& f : kFields) c.*f.field = face.math_constant(f.constant);
  return c;
}

std::pair<int, float> next_script_level(const MathConstants& constants, int level, float size) {
  const float s = constants.present && constants.script_percent_scale_down > 0
                      ? static_cast<float>(constants.script_percent_scale_down) / 100.0f
                      : 0.7f;
  const float ss = constants.present && constants.script_script_percent_scale_down > 0
                       ? static_cast<float>(constants.script_script_percent_scale_down) / 100.0f
                       : 0.5f;
  const float factor = level <= 0 ? s : level == 1 ? ss / s : 1.0f;
  return {std::min(level + 1, 2), std::max(size * factor, 4.0f)};
}

ScriptMetrics script_metrics(const MathConstants& c, float size) {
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
