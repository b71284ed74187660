/*
 * Lays out fractions, binomials and radicals as MathBoxes. fraction_atom reads two arguments,
 * packs each one script level smaller, and stacks them about the math axis using lengths from
 * fraction_metrics. Binomials drop the rule and are wrapped in parentheses. radical_atom reads an
 * optional bracketed degree and a body. radical_box then picks a vertical variant of the radical
 * sign tall enough for the body, and draws the rule over the body and the degree before the sign.
 */
#include "math/fractions.h"

#include <algorithm>

#include "math/delimiters.h"
#include "math/glyph_boxes.h"
#include "math/source_scan.h"

namespace tarnwick::math {

namespace {

// The radical sign whose vertical variants radical_box searches in the math faces.
constexpr char32_t kRadicalSign = 0x221A;

// Fraction lengths at a size: the font's, or the fixed fallbacks without MathConstants.
struct FractionMetrics {
  float half_rule, numerator_gap, denominator_gap, shift_up, shift_down;
};

// Without MathConstants, fixed fractions of the size are used; at size 10 a fraction gets half
// rule 0.2, gaps 0.4 and shifts 4. Binomials always get no rule and gaps of 0.05 × size, even when
// the constants are present.
FractionMetrics fraction_metrics(const MathConstants& c, float size, bool binomial) {
  if (!c.present) {
    return binomial ? FractionMetrics{0, 0.05f * size, 0.05f * size, 0.4f * size, 0.4f * size}
                    : FractionMetrics{0.02f * size, 0.04f * size, 0.04f * size, 0.4f * size,
                                      0.4f * size};
  }
  const float scale = c.scale(size);
  FractionMetrics m;
  // Half the thickness, because the rule is drawn from axis − half_rule to axis + half_rule.
  m.half_rule = binomial ? 0 : static_cast<float>(c.fraction_rule_thickness) * scale / 2;
  m.numerator_gap =
      binomial ? 0.05f * size : static_cast<float>(c.fraction_numerator_gap_min) * scale;
  m.denominator_gap =
      binomial ? 0.05f * size : static_cast<float>(c.fraction_denominator_gap_min) * scale;
  m.shift_up = static_cast<float>(c.fraction_numerator_shift_up) * scale;
  m.shift_down = static_cast<float>(c.fraction_denominator_shift_down) * scale;
  return m;
}

}  // namespace

AtomResult fraction_atom(MathContext& context, std::size_t position, std::size_t end,
                         const ListParams& params, bool binomial) {
  const float size = params.size;
  const ArgumentExtent numerator_source = next_argument_extent(context, position, end);
  const ArgumentExtent denominator_source = next_argument_extent(context, numerator_source.next, end);
  // Numerator and denominator share one smaller level and size, with display turned off for both.
  const auto [level, part_size] = next_script_level(context.constants(), params.level, size);
  const ListParams part{params.style, level, false, part_size};
  MathBox numerator = parse_and_pack(context, numerator_source.start, numerator_source.end, part);
  MathBox denominator =
      parse_and_pack(context, denominator_source.start, denominator_source.end, part);

  const FractionMetrics m = fraction_metrics(context.constants(), size, binomial);
  const float axis = context.constants().axis(size);
  // u lifts the numerator's baseline: it is at least shift_up, and large enough that the
  // numerator's depth clears the rule top by numerator_gap. Example: shift_up 4, gap 0.4, half
  // rule 0.2, depth 1, axis 2.5 gives max(4, 4.1) = 4.1.
  const float u =
      std::max(m.shift_up, m.numerator_gap + m.half_rule + numerator.depth + axis);
  // The mirror of u below the axis: the denominator's ascent must clear the rule bottom by
  // denominator_gap.
  const float v =
      std::max(m.shift_down, m.denominator_gap + m.half_rule + denominator.ascent - axis);
  const float w = std::max(numerator.width, denominator.width);
  // Padding of 0.12 × size on each side; the rule starts 0.25 × pad in from each edge.
  const float pad = 0.12f * size;

  MathBox box;
  box.width = w + 2 * pad;
  box.ascent = numerator.ascent + u;
  box.depth = v + denominator.depth;
  const float numerator_x = pad + (w - numerator.width) / 2;
  const float denominator_x = pad + (w - denominator.width) / 2;
  // Negative y is above the baseline, so the numerator goes at −u and the denominator at +v, each
  // centred within w.
  append_box_at(box.items, std::move(numerator), numerator_x, -u);
  append_box_at(box.items, std::move(denominator), denominator_x, v);
  if (!binomial) {
    // Centred on the axis, overhanging the wider part by 0.75 × pad on each side.
    box.items.push_back(FilledPathItem{
        filled_rect_item(0.25f * pad, -axis - m.half_rule, box.width - 0.25f * pad,
                         m.half_rule - axis),
        std::nullopt});
    return {MathAtom{std::move(box), false, LimitsMode::Default, AtomClass::Ord},
            denominator_source.next};
  }
  // The binomial stack is wrapped in parentheses and classed Inner, so it takes Inner spacing in
  // the list; plain fractions stay Ord.
  MathBox wrapped = delimited_box(context, std::move(box), U'(', U')', size);
  return {MathAtom{std::move(wrapped), false, LimitsMode::Default, AtomClass::Inner},
          denominator_source.next};
}

AtomResult radical_atom(MathContext& context, std::size_t position, std::size_t end,
                        const ListParams& params) {
  // Spaces are skipped only to look for '['. Without a degree, body_start stays at position, so
  // the body is read as if nothing had been skipped.
  std::size_t p = position;
  while (p < end && context.at(p) == U' ') ++p;
  std::optional<MathBox> degree;
  std::size_t body_start = position;
  if (p < end && context.at(p) == U'[') {
    // An unclosed bracket leaves degree empty, and the body is then read from position as though
    // there were no degree.
    if (const auto close = find_optional_arg_end(context, p, end)) {
      // Starting from at least level 1 means that at level 0 the degree takes the step after level
      // 1, not the step after 0.
      const auto [level, size] =
          next_script_level(context.constants(), std::max(params.level, 1), params.size);
      degree = parse_and_pack(context, p + 1, *close, ListParams{params.style, level, false, size});
      body_start = *close + 1;
    }
  }
  const ArgumentExtent body_source = next_argument_extent(context, body_start, end);
  MathBox body = parse_and_pack(context, body_source.start, body_source.end, params);
  return {MathAtom{radical_box(context, std::move(body), std::move(degree), params.size), false,
                   LimitsMode::Default, AtomClass::Ord},
          body_source.next};
}

MathBox radical_box(const MathContext& context, MathBox&& body, std::optional<MathBox> degree,
                    float size) {
  const MathConstants& c = context.constants();
  // Each length is passed to c.length with a fallback fraction of size.
  const float gap = c.length(c.radical_vertical_gap, 0.05f, size);
  const float rule = c.length(c.radical_rule_thickness, 0.04f, size);
  const float extra = c.length(c.radical_extra_ascender, 0.04f, size);
  // The sign must span the rule, the gap and the body. Example: ascent 7, depth 2, gap 0.5 and
  // rule 0.4 ask for a variant at least 9.9 tall.
  const float target = rule + gap + body.ascent + body.depth;

  const MathGlyph sign = find_math_glyph(context, kRadicalSign);
  FontFace& face = *sign.face;
  const float s = size / face.units_per_em();
  const std::uint16_t glyph = face.vertical_variant(sign.glyph, target, s);
  const GlyphMetrics& m = face.metrics(glyph);
  // A sign glyph without an outline counts as zero height.
  const float y_min = m.has_outline ? m.y_min : 0.0f, y_max = m.has_outline ? m.y_max : 0.0f;
  const float advance = glyph_advance(face, glyph, size);
  const float top = body.ascent + gap + rule;

  float rx = 0, kern_after = 0, raise = 0;
  if (degree) {
    const float kern_before = c.length(c.radical_kern_before_degree, 0.05f, size);
    kern_after = c.length(c.radical_kern_after_degree, -0.1f, size);
    // The constant is a percentage; 0.6 is used when no MathConstants are present.
    raise = c.present ? static_cast<float>(c.radical_degree_bottom_raise_percent) / 100.0f : 0.6f;
    // The room kept before the sign for the degree; it is clamped at 0 when a negative kern_after
    // outweighs the kern and the degree width.
    rx = std::max(kern_before + degree->width + kern_after, 0.0f);
  }

  MathBox box;
  box.width = rx + advance + body.width;
  box.ascent = top + extra;
  // The sign's top sits at top, so its bottom lies s × (y_max − y_min) − top below the baseline,
  // which can go deeper than the body.
  box.depth = std::max(body.depth, s * (y_max - y_min) - top);
  // The origin is placed so that the glyph's y_max lands at −top.
  box.items.push_back(glyph_outline_item(face, glyph, rx, s * y_max - top, size));
  // The rule runs over the body from −top down to −(gap + ascent), so its thickness is rule.
  box.items.push_back(FilledPathItem{
      filled_rect_item(rx + advance, -top, rx + advance + body.width, -(gap + body.ascent)),
      std::nullopt});
  append_box_at(box.items, std::move(body), rx + advance, 0);
  if (degree) {
    // With a positive kern_after the degree ends that far before the sign. A negative kern_after
    // was already taken out of rx, so the degree runs past rx into the sign. x is never less than
    // 0.
    const float x = std::max(rx - std::max(kern_after, 0.0f) - degree->width, 0.0f);
    // The degree's bottom is raised by raise × top. At top 10 and 60 percent, its baseline sits 6
    // plus its depth above the main baseline.
    const float y = -(degree->depth + raise * top);
    append_box_at(box.items, std::move(*degree), x, y);
  }
  return box;
}

}  // namespace tarnwick::math
