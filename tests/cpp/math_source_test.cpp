// Reading math labels: dollar-sign segments, control words, arguments, \left/\right matching,
// optional arguments, environment cells, colours, alphabets and the vocabulary.
#include <gtest/gtest.h>

#include "math/accents_colors.h"
#include "math/alphabets.h"
#include "math/delimiters.h"
#include "math/matrices.h"
#include "math/source_scan.h"
#include "math/vocabulary.h"
#include "math_fixture.h"

namespace tarnwick::math {
namespace {

using fixture::Fonts;

// Expected text segments keep a backslash unless it escapes a dollar sign.
struct SegmentCase {
  std::string label;
  std::vector<MathSegment> segments;
};

// Segments alternate from a text segment, so a closed math segment is always followed by a text
// one, possibly empty. In \\$x$ the escaped dollar leaves the text \$x, and the last dollar opens
// an empty math segment at the end.
TEST(SplitMathSegments, FollowsTheEscapeAndToggleRules) {
  const std::vector<SegmentCase> cases = {
      {"a$b$c", {{false, "a"}, {true, "b"}, {false, "c"}}},
      {"$x$", {{false, ""}, {true, "x"}, {false, ""}}},
      {"$x", {{false, ""}, {true, "x"}}},  // an unclosed dollar sign opens math to the end
      {"$$", {{false, ""}, {true, ""}, {false, ""}}},
      {"a\\$b", {{false, "a$b"}}},
      {"\\\\$x$", {{false, "\\$x"}, {true, ""}}},  // the second backslash escapes the dollar
      {"a\\", {{false, "a\\"}}},
      {"\\alpha$\\beta$", {{false, "\\alpha"}, {true, "\\beta"}, {false, ""}}},
      {"", {{false, ""}}},
  };
  for (const auto& c : cases) {
    const auto segments = split_math_segments(c.label);
    // ASSERT ends the test on a count mismatch, so the indexing below stays within both vectors.
    ASSERT_EQ(segments.size(), c.segments.size()) << c.label;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].is_math, c.segments[i].is_math) << c.label << " #" << i;
      EXPECT_EQ(segments[i].text, c.segments[i].text) << c.label << " #" << i;
    }
  }
}

// A context over a source, for the scanners.
class Scan : public ::testing::Test {
 protected:
  // Each call replaces parsed_ and with it the previous context, so a reference from an earlier
  // call must not be used after the next one.
  MathContext& context(std::string_view source) {
    parsed_ = fixture::parse(Fonts{}, "");
    parsed_->context.emplace(build_math_context(*parsed_->faces, source));
    return *parsed_->context;
  }
  std::unique_ptr<fixture::Parsed> parsed_;
};

TEST_F(Scan, ControlWordsAreLetterRunsOrOneCharacter) {
  const MathContext& c = context("\\alpha2\\,\\\\\\");
  EXPECT_EQ(read_control_word(c, 0).name, "alpha");
  EXPECT_EQ(read_control_word(c, 0).next, 6u);
  EXPECT_EQ(read_control_word(c, 7).name, ",");
  EXPECT_EQ(read_control_word(c, 7).next, 9u);
  EXPECT_EQ(read_control_word(c, 9).name, "\\");
  EXPECT_EQ(read_control_word(c, 11).name, "");  // the backslash ends the source
  EXPECT_EQ(read_control_word(c, 11).next, 12u);
}

// Braces sit at 2 and 8 and \beta at 10 to 14: a group gives its inside and next past its closing
// brace, a control word keeps its backslash, and an unclosed group runs to the range end.
TEST_F(Scan, ArgumentsAreWordsGroupsOrOneCharacter) {
  const MathContext& c = context("  {ab{c}}x\\beta{");
  const auto group = next_argument_extent(c, 0, c.size());
  EXPECT_EQ(group.start, 3u);
  EXPECT_EQ(group.end, 8u);
  EXPECT_EQ(group.next, 9u);
  const auto letter = next_argument_extent(c, 9, c.size());
  EXPECT_EQ(letter.start, 9u);
  EXPECT_EQ(letter.end, 10u);
  const auto word = next_argument_extent(c, 10, c.size());
  EXPECT_EQ(word.start, 10u);
  EXPECT_EQ(word.end, 15u);
  EXPECT_EQ(word.next, 15u);
  const auto unclosed = next_argument_extent(c, 15, c.size());
  EXPECT_EQ(unclosed.start, 16u);
  EXPECT_EQ(unclosed.end, c.size());
  const auto none = next_argument_extent(c, 0, 2);  // only spaces before the end
  EXPECT_EQ(none.start, 2u);
  EXPECT_EQ(none.end, 2u);
  EXPECT_EQ(none.next, 2u);
}

