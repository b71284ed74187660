#pragma once
// Fractions, binomials and radicals.

#include <cstddef>
#include <optional>

#include "math/list_parser.h"

namespace tarnwick::math {

// \frac, \dfrac, \tfrac (all alike) and \binom; position: after the command word.
AtomResult fraction_atom(MathContext& context, std::size_t position, std::size_t end,
                         const ListParams& params, bool binomial);

// \sqrt with an optional degree in square brackets; position: after the command word.
AtomResult radical_atom(MathContext& context, std::size_t position, std::size_t end,
                        const ListParams& params);

// The radical sign sized to the body, the rule over it, and the degree when there is one.
MathBox radical_box(const MathContext& context, MathBox&& body, std::optional<MathBox> degree,
                    float size);

}  // namespace tarnwick::math
