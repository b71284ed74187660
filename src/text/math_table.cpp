/*
 * Reads the MATH header and selected MathConstants fields directly from bytes with the
 * bounds-checked readers of sfnt.h. A short or truncated table therefore yields nothing or zeros,
 * never a read past its end.
 */
#include "text/math_table.h"

namespace tarnwick::text {

std::optional<MathHeader> MathHeader::read(Bytes table) {
  // Five u16 fields fill the 10 bytes: the two versions, then the constants, glyph-info and
  // variants offsets.
  if (table.size() < kSize) return std::nullopt;
  return MathHeader{read_u16(table, 0), read_u16(table, 2), read_u16(table, 4),
                    read_u16(table, 6), read_u16(table, 8)};
}

// Value record k starts at 8 + 4k, and only its first two bytes are read. Axis height, record 1,
// sits at 12; subscript shift down, record 4, sits at 24.
MathConstantsTable MathConstantsTable::read(Bytes t) {
  // Two int16 percentages and two UFWORD heights, then MathValueRecords of four bytes (an FWORD
  // and a device table offset, which is not read), and a closing int16 percentage.
  MathConstantsTable c;
  c.script_percent_scale_down = read_i16(t, 0);
  c.script_script_percent_scale_down = read_i16(t, 2);
  c.display_operator_min_height = read_u16(t, 6);
  c.axis_height = read_i16(t, 12);
  c.subscript_shift_down = read_i16(t, 24);
  c.subscript_top_max = read_i16(t, 28);
  c.subscript_baseline_drop_min = read_i16(t, 32);
  c.superscript_shift_up = read_i16(t, 36);
  c.superscript_bottom_min = read_i16(t, 44);
  c.superscript_baseline_drop_max = read_i16(t, 48);
  c.sub_superscript_gap_min = read_i16(t, 52);
  c.superscript_bottom_max_with_subscript = read_i16(t, 56);
  c.space_after_script = read_i16(t, 60);
  c.upper_limit_gap_min = read_i16(t, 64);
  c.upper_limit_baseline_rise_min = read_i16(t, 68);
  c.lower_limit_gap_min = read_i16(t, 72);
  c.lower_limit_baseline_drop_min = read_i16(t, 76);
  c.fraction_numerator_shift_up = read_i16(t, 120);
  c.fraction_denominator_shift_down = read_i16(t, 128);
  c.fraction_numerator_gap_min = read_i16(t, 136);
  c.fraction_rule_thickness = read_i16(t, 144);
  c.fraction_denominator_gap_min = read_i16(t, 148);
  c.radical_vertical_gap = read_i16(t, 188);
  c.radical_rule_thickness = read_i16(t, 196);
  c.radical_extra_ascender = read_i16(t, 200);
  c.radical_kern_before_degree = read_i16(t, 204);
  c.radical_kern_after_degree = read_i16(t, 208);
  c.radical_degree_bottom_raise_percent = read_i16(t, 212);
  return c;
}

std::optional<MathConstantsTable> read_math_constants(const TableDirectory& tables) {
  const auto math = tables.table(tag("MATH"));
  if (!math) return std::nullopt;
  const auto header = MathHeader::read(*math);
  // A zero offset means there are no constants, and an offset at or past the table size would
  // leave an empty subtable. For example, in a 100-byte MATH table with constants at 10, the
  // subtable spans 90 bytes, so a field at offset 120 reads as 0.
  if (!header || header->major_version != 1 || header->constants_offset == 0 ||
      header->constants_offset >= math->size()) {
    return std::nullopt;
  }
  return MathConstantsTable::read(math->subspan(header->constants_offset));
}

}  // namespace tarnwick::text
