#pragma once
// Number text: how the module writes floats into messages, documents and labels.
//
// Shortest form: the fewest digits that read back as the same value at the value's own width,
// written positionally (never with an exponent), no fractional part for integral values, "-" for
// negative zero, "NaN" and "inf"/"-inf" for the non-finite values.
//
// Fixed form: the exact binary value correctly rounded to a given number of decimals (an exact
// tie goes to the even digit), never with an exponent, with "-" for every value whose sign bit is
// set, and the same words for the non-finite values.

#include <string>

namespace tarnwick {

void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);
void append_fixed(std::string& out, double value, int decimals);

std::string format_shortest(double value);
std::string format_shortest(float value);
std::string format_fixed(double value, int decimals);

}  // namespace tarnwick
