/*
 * Maps characters into the Unicode math alphabets and classifies characters for face selection.
 * The table has one row per style, and its rows must stay in MathStyle's order because the enum
 * value is the index. map_to_alphabet first tries the row's exception pairs, then the Greek small
 * letters for the default and italic styles. Last, it maps the capital, small and digit runs as
 * offsets from each base.
 */
#include "math/alphabets.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace tarnwick::math {

namespace {

// One alphabet: where its capitals, small letters and digits start (0 = not mapped), and the
// letters that live elsewhere, consulted first.
struct Alphabet {
  // A base of 0 leaves that run of characters unmapped.
  char32_t capital_base;
  char32_t small_base;
  char32_t digit_base;
  std::initializer_list<std::pair<char32_t, char32_t>> exceptions;
};

constexpr char32_t kGreekSmallAlpha = 0x03B1, kGreekSmallOmega = 0x03C9;
constexpr char32_t kItalicSmallAlpha = 0x1D6FC;

// Indexed by MathStyle; the default and italic styles map Greek small letters in code.
const std::array<Alphabet, 11> kAlphabets = {{
    {0x1D434, 0x1D44E, 0, {{U'h', 0x210E}}},  // default
    {0, 0, 0, {}},                            // upright
    {0x1D400, 0x1D41A, 0x1D7CE, {}},          // bold
    {0x1D434, 0x1D44E, 0, {{U'h', 0x210E}}},  // italic
    {0x1D468, 0x1D482, 0, {}},                // bold italic
    {0x1D538, 0x1D552, 0x1D7D8,               // double-struck
     {{U'C', 0x2102}, {U'H', 0x210D}, {U'N', 0x2115}, {U'P', 0x2119}, {U'Q', 0x211A},
      {U'R', 0x211D}, {U'Z', 0x2124}}},
    {0x1D49C, 0x1D4B6, 0,  // script
     {{U'B', 0x212C}, {U'E', 0x2130}, {U'F', 0x2131}, {U'H', 0x210B}, {U'I', 0x2110},
      {U'L', 0x2112}, {U'M', 0x2133}, {U'R', 0x211B}, {U'e', 0x212F}, {U'g', 0x210A},
      {U'o', 0x2134}}},
    {0x1D504, 0x1D51E, 0,  // fraktur
     {{U'C', 0x212D}, {U'H', 0x210C}, {U'I', 0x2111}, {U'R', 0x211C}, {U'Z', 0x2128}}},
    {0x1D5A0, 0x1D5BA, 0x1D7E2, {}},  // sans-serif
    {0x1D5D4, 0x1D5EE, 0x1D7EC, {}},  // sans-serif bold
    {0x1D670, 0x1D68A, 0x1D7F6, {}},  // monospace
}};

}  // namespace

char32_t map_to_alphabet(char32_t c, MathStyle style) {
  const Alphabet& alphabet = kAlphabets[static_cast<std::size_t>(style)];
  // Exceptions win over the ranges, so italic 'h' becomes 0x210E and never small_base + 7.
  for (const auto& [from, to] : alphabet.exceptions) {
    if (from == c) return to;
  }
  if ((style == MathStyle::Default || style == MathStyle::Italic) && is_greek_small(c)) {
    // The mapping is an offset from alpha, so beta (0x03B2) becomes 0x1D6FD.
    return kItalicSmallAlpha + (c - kGreekSmallAlpha);
  }
  // Bold 'B' gives 0x1D400 + 1 = 0x1D401. The upright row has all bases 0 and no exceptions, so it
  // returns c unchanged.
  if (alphabet.capital_base != 0 && c >= U'A' && c <= U'Z') return alphabet.capital_base + (c - U'A');
  if (alphabet.small_base != 0 && c >= U'a' && c <= U'z') return alphabet.small_base + (c - U'a');
  if (alphabet.digit_base != 0 && c >= U'0' && c <= U'9') return alphabet.digit_base + (c - U'0');
  return c;
}

bool is_latin_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool is_greek_small(char32_t c) { return c >= kGreekSmallAlpha && c <= kGreekSmallOmega; }

bool is_math_letter(char32_t c) {
  // Greek capitals 0x0391 to 0x03A9 count as letters here, though map_to_alphabet leaves them
  // unchanged.
  return is_latin_letter(c) || (c >= 0x0391 && c <= 0x03A9) || is_greek_small(c) || c == 0x03D1 ||
         c == 0x03D5 || c == 0x03D6 || c == 0x03F0 || c == 0x03F1 || c == 0x03F5;
}

bool is_body_symbol(char32_t c) {
  static constexpr std::array<char32_t, 39> kSymbols = {
      U'!',   U'%',   U'\'',  U'(',   U')',   U'+',   U',',   U'.',   U'/',   U':',
      U';',   U'<',   U'=',   U'>',   U'?',   U'[',   U'\\',  U']',   U'|',   0x00AC,
      0x00B0, 0x00B1, 0x00B7, 0x00D7, 0x00F7, 0x2026, 0x2032, 0x2033, 0x2190, 0x2192,
      0x2194, 0x2202, 0x2212, 0x221E, 0x2248, 0x2260, 0x2261, 0x2264, 0x2265};
  // Digits are tested by range before the linear search of the 39 listed symbols.
  if (c >= U'0' && c <= U'9') return true;
  return std::find(kSymbols.begin(), kSymbols.end(), c) != kSymbols.end();
}

}  // namespace tarnwick::math
