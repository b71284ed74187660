// The MATH table's typed views: the header rules that decide whether a face has MathConstants,
// values read where HarfBuzz reads them, and values beyond the end of a short table.
#include <gtest/gtest.h>

#include <hb-ot.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/face.h"
#include "text/math_table.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;

// Each field with the constant HarfBuzz reads it as.
struct Field {
  // A pointer to member lets one loop read any field of a MathConstantsTable.
  std::int32_t MathConstantsTable::*field;
  hb_ot_math_constant_t constant;
  const char* name;
};
// The macro pairs a field with its HarfBuzz constant and turns the field name into a string for
// failure messages.
#define FIELD(name, constant) Field{&MathConstantsTable::name, HB_OT_MATH_CONSTANT_##constant, #name}
// Twenty-eight fields, each compared below with the value HarfBuzz reports.
const Field kFields[] = {
    FIELD(script_percent_scale_down, SCRIPT_PERCENT_SCALE_DOWN),
    FIELD(script_script_percent_scale_down, SCRIPT_SCRIPT_PERCENT_SCALE_DOWN),
    FIELD(display_operator_min_height, DISPLAY_OPERATOR_MIN_HEIGHT),
    FIELD(axis_height, AXIS_HEIGHT),
    FIELD(subscript_shift_down, SUBSCRIPT_SHIFT_DOWN),
    FIELD(subscript_top_max, SUBSCRIPT_TOP_MAX),
    FIELD(subscript_baseline_drop_min, SUBSCRIPT_BASELINE_DROP_MIN),
    FIELD(superscript_shift_up, SUPERSCRIPT_SHIFT_UP),
    FIELD(superscript_bottom_min, SUPERSCRIPT_BOTTOM_MIN),
    FIELD(superscript_baseline_drop_max, SUPERSCRIPT_BASELINE_DROP_MAX),
    FIELD(sub_superscript_gap_min, SUB_SUPERSCRIPT_GAP_MIN),
    FIELD(superscript_bottom_max_with_subscript, SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT),
    FIELD(space_after_script, SPACE_AFTER_SCRIPT),
    FIELD(upper_limit_gap_min, UPPER_LIMIT_GAP_MIN),
    FIELD(upper_limit_baseline_rise_min, UPPER_LIMIT_BASELINE_RISE_MIN),
    FIELD(lower_limit_gap_min, LOWER_LIMIT_GAP_MIN),
    FIELD(lower_limit_baseline_drop_min, LOWER_LIMIT_BASELINE_DROP_MIN),
    FIELD(fraction_numerator_shift_up, FRACTION_NUMERATOR_SHIFT_UP),
    FIELD(fraction_denominator_shift_down, FRACTION_DENOMINATOR_SHIFT_DOWN),
    FIELD(fraction_numerator_gap_min, FRACTION_NUMERATOR_GAP_MIN),
    FIELD(fraction_denominator_gap_min, FRACTION_DENOMINATOR_GAP_MIN),
    FIELD(fraction_rule_thickness, FRACTION_RULE_THICKNESS),
    FIELD(radical_vertical_gap, RADICAL_VERTICAL_GAP),
    FIELD(radical_rule_thickness, RADICAL_RULE_THICKNESS),
    FIELD(radical_extra_ascender, RADICAL_EXTRA_ASCENDER),
    FIELD(radical_kern_before_degree, RADICAL_KERN_BEFORE_DEGREE),
    FIELD(radical_kern_after_degree, RADICAL_KERN_AFTER_DEGREE),
    FIELD(radical_degree_bottom_raise_percent, RADICAL_DEGREE_BOTTOM_RAISE_PERCENT),
};
#undef FIELD

// The MATH table of an embedded math font, and its MathConstants subtable.
ByteVector math_table_of(EmbeddedFont font) {
  // at() throws when the font has no MATH table.
  return fixture::tables_of(fixture::embedded(font)).at(tag("MATH"));
}
// The MathConstants offset is the u16 at byte 4 of the MATH header, after the major and minor
// versions. It counts from the start of the MATH table.
std::size_t constants_offset(const ByteVector& math) { return read_u16(Bytes(math), 4); }

