#pragma once
// Accents drawn as strokes and squares over their base, and the two colour commands.

#include <cstddef>
#include <optional>
#include <string_view>

#include "math/list_parser.h"
#include "math/vocabulary.h"

namespace tarnwick::math {

// An accent command (position: after the word) over its argument.
AtomResult accent_atom(MathContext& context, std::size_t position, std::size_t end,
                       const ListParams& params, AccentShape shape, bool wide);

// \textcolor (colour the content's uncoloured items) or \colorbox (a rectangle under it).
AtomResult color_atom(MathContext& context, std::size_t position, std::size_t end,
                      const ListParams& params, bool colorbox);

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (the "#" optional, white space around allowed).
std::optional<Rgba8> parse_color(std::u32string_view text);

}  // namespace tarnwick::math
