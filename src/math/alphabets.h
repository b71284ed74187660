#pragma once
// Math alphabets: where a letter or digit of a style lives in Unicode (the Mathematical
// Alphanumeric Symbols block, with the letters Unicode keeps in Letterlike Symbols), and the
// character classes that decide which face draws a character in the "sans" font set.

#include "math/math_box.h"

namespace tarnwick::math {

// The character of `c` in the alphabet of `style`; characters the style does not map come back
// unchanged. Greek letters are mapped only by the default and italic styles.
char32_t map_to_alphabet(char32_t c, MathStyle style);

// Latin and Greek letters and the six Greek variant letters.
bool is_math_letter(char32_t c);
bool is_latin_letter(char32_t c);
bool is_greek_small(char32_t c);

// Digits and the punctuation and operators that the body faces draw in the "sans" font set.
bool is_body_symbol(char32_t c);

}  // namespace tarnwick::math
