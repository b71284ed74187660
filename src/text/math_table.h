#pragma once
// The OpenType MATH table read as typed views: its header, and the MathConstants values the
// math typesetter uses. The values are read from the bytes themselves, so that whether a face
// has MathConstants and what they hold come from one reading of the table.

#include <cstdint>
#include <optional>

#include "text/sfnt.h"

namespace tarnwick::text {

// The head of the MATH table: its version and the offsets of its three subtables (0 = absent).
struct MathHeader {
  static constexpr std::size_t kSize = 10;
  std::uint16_t major_version;
  std::uint16_t minor_version;
  std::uint16_t constants_offset;
  std::uint16_t glyph_info_offset;
  std::uint16_t variants_offset;

  // Nothing when the table is too short for the header.
  static std::optional<MathHeader> read(Bytes table);
};

// MathConstants values in design units, the two scale-down fields and the degree raise in
// percent. The display-style variants and the constants no layout uses are not read.
struct MathConstantsTable {
  std::int32_t script_percent_scale_down = 0;
  std::int32_t script_script_percent_scale_down = 0;
  std::int32_t display_operator_min_height = 0;
  std::int32_t axis_height = 0;
  std::int32_t subscript_shift_down = 0;
  std::int32_t subscript_top_max = 0;
  std::int32_t subscript_baseline_drop_min = 0;
  std::int32_t superscript_shift_up = 0;
  std::int32_t superscript_bottom_min = 0;
  std::int32_t superscript_baseline_drop_max = 0;
  std::int32_t sub_superscript_gap_min = 0;
  std::int32_t superscript_bottom_max_with_subscript = 0;
  std::int32_t space_after_script = 0;
  std::int32_t upper_limit_gap_min = 0;
  std::int32_t upper_limit_baseline_rise_min = 0;
  std::int32_t lower_limit_gap_min = 0;
  std::int32_t lower_limit_baseline_drop_min = 0;
  std::int32_t fraction_numerator_shift_up = 0;
  std::int32_t fraction_denominator_shift_down = 0;
  std::int32_t fraction_numerator_gap_min = 0;
  std::int32_t fraction_denominator_gap_min = 0;
  std::int32_t fraction_rule_thickness = 0;
  std::int32_t radical_vertical_gap = 0;
  std::int32_t radical_rule_thickness = 0;
  std::int32_t radical_extra_ascender = 0;
  std::int32_t radical_kern_before_degree = 0;
  std::int32_t radical_kern_after_degree = 0;
  std::int32_t radical_degree_bottom_raise_percent = 0;

  // The subtable's values; one that lies (partly) beyond the end of the table reads as 0.
  static MathConstantsTable read(Bytes subtable);
};

// The face's MathConstants: nothing when the face has no MATH table of major version 1, or its
// header names no MathConstants subtable or one that starts beyond the table's end. The
// subtable has no length of its own: it runs to the end of the MATH table.
std::optional<MathConstantsTable> read_math_constants(const TableDirectory& tables);

}  // namespace tarnwick::text
