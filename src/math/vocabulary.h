#pragma once
// The control words of the math typesetter: symbols with their code points and atom classes, big
// operators, operator names, alphabets, explicit spaces, accents and the constructs. Names are
// matched exactly, without their backslash.

#include <cstddef>
#include <string_view>

#include "math/math_box.h"

namespace tarnwick::math {

enum class CommandKind : std::uint8_t {
  Symbol,
  BigOperator,
  OperatorName,          // \sin, \lim, ...: drawn from the name itself
  OperatorNameArgument,  // \operatorname{...}
  Alphabet,
  Space,
  Accent,
  Fraction,  // \frac, \dfrac, \tfrac
  Binomial,
  Radical,
  Left,
  Right,
  Begin,
  TextColor,
  ColorBox,
  Text,
};

enum class AccentShape : std::uint8_t { Bar, Hat, Check, Vec, Tilde, Breve, Acute, Grave, Dot, Ddot };

struct Command {
  CommandKind kind;
  char32_t code_point = 0;              // symbols and big operators
  AtomClass atom_class = AtomClass::Ord;  // symbols and big operators
  MathStyle style = MathStyle::Default;   // alphabets
  float space_factor = 0;               // explicit spaces: width = factor × size
  AccentShape accent = AccentShape::Bar;
  bool wide = false;  // accents
};

// Nothing for an unknown name.
const Command* find_command(std::string_view name);

// Integrals (U+222B to U+2230) keep their scripts at the side; everything else takes the default.
LimitsMode limits_for_code_point(char32_t c);

// How many names the vocabulary holds (for tests).
std::size_t vocabulary_size();

}  // namespace tarnwick::math
