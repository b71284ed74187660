#pragma once
// One character of a formula as a one-glyph box: which face draws it in a math alphabet style,
// its metrics and italic correction, the MATH cut-in kerns, and the small item builders every
// construct uses.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "math/math_box.h"
#include "math/math_context.h"

namespace tarnwick::math {

// The box of a character in an alphabet style, from the face the style and the font set choose.
// Never fails: the last resort is the math face's glyph 0.
MathBox math_alphanumeric_glyph(MathContext& context, char32_t c, MathStyle style, float size);

// The face and glyph that draw a character from the math faces: the math face, else the
// fallback math face when only that one has it, else the math face's glyph 0.
struct MathGlyph {
  FontFace* face;
  std::uint16_t glyph;
  bool from_math_face;
};
MathGlyph find_math_glyph(const MathContext& context, char32_t c);

// The box of a character drawn from the math faces (see find_math_glyph).
MathBox math_glyph_box(const MathContext& context, char32_t c, float size);

// The box of a character in a body or symbol face slot; nothing when the slot is unusable or the
// face has no glyph for it.
std::optional<MathBox> body_glyph_box(FaceSlot& slot, char32_t c, bool italic, float size);

// The glyph's advance in points; 0 for a glyph id beyond the face's glyphs.
float glyph_advance(FontFace& face, std::uint16_t glyph, float size);

// The MATH cut-in kern of a glyph's corner at a height above the baseline, in points.
float math_kern_cut_in(const FontFace& face, std::uint16_t glyph, KernCorner corner, float height,
                       float size);

// A run of one unshaped glyph, with the character as its text.
ShapedRun single_glyph_run(const SharedBytes& font_bytes, std::uint32_t face_index,
                           std::uint16_t glyph, char32_t c, float advance, float size);

// A stroked polyline without colour (at least one point).
MathItem polyline_item(const std::vector<std::pair<float, float>>& points, float width);

// A closed rectangle path from (x0, y0) to (x1, y1).
Path filled_rect_item(float x0, float y0, float x1, float y1);

// The glyph's outline as a filled path item without colour, its origin at (x, y), at `size`.
MathItem glyph_outline_item(const FontFace& face, std::uint16_t glyph, double x, double y,
                            float size);

}  // namespace tarnwick::math
