#pragma once
// The matrix and cases environments: \begin{name} … \end{name}.

#include <cstddef>
#include <vector>

#include "math/list_parser.h"

namespace tarnwick::math {

// A cell's source range.
struct CellRange {
  std::size_t start;
  std::size_t end;
};
using CellRows = std::vector<std::vector<CellRange>>;

// Splits an environment body at "&" and "\\" outside braces and outside nested environments.
CellRows split_environment_cells(const MathContext& context, std::size_t start, std::size_t end);

// \begin (position: after the word) up to the matching \end.
AtomResult environment_atom(MathContext& context, std::size_t position, std::size_t end,
                            const ListParams& params);

}  // namespace tarnwick::math