// With the range ending at 6, the closing brace of {a{b}c} lies outside it, so no match exists and
// the argument stops at 6.
TEST_F(Scan, BraceMatchingStopsAtTheEndOfTheRange) {
  // The closing brace at 5 lies past the range [0, 4): the group runs to the range's end.
  const MathContext& c = context("{ab}}");
  EXPECT_EQ(matching_brace(c, 0, 5), std::optional<std::size_t>(3));
  const MathContext& d = context("{a{b}c}");
  EXPECT_EQ(matching_brace(d, 0, 6), std::nullopt);
  const auto argument = next_argument_extent(d, 0, 6);
  EXPECT_EQ(argument.end, 6u);
  EXPECT_EQ(argument.next, 6u);
}

// The scan starts inside a body: the \left at 1 is closed by the \right at 8, and \leftarrow is
// not a \left, so the \right at 25 ends the body. Without a \right in range, the range end and a
// dot come back.
TEST_F(Scan, RightMatchesAtItsOwnLevelAndIgnoresLongerWords) {
  const MathContext& c = context("a\\left(b\\right)\\leftarrow\\right]c");
  const RightMatch m = find_matching_right(c, 0, c.size());
  EXPECT_EQ(m.body_end, 25u);
  EXPECT_EQ(m.delimiter, U']');
  EXPECT_EQ(m.next, 32u);
  const RightMatch none = find_matching_right(c, 0, 10);
  EXPECT_EQ(none.body_end, 10u);
  EXPECT_EQ(none.delimiter, U'.');
  EXPECT_EQ(none.next, 10u);
}

// Brackets do not nest: the ] at 4 ends the argument begun at 0 although a [ at 2 came between.
TEST_F(Scan, OptionalArgumentEndsAtTheFirstBracketInRange) {
  const MathContext& c = context("[a[b]c]");
  EXPECT_EQ(find_optional_arg_end(c, 0, c.size()), std::optional<std::size_t>(4));
  EXPECT_EQ(find_optional_arg_end(c, 5, c.size()), std::optional<std::size_t>(6));
  EXPECT_EQ(find_optional_arg_end(c, 5, 6), std::nullopt);
  EXPECT_EQ(find_optional_arg_end(c, 7, 7), std::nullopt);
}

// A dot stands for no delimiter; names match whole, so langl is refused.
TEST_F(Scan, DelimitersByNameAndCharacter) {
  const MathContext& c = context(" \\langle\\foo<\\.");
  const auto angle = read_delimiter(c, 0, c.size());
  EXPECT_EQ(angle.delimiter, 0x27E8u);
  EXPECT_EQ(angle.next, 8u);
  EXPECT_EQ(read_delimiter(c, 8, c.size()).delimiter, U'.');  // unknown word: none
  EXPECT_EQ(read_delimiter(c, 12, c.size()).delimiter, U'<');  // any character names itself
  EXPECT_EQ(read_delimiter(c, 15, c.size()).delimiter, U'.');  // end of the range
  EXPECT_EQ(delimiter_from_name("Vert"), std::optional<char32_t>(0x2016));
  EXPECT_EQ(delimiter_from_name("backslash"), std::optional<char32_t>(U'\\'));
  EXPECT_EQ(delimiter_from_name("langl"), std::nullopt);
}

// Turns the cell extents into source text so expectations read as strings.
std::vector<std::vector<std::string>> cells_of(const MathContext& c) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : split_environment_cells(c, 0, c.size())) {
    out.emplace_back();
    for (const auto& cell : row) out.back().push_back(source_text(c, cell.start, cell.end));
  }
  return out;
}

