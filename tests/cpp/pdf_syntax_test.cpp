// The lexical forms of the PDF writer: numbers that readers take (positional, shortest,
// locale-independent), colour channels, names and text strings.
#include "pdf/pdf_syntax.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "common/fault.h"

namespace tarnwick::pdf {
namespace {

// One number and the exact text the writer must give for it.
struct NumberCase {
  float value;
  const char* text;
};

TEST(PdfSyntax, NumbersArePositionalShortestAndSigned) {
  // 16777217 has no float; the literal rounds to 16777216, which is what is written. Negative zero
  // loses its sign.
  const NumberCase cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.0f, "1"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {345.6f, "345.6"},
      {1e10f, "10000000000"},
      {1e-5f, "0.00001"},
      {static_cast<float>(1.0 / 3.0), "0.33333334"},
      {16777217.0f, "16777216"},
  };
  // The float is streamed on failure, so a wrong text shows which input gave it.
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.value;
}

TEST(PdfSyntax, NumbersKeepEveryBitAndNeverUseAnExponent) {
  // The extremes of float: the largest, the smallest normal, the smallest subnormal, and a
  // subnormal (7.1e-39 is below FLT_MIN).
  for (const float v : {FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(),
                        123.45678f, -0.000123456f, 460.8f, 3.0e38f, 7.1e-39f}) {
    const std::string text = format_number(v);
    // Only a sign, digits and a point: no exponent, plus sign or space.
    EXPECT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
    EXPECT_LE(text.size(), kMaxNumberChars);
    float back = 0;
    // from_chars ignores the locale, so the round trip checks only the digits written.
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
  }
  // FLT_MAX written positionally is 39 digits plus ".0", 41 characters.
  EXPECT_EQ(format_number(FLT_MAX).size(), 41u);
}

// At 2^63 and beyond, integral values gain ".0"; the float just below 2^63 is still written as a
// bare integer.
TEST(PdfSyntax, NumbersPastTheSixtyFourBitIntegersAreWrittenAsReals) {
  const NumberCase cases[] = {
      {9223371487098961920.0f, "9223371487098961920"},  // the float just below 2^63
      {9223372036854775808.0f, "9223372036854775808.0"},
      {-9223372036854775808.0f, "-9223372036854775808.0"},
      {1e20f, "100000002004087734272.0"},
      {FLT_MAX, "340282346638528859811704183484516925440.0"},
  };
  // The string and TextBuffer paths must agree for each case.
  for (const auto& c : cases) {
    EXPECT_EQ(format_number(c.value), c.text) << c.value;
    TextBuffer buffer;
    append_number(buffer, c.value);
    EXPECT_EQ(std::string(buffer.view()), c.text);
  }
}

TEST(PdfSyntax, NonFiniteNumbersAreAFault) {
  for (const float v : {NAN, INFINITY, -INFINITY}) {
    std::string out;
    // NaN and both infinities have no PDF form, so each writer path throws a Fault instead.
    EXPECT_THROW(append_number(out, v), Fault);
    TextBuffer buffer;
    EXPECT_THROW(append_number(buffer, v), Fault);
  }
}

// A global locale whose decimal point is a comma must not reach the numbers.
struct CommaDecimal : std::numpunct<char> {
  // This facet would write 1234.5 as "1.234,5" if the writer used the global locale.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(PdfSyntax, NumbersIgnoreTheLocale) {
  // locale::global returns the locale it replaces, which is put back before the checks.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const std::string text = format_number(1234.5f);
  TextBuffer buffer;
  append_number(buffer, -0.25f);
  append_integer(buffer, 1234567);
  std::locale::global(previous);
  EXPECT_EQ(text, "1234.5");
  // The appends write no separator: "-0.25" then "1234567".
  EXPECT_EQ(buffer.view(), "-0.251234567");
}

TEST(PdfSyntax, ChannelsGiveTheirByteBack) {
  EXPECT_EQ(format_channel(0), "0");
  EXPECT_EQ(format_channel(255), "1");
  // 128/255 is 0.50196..., written 0.502; 1/255 is 0.00392..., written 0.0039.
  EXPECT_EQ(format_channel(128), "0.502");
  EXPECT_EQ(format_channel(1), "0.0039");
  for (int c = 0; c < 256; ++c) {
    const std::string text = format_channel(static_cast<std::uint8_t>(c));
    EXPECT_LE(text.size(), 6u);
    // Reading the text back and scaling by 255 must round to the byte: 0.0039 * 255 = 0.9945
    // rounds to 1.
    EXPECT_EQ(std::lround(std::stod(text) * 255), c) << text;
  }
}

TEST(PdfSyntax, NamesEscapeDelimitersAndOtherBytes) {
  std::string out;
  // A space, '#', '/', the parentheses and the bytes above ASCII all become #XX; the leading slash
  // is the name marker.
  append_name(out, "Liberation Sans#1/(x)\xC3\xA9");
  EXPECT_EQ(out, "/Liberation#20Sans#231#2F#28x#29#C3#A9");
}

TEST(PdfSyntax, TextStringsAreLiteralForPrintableAsciiElseUtf16) {
  // Ill-formed input becomes U+FFFD, once per byte that starts no valid sequence.
  const std::pair<std::string, std::string> cases[] = {
      {"figure", "(figure)"},
      {"a (b) \\c", "(a \\(b\\) \\\\c)"},
      {"", "()"},
      {"D\xC3\xA9mo", "<FEFF004400E9006D006F>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},  // beyond the BMP: a surrogate pair
      {"a\nb", "<FEFF0061000A0062>"},          // a control character
      {"\xFF"
       "a",
       "<FEFFFFFD0061>"},                      // ill-formed UTF-8
      {"\xE2\x82", "<FEFFFFFDFFFD>"},          // a truncated sequence
      {"\xED\xA0\x80", "<FEFFFFFDFFFDFFFD>"},  // an encoded surrogate
  };
  for (const auto& [input, expected] : cases) {
    std::string out;
    append_text_string(out, input);
    EXPECT_EQ(out, expected) << input;
  }
}

}  // namespace
}  // namespace tarnwick::pdf
