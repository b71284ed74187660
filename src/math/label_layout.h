#pragma once
// The front door of the math typesetter: a label split at unescaped dollar signs into plain text
// and math, each piece laid out into a box, the boxes joined left to right; and the scene nodes
// of add_math.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"
#include "math/math_box.h"
#include "text/face_resolution.h"

namespace tarnwick::math {

struct MathSegment {
  bool is_math;
  std::string text;
};

// "\$" is a dollar sign; every other dollar sign switches between text and math. The last
// segment is kept even when empty.
std::vector<MathSegment> split_math_segments(std::string_view text);

// Plain text shaped with fallback: ascent and depth from the faces' vertical metrics.
MathBox plain_text_box(const FaceRef& face, std::span<const FaceRef> fallbacks,
                       std::string_view text, float size);

// The whole label as one box (plain text alone when it has no dollar sign or the math face does
// not parse).
MathBox layout_label_with_math(const text::MathFonts& fonts, std::string_view text, float size);

// The control words the parser did not know, segment by segment, repeats kept.
std::vector<std::string> math_unknown_commands(const text::MathFonts& fonts, std::string_view text,
                                               float size);

// One node per item: glyph runs as text nodes, paths as path nodes, uncoloured items in `color`,
// all placed at (x, y) taken as 32-bit floats. Appended by the append rule.
void append_math_nodes(Scene& scene, MathBox&& box, double x, double y, Rgba8 color);

}  // namespace tarnwick::math