// Whitespace after the last break is no row, yet a whitespace cell and an empty row between breaks
// stay; braces and \& hide an ampersand.
TEST_F(Scan, CellsSplitOnlyAtTheirOwnLevel) {
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(cells_of(context("a&b\\\\c")), (Rows{{"a", "b"}, {"c"}}));
  EXPECT_EQ(cells_of(context("a&b\\\\  ")), (Rows{{"a", "b"}}));  // no empty last row
  EXPECT_EQ(cells_of(context("a\\\\\\\\b")), (Rows{{"a"}, {""}, {"b"}}));
  EXPECT_EQ(cells_of(context("a& ")), (Rows{{"a", " "}}));
  EXPECT_EQ(cells_of(context("")), Rows{});
  EXPECT_EQ(cells_of(context("{a&b}&\\&c")), (Rows{{"{a&b}", "\\&c"}}));
  // Separators of a nested environment belong to it.
  EXPECT_EQ(cells_of(context("\\begin{matrix}1&2\\\\3&4\\end{matrix}&x\\\\y")),
            (Rows{{"\\begin{matrix}1&2\\\\3&4\\end{matrix}", "x"}, {"y"}}));
}

// Short forms double each digit, #c00 giving 204, 0, 0; alpha defaults to 255, the # is optional,
// and whitespace such as U+3000 and tab is trimmed.
TEST(ParseColor, AcceptsHexFormsOnly) {
  const std::vector<std::pair<std::u32string, std::optional<Rgba8>>> cases = {
      {U"#c00", Rgba8{204, 0, 0, 255}},
      {U" #FF000080 ", Rgba8{255, 0, 0, 128}},
      {U"#ff00", Rgba8{255, 255, 0, 0}},
      {U"00cc33", Rgba8{0, 204, 51, 255}},
      {U"\u3000#abc\t", Rgba8{170, 187, 204, 255}},
      {U"red", std::nullopt},
      {U"#ffgg", std::nullopt},
      {U"+f0", std::nullopt},
      {U"#12345", std::nullopt},
      {U"##fff", std::nullopt},
      {U"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_color(text), expected);
}

// Default italicises Latin and Greek lowercase but not Greek capitals, and letters whose styled
// form is in the Letterlike Symbols block map there. Script has no digits, and Bold leaves alpha
// as it is.
TEST(Alphabets, MapLettersDigitsAndTheLetterlikeHoles) {
  struct Case {
    char32_t c;
    MathStyle style;
    char32_t mapped;
  };
  const std::vector<Case> cases = {
      {U'h', MathStyle::Default, 0x210E}, {U'a', MathStyle::Italic, 0x1D44E},
      {0x03B1, MathStyle::Default, 0x1D6FC}, {0x0393, MathStyle::Default, 0x0393},
      {U'C', MathStyle::DoubleStruck, 0x2102}, {U'1', MathStyle::DoubleStruck, 0x1D7D9},
      {U'e', MathStyle::Script, 0x212F}, {U'Z', MathStyle::Fraktur, 0x2128},
      {U'0', MathStyle::Monospace, 0x1D7F6}, {U'7', MathStyle::Bold, 0x1D7D5},
      {U'2', MathStyle::Script, U'2'}, {U'x', MathStyle::Upright, U'x'},
      {0x03B1, MathStyle::Bold, 0x03B1}, {U'+', MathStyle::Bold, U'+'},
  };
  for (const auto& c : cases) {
    // Failing inputs print in hex.
    EXPECT_EQ(map_to_alphabet(c.c, c.style), c.mapped) << std::hex << std::uint32_t(c.c);
  }
}

TEST(Vocabulary, HoldsEveryNameOnceWithItsKind) {
  // 178 symbols, 16 big operators, 34 operator names, 11 alphabets, 7 spaces, 13 accents and the
  // 12 construct words.
  EXPECT_EQ(vocabulary_size(), 271u);
  // Asserted so the next line may dereference the result.
  ASSERT_NE(find_command("ldots"), nullptr);
  EXPECT_EQ(find_command("ldots")->atom_class, AtomClass::Punct);
  EXPECT_EQ(find_command("dots")->atom_class, AtomClass::Inner);
  EXPECT_EQ(find_command("dots")->code_point, 0x2026u);
  EXPECT_EQ(find_command("int")->kind, CommandKind::BigOperator);
  EXPECT_EQ(limits_for_code_point(0x222E), LimitsMode::Side);
  EXPECT_EQ(limits_for_code_point(0x2211), LimitsMode::Default);
  EXPECT_EQ(find_command("Pr")->kind, CommandKind::OperatorName);
  // Compared exactly, so the table must hold this same float value.
  EXPECT_EQ(find_command("!")->space_factor, -0.16667f);
  for (const char* unknown : {"end", "{", "}", "%", "vert", "lbrace", "displaystyle", "limits", ""}) {
    EXPECT_EQ(find_command(unknown), nullptr) << unknown;
  }
}

}  // namespace
}  // namespace tarnwick::math