TEST(MathConstantsTable, ValuesAreThoseHarfBuzzReadsFromAnIntactTable) {
  for (const EmbeddedFont font : {EmbeddedFont::StixTwoMath, EmbeddedFont::FiraMath}) {
    const FaceRef ref = fixture::embedded_face(font);
    const auto face = cached_face(ref);
    // math_constants() is checked as present before it is dereferenced below.
    ASSERT_TRUE(face && face->math_constants());
    const MathConstantsTable& table = *face->math_constants();
    int nonzero = 0;
    for (const auto& f : kFields) {
      EXPECT_EQ(table.*f.field, hb_ot_math_get_constant(face->font(), f.constant)) << f.name;
      nonzero += table.*f.field != 0;
    }
    // Requiring at least 25 nonzero values keeps the comparison from passing on fields that both
    // sides read as zero.
    EXPECT_GE(nonzero, 25) << "the fonts set nearly every constant";
  }
}

TEST(MathConstantsTable, AValueBeyondTheEndOfAShortTableReadsZero) {
  const ByteVector math = math_table_of(EmbeddedFont::StixTwoMath);
  const Bytes whole = Bytes(math).subspan(constants_offset(math));
  // The full read is the reference each truncated read is compared against.
  const MathConstantsTable full = MathConstantsTable::read(whole);
  // Each field's last byte, and the shortest tables that hold it and that cut it.
  const struct {
    std::int32_t MathConstantsTable::*field;
    std::size_t end;
  } cases[] = {
      {&MathConstantsTable::script_percent_scale_down, 2},
      {&MathConstantsTable::display_operator_min_height, 8},
      {&MathConstantsTable::axis_height, 14},
      {&MathConstantsTable::lower_limit_baseline_drop_min, 78},
      {&MathConstantsTable::fraction_numerator_shift_up, 122},
      {&MathConstantsTable::radical_kern_after_degree, 210},
      {&MathConstantsTable::radical_degree_bottom_raise_percent, 214},
  };
  // Each end is the byte count that just holds the field. axis_height's value ends at byte 13, so
  // 14 bytes hold it and 13 cut it. The last field ends at byte 213, so 214 bytes hold every
  // field.
  for (const auto& c : cases) {
    // The field must be nonzero in the full read, so a zero after truncation can only come from
    // the cut.
    ASSERT_NE(full.*c.field, 0) << c.end;
    EXPECT_EQ(MathConstantsTable::read(whole.first(c.end)).*c.field, full.*c.field) << c.end;
    // Dropping a single byte makes the field read zero, so a field is read whole or not at all,
    // and the read itself does not fail.
    EXPECT_EQ(MathConstantsTable::read(whole.first(c.end - 1)).*c.field, 0) << c.end;
  }
  // An empty span reads every field as zero.
  for (const auto& f : kFields) EXPECT_EQ(MathConstantsTable::read(Bytes()).*f.field, 0) << f.name;
}

TEST(MathConstantsTable, PresenceComesFromTheHeaderAndTheTableEnd) {
  const ByteVector& fira = fixture::embedded(EmbeddedFont::FiraMath);
  const ByteVector math = math_table_of(EmbeddedFont::FiraMath);
  // Each edit copies the intact table and overwrites one big-endian u16.
  const auto edited = [&](std::size_t at, std::uint16_t value) {
    ByteVector table = math;
    fixture::set16(table, at, value);
    return table;
  };
  // Nine bytes still hold the versions and the MathConstants offset at bytes 0 to 5, yet the case
  // expects no constants. The header's length is therefore checked on its own.
  const ByteVector short_table(math.begin(), math.begin() + 9);
  const struct {
    const char* what;
    std::optional<ByteVector> table;
    bool present;
  } cases[] = {
      {"intact", math, true},
      {"no MATH table", std::nullopt, false},
      {"a header cut short", short_table, false},
      {"major version 2", edited(0, 2), false},
      {"minor version 1", edited(2, 1), true},
      {"no MathConstants offset", edited(4, 0), false},
      {"an offset at the table's end", edited(4, std::uint16_t(math.size())), false},
      {"an offset far beyond the end", edited(4, 0xFFFF), false},
      {"an offset to the last byte", edited(4, std::uint16_t(math.size() - 1)), true},
  };
  // A major version of 2 is rejected while a minor version of 1 is accepted. An offset of 0 means
  // no subtable. An offset equal to or beyond the table size is rejected, while one pointing at
  // the last byte is accepted, with fields past the end reading zero.
  for (const auto& c : cases) {
    // A nullopt table removes MATH from the font.
    const FaceRef face = fixture::face_of(fixture::with_tables(fira, {{tag("MATH"), c.table}}));
    const auto opened = cached_face(face);
    // The face opens in every case; only math_constants() reports a missing or unusable table.
    ASSERT_TRUE(opened) << c.what;
    EXPECT_EQ(opened->math_constants().has_value(), c.present) << c.what;
  }
}

}  // namespace
}  // namespace tarnwick::text
