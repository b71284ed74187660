/*
 * Turns single characters into one-glyph MathBoxes and builds the small path and run items other
 * constructs use. math_alphanumeric_glyph picks the face: with fonts.stix set it draws from the
 * math faces. Otherwise letters and body symbols in styles up to BoldItalic try a body slot, then
 * the symbol slot, then the math faces. Other characters go through the alphabet mapping. Every
 * path ends in one_glyph_box, whose metrics come from FontFace::metrics, so each glyph is measured
 * once per FontFace.
 */
#include "math/glyph_boxes.h"

#include <algorithm>

#include "math/alphabets.h"
#include "math/outline_pen.h"
#include "text/utf8.h"

namespace tarnwick::math {

namespace {

// A one-glyph box from a face: advance, ascent and depth from the outline bounds.
MathBox one_glyph_box(FontFace& face, std::uint16_t glyph, char32_t c, float size) {
  const float scale = size / face.units_per_em();
  const GlyphMetrics& m = face.metrics(glyph);
  MathBox box;
  box.width = glyph_advance(face, glyph, size);
  if (m.has_outline) {
    // Clamped at 0, so a glyph lying wholly below the baseline gets ascent 0 rather than a
    // negative one; depth is clamped the same way.
    box.ascent = std::max(scale * m.y_max, 0.0f);
    box.depth = std::max(-scale * m.y_min, 0.0f);
  }
  box.items.push_back(GlyphRunItem{
      single_glyph_run(face.ref().bytes, face.ref().face_index, glyph, c, box.width, size), 0, 0,
      std::nullopt});
  return box;
}

FaceSlot& body_slot(const MathContext& context, bool bold, bool italic) {
  // Slots 0 to 3 are the body faces, indexed bold × 2 + italic: regular 0, italic 1, bold 2, bold
  // italic 3.
  return context.faces.slots[2 * std::size_t{bold} + std::size_t{italic}];
}

// A body or symbol face first ("sans" set, styles 0 to 4, letters and body symbols).
MathBox sans_body_glyph(MathContext& context, char32_t c, MathStyle style, float size) {
  const text::MathFonts& fonts = context.fonts();
  // fonts.bold makes every style bold.
  const bool bold = style == MathStyle::Bold || style == MathStyle::BoldItalic || fonts.bold;
  bool italic = false;
  // Only math letters can be italic. In the default and italic styles, only Latin letters and
  // small Greek are italic; other math letters stay upright.
  if (is_math_letter(c)) {
    switch (style) {
      case MathStyle::Default:
      case MathStyle::Italic: italic = is_latin_letter(c) || is_greek_small(c); break;
      case MathStyle::Upright: italic = fonts.italic; break;
      case MathStyle::BoldItalic: italic = true; break;
      default: italic = false; break;
    }
  }
  if (auto box = body_glyph_box(body_slot(context, bold, italic), c, italic, size)) {
    return std::move(*box);
  }
  // The symbol slot is tried upright, whatever the style chose.
  if (auto box = body_glyph_box(context.faces.slots[kSymbolSlot], c, false, size)) {
    return std::move(*box);
  }
  // Last resort: the math faces, after mapping the character into the style's alphabet.
  return math_glyph_box(context, map_to_alphabet(c, style), size);
}

}  // namespace

float glyph_advance(FontFace& face, std::uint16_t glyph, float size) {
  // The advance is in font units; for example, 500 units at size 10 with 1000 units per em gives
  // 5.
  return size / face.units_per_em() * face.metrics(glyph).advance;
}

MathGlyph find_math_glyph(const MathContext& context, char32_t c) {
  FontFace& math = context.faces.math;
  const std::uint16_t glyph = math.glyph(c);
  // The fallback face is used only when the math face lacks the character and the fallback has it.
  // Otherwise the math face's glyph, possibly 0, is returned with from_math_face true.
  if (glyph == 0 && context.faces.fallback) {
    if (const std::uint16_t other = context.faces.fallback->glyph(c); other != 0) {
      return {&*context.faces.fallback, other, false};
    }
  }
  return {&math, glyph, true};
}

MathBox math_glyph_box(const MathContext& context, char32_t c, float size) {
  const MathGlyph found = find_math_glyph(context, c);
  MathBox box = one_glyph_box(*found.face, found.glyph, c, size);
  // Taken from the MATH table of whichever face actually drew the glyph.
  box.italic = size / found.face->units_per_em() *
               static_cast<float>(found.face->italics_correction(found.glyph));
  // Records the edge glyph for neighbouring constructs; from_math_face tells them which face the
  // id belongs to.
  box.first = box.last = EdgeGlyph{found.from_math_face, found.glyph, size};
  return box;
}

std::optional<MathBox> body_glyph_box(FaceSlot& slot, char32_t c, bool italic, float size) {
  // Only slots in the Parsed state are used; any other state makes the caller move on to its next
  // face.
  if (slot.state != SlotState::Parsed) return std::nullopt;
  FontFace& face = *slot.face;
  const std::uint16_t glyph = face.glyph(c);
  if (glyph == 0) return std::nullopt;
  MathBox box = one_glyph_box(face, glyph, c, size);
  const GlyphMetrics& m = face.metrics(glyph);
  if (italic && m.has_outline) {
    // Body faces get an estimated correction: how far the outline's right edge passes the advance.
    // x_max 600 units against an advance of 5.5 at size 10 and 1000 units per em gives 0.5.
    box.italic = std::max(size / face.units_per_em() * m.x_max - box.width, 0.0f);
  }
  return box;
}

MathBox math_alphanumeric_glyph(MathContext& context, char32_t c, MathStyle style, float size) {
  const text::MathFonts& fonts = context.fonts();
  if (fonts.stix) return math_glyph_box(context, map_to_alphabet(c, style), size);
  if (style <= MathStyle::BoldItalic && (is_math_letter(c) || is_body_symbol(c))) {
    return sans_body_glyph(context, c, style, size);
  }
  const char32_t mapped = map_to_alphabet(c, style);
  // Characters that the style maps to another code point, and all math letters, come from the math
  // faces. An unmapped non-letter tries the symbol slot first.
  if (mapped != c || is_math_letter(c)) return math_glyph_box(context, mapped, size);
  if (auto box = body_glyph_box(context.faces.slots[kSymbolSlot], c, false, size)) {
    return std::move(*box);
  }
  return math_glyph_box(context, c, size);
}

float math_kern_cut_in(const FontFace& face, std::uint16_t glyph, KernCorner corner, float height,
                       float size) {
  const float scale = size / face.units_per_em();
  // cut_in_kern compares heights in points and so needs scale; the kern it returns is in font
  // units and is scaled here.
  return scale * static_cast<float>(face.cut_in_kern(glyph, corner, height, scale));
}

ShapedRun single_glyph_run(const SharedBytes& font_bytes, std::uint32_t face_index,
                           std::uint16_t glyph, char32_t c, float advance, float size) {
  ShapedRun run;
  // One unshaped glyph at offset 0 with the given advance.
  run.glyphs.push_back(ShapedGlyph{0, 0, advance, 0, glyph});
  text::append_utf8(run.text, c);
  run.font_bytes = font_bytes;
  run.face_index = face_index;
  run.size = size;
  return run;
}

MathItem polyline_item(const std::vector<std::pair<float, float>>& points, float width) {
  StrokedPathItem item;
  item.width = width;
  item.path.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p{points[i].first, points[i].second};
    // The first point starts the path and each later one draws a line to it; an empty list gives
    // an empty path.
    item.path.push_back(i == 0 ? PathElement::move_to(p) : PathElement::line_to(p));
  }
  return item;
}

Path filled_rect_item(float x0, float y0, float x1, float y1) {
  return {PathElement::move_to({x0, y0}), PathElement::line_to({x1, y0}),
          PathElement::line_to({x1, y1}), PathElement::line_to({x0, y1}), PathElement::close()};
}

MathItem glyph_outline_item(const FontFace& face, std::uint16_t glyph, double x, double y,
                            float size) {
  PathElementBuilder path;
  // The pen maps the outline's font-unit points to points placed at (x, y), scaled by size / units
  // per em.
  OutlinePathPen pen(path, BoxPlacement{x, y, size / face.units_per_em()});
  face.draw_outline(glyph, pen);
  return FilledPathItem{std::move(path.elements), std::nullopt};
}

}  // namespace tarnwick::math
