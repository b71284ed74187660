/*
 * Attaches superscripts and subscripts to a nucleus, either at its right side using the MATH
 * cut-in kerns and script constants, or centred above and below it as limits. Both functions copy
 * the nucleus metrics they need before moving it into the result box, whose origin is the
 * nucleus's.
 */
#include "math/scripts.h"

#include <algorithm>

#include "math/glyph_boxes.h"

namespace tarnwick::math {

namespace {

// The cut-in kern of an edge glyph; only glyphs of the math face carry kern tables here.
float cut_in(const MathContext& context, const EdgeGlyph& edge, KernCorner corner, float height) {
  if (!edge.from_math_face) return 0;
  return math_kern_cut_in(context.faces.math, edge.glyph_id, corner, height, edge.size);
}

}  // namespace

MathBox place_side_scripts(const MathContext& context, MathBox&& nucleus,
                           std::optional<MathBox> superscript, std::optional<MathBox> subscript,
                           const ScriptMetrics& m) {
  const float x0 = nucleus.width;
  const float italic = nucleus.italic;
  const float nucleus_ascent = nucleus.ascent;
  const float nucleus_depth = nucleus.depth;
  const EdgeGlyph base = nucleus.last;

  MathBox box;
  // The result's ascent and depth never start below zero.
  box.ascent = std::max(nucleus_ascent, 0.0f);
  box.depth = std::max(nucleus_depth, 0.0f);
  box.first = nucleus.first;
  box.last = nucleus.last;
  box.italic = italic;
  append_box_at(box.items, std::move(nucleus), 0, 0);

  // Called only when a superscript exists. It takes the largest of the fixed shift, the nucleus
  // top less the allowed drop, and the script's depth plus the bottom minimum.
  const auto superscript_shift = [&] {
    return std::max({m.superscript_shift_up, nucleus_ascent - m.superscript_baseline_drop_max,
                     superscript->depth + m.superscript_bottom_min});
  };
  // The kerns and italic correction between the nucleus and each script, at the script's
  // final shift.
  const auto superscript_offset = [&](float shift) {
    return italic + cut_in(context, base, KernCorner::TopRight, shift) +
           cut_in(context, superscript->first, KernCorner::BottomLeft, shift);
  };
  const auto subscript_offset = [&](float shift) {
    // The subscript lies below the baseline, so the kerns are looked up at the negated shift.
    return cut_in(context, base, KernCorner::BottomRight, -shift) +
           cut_in(context, subscript->first, KernCorner::TopLeft, -shift);
  };
  const auto superscript_x = [&](float shift) {
    // This is the nucleus width plus superscript_offset; the offset form alone serves the combined
    // width.
    return x0 + italic + cut_in(context, base, KernCorner::TopRight, shift) +
           cut_in(context, superscript->first, KernCorner::BottomLeft, shift);
  };
  const auto subscript_x = [&](float shift) {
    return x0 + cut_in(context, base, KernCorner::BottomRight, -shift) +
           cut_in(context, subscript->first, KernCorner::TopLeft, -shift);
  };

  if (superscript && !subscript) {
    const float shift = superscript_shift();
    const float x = superscript_x(shift);
    box.ascent = std::max(box.ascent, shift + superscript->ascent);
    // The width runs to the script's right end plus space_after_script.
    box.width = x + superscript->width + m.space_after_script;
    append_box_at(box.items, std::move(*superscript), x, -shift);
    return box;
  }
  if (subscript && !superscript) {
    const float shift = std::max({m.subscript_shift_down, nucleus_depth + m.subscript_baseline_drop_min,
                                  subscript->ascent - m.subscript_top_max});
    const float x = subscript_x(shift);
    box.depth = std::max(box.depth, shift + subscript->depth);
    box.width = x + subscript->width + m.space_after_script;
    append_box_at(box.items, std::move(*subscript), x, shift);
    return box;
  }

  // With both scripts, v first leaves out the subscript's top limit. The subscript is then lowered
  // to open the gap to sub_superscript_gap_min. Example: u 4, sup depth 1, sub ascent 3, v 1,
  // minimum 1.5 gives a gap of 1, so v becomes 1.5. With a bottom limit of 3.5, d = 0.5, giving u
  // 4.5 and v 1.0 while keeping the gap at 1.5.
  float u = superscript_shift();
  float v = std::max(m.subscript_shift_down, nucleus_depth + m.subscript_baseline_drop_min);
  const float gap = (u - superscript->depth) - (subscript->ascent - v);
  if (gap < m.sub_superscript_gap_min) {
    v += m.sub_superscript_gap_min - gap;
    // Raise both together while the superscript's bottom is below its limit.
    const float d = m.superscript_bottom_max_with_subscript - (u - superscript->depth);
    // Changing u up and v down by the same d moves both scripts up together, which keeps the gap
    // already made.
    if (d > 0) {
      u += d;
      v -= d;
    }
  }
  const float sup_x = superscript_x(u);
  const float sub_x = subscript_x(v);
  box.ascent = std::max(box.ascent, u + superscript->ascent);
  box.depth = std::max(box.depth, v + subscript->depth);
  // The width follows whichever script, after its own kerns, ends further right.
  box.width = x0 + std::max(superscript_offset(u) + superscript->width,
                            subscript_offset(v) + subscript->width) +
              m.space_after_script;
  append_box_at(box.items, std::move(*superscript), sup_x, -u);
  append_box_at(box.items, std::move(*subscript), sub_x, v);
  return box;
}

MathBox place_limits(MathBox&& nucleus, std::optional<MathBox> superscript,
                     std::optional<MathBox> subscript, const ScriptMetrics& m) {
  // The nucleus and its limits are each centred in the widest of the three. first, last and italic
  // keep their defaults, so no cut-in kern applies to the result.
  const float w = std::max({nucleus.width, superscript ? superscript->width : 0.0f,
                            subscript ? subscript->width : 0.0f});
  MathBox box;
  box.width = w;
  box.ascent = nucleus.ascent;
  box.depth = nucleus.depth;
  const float nucleus_ascent = nucleus.ascent, nucleus_depth = nucleus.depth;
  const float nucleus_width = nucleus.width;
  append_box_at(box.items, std::move(nucleus), (w - nucleus_width) / 2, 0);
  if (superscript) {
    // A limit sits at least the gap above the nucleus top and its baseline at least the rise above
    // it, whichever is higher.
    const float shift = std::max(nucleus_ascent + m.upper_limit_gap_min + superscript->depth,
                                 nucleus_ascent + m.upper_limit_baseline_rise_min);
    box.ascent = std::max(box.ascent, shift + superscript->ascent);
    const float x = (w - superscript->width) / 2;
    append_box_at(box.items, std::move(*superscript), x, -shift);
  }
  if (subscript) {
    // The lower limit mirrors this: it sits at least the gap below the nucleus bottom, or at least
    // the baseline drop, whichever is lower.
    const float shift = std::max(nucleus_depth + m.lower_limit_gap_min + subscript->ascent,
                                 nucleus_depth + m.lower_limit_baseline_drop_min);
    box.depth = std::max(box.depth, shift + subscript->depth);
    const float x = (w - subscript->width) / 2;
    append_box_at(box.items, std::move(*subscript), x, shift);
  }
  return box;
}

}  // namespace tarnwick::math
