#pragma once
// The one-pass list parser: reads a stretch of math source and lays it out as it goes (there is
// no syntax tree), producing atoms that hpack_atoms joins into one box with TeX's spacing.

#include <cstddef>
#include <optional>
#include <vector>

#include "math/math_box.h"
#include "math/math_context.h"

namespace tarnwick::math {

// What a list is parsed with, carried down the recursion.
struct ListParams {
  MathStyle style = MathStyle::Default;  // the alphabet of plain characters
  int level = 0;                         // script level, 0 to 2
  bool display = false;
  float size = 0;  // points
};

// The atoms of the source range [start, end).
std::vector<MathAtom> parse_math_list(MathContext& context, std::size_t start, std::size_t end,
                                      ListParams params);

// Joins atoms left to right with the Bin-to-Ord rule and the inter-atom spacing table.
MathBox hpack_atoms(std::vector<MathAtom>&& atoms, int level, float size);

// parse_math_list, then hpack_atoms at the same level and size.
MathBox parse_and_pack(MathContext& context, std::size_t start, std::size_t end, ListParams params);

// The atom class of a plain character of the source.
AtomClass character_class(char32_t c);

// The result of a command: at most one atom, and where parsing goes on.
struct AtomResult {
  std::optional<MathAtom> atom;
  std::size_t next;
};

}  // namespace tarnwick::math
