/*
 * Builds accent atoms by laying out the argument and then adding strokes and dots in a frame above
 * it. It also implements \textcolor and \colorbox. accent_frame turns the base's width and ascent
 * and the size into the frame's coordinates. accent_items turns a shape into polylines or filled
 * squares inside that frame, and accent_atom stacks them over the packed base. parse_color reads a
 * hex colour for color_atom, which either fills the content's uncoloured items or puts a filled
 * rectangle beneath them. Y grows downwards, so heights above the baseline are negative.
 */
#include "math/accents_colors.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "math/glyph_boxes.h"
#include "math/source_scan.h"

namespace tarnwick::math {

namespace {

using Points = std::vector<std::pair<float, float>>;

// The accent's frame over a base of width w and ascent a, at size s.
struct AccentFrame {
  float yb, yt, ym, h;  // bottom, top, middle, height
  float c, aw, xl, xr;  // centre, width, left, right
  float w;              // stroke width
};

// The frame starts 0.05 × s above the base's top and is 0.16 × s tall. A normal accent is 90% of
// the base's width, held between 0.3 × s and 0.66 × s; a wide one spans the base but is at least
// 0.4 × s. For width 6 and s 10, normal aw is 5.4, wide aw is 6, h is 1.6 and the stroke is
// max(0.55, 0.7) = 0.7.
AccentFrame accent_frame(float base_width, float base_ascent, float s, bool wide) {
  AccentFrame f;
  f.yb = -(base_ascent + 0.05f * s);
  f.h = 0.16f * s;
  f.yt = f.yb - f.h;
  f.ym = (f.yt + f.yb) / 2;
  f.c = base_width / 2;
  f.aw = wide ? std::max(base_width, 0.4f * s)
              : std::min(std::max(0.9f * base_width, 0.3f * s), 0.66f * s);
  f.xl = f.c - f.aw / 2;
  f.xr = f.c + f.aw / 2;
  f.w = std::max(0.055f * s, 0.7f);
  return f;
}

// A filled square of side 2.2 × stroke width centred on (cx, cy). Its colour is left empty so that
// \textcolor can fill it in later.
MathItem dot_item(float cx, float cy, float stroke_width) {
  const float r = 1.1f * stroke_width;
  return FilledPathItem{filled_rect_item(cx - r, cy - r, cx + r, cy + r), std::nullopt};
}

// The accent's items, in drawing order.
std::vector<MathItem> accent_items(AccentShape shape, const AccentFrame& f, float s) {
  // Every stroke of one accent uses the frame's width f.w.
  const auto stroke = [&](Points points) { return polyline_item(points, f.w); };
  switch (shape) {
    case AccentShape::Bar: return {stroke({{f.xl, f.yb}, {f.xr, f.yb}})};
    case AccentShape::Hat: return {stroke({{f.xl, f.yb}, {f.c, f.yt}, {f.xr, f.yb}})};
    case AccentShape::Check: return {stroke({{f.xl, f.yt}, {f.c, f.yb}, {f.xr, f.yt}})};
    case AccentShape::Vec: {
      // The arrowhead's barbs reach back k, which is at most a third of the accent's width, and
      // spread 0.55 × h above and below the shaft.
      const float k = std::min(0.34f * f.aw, 0.22f * s);
      std::vector<MathItem> items;
      items.push_back(stroke({{f.xl, f.ym}, {f.xr, f.ym}}));
      items.push_back(stroke({{f.xr - k, f.ym - 0.55f * f.h}, {f.xr, f.ym}, {f.xr - k, f.ym + 0.55f * f.h}}));
      return items;
    }
    // Five points running middle, top, middle, bottom, middle make a single wave across the frame.
    case AccentShape::Tilde:
      return {stroke({{f.xl, f.ym},
                      {f.xl + f.aw / 4, f.yt},
                      {f.c, f.ym},
                      {f.xr - f.aw / 4, f.yb},
                      {f.xr, f.ym}})};
    case AccentShape::Breve:
      return {stroke(
          {{f.xl, f.yt}, {f.xl + 0.22f * f.aw, f.yb}, {f.xr - 0.22f * f.aw, f.yb}, {f.xr, f.yt}})};
    case AccentShape::Acute: return {stroke({{f.c - 0.28f * f.aw, f.yb}, {f.c + 0.28f * f.aw, f.yt}})};
    case AccentShape::Grave: return {stroke({{f.c - 0.28f * f.aw, f.yt}, {f.c + 0.28f * f.aw, f.yb}})};
    case AccentShape::Dot: return {dot_item(f.c, f.ym, f.w)};
    case AccentShape::Ddot: {
      std::vector<MathItem> items;
      items.push_back(dot_item(f.c - 0.26f * f.aw, f.ym, f.w));
      items.push_back(dot_item(f.c + 0.26f * f.aw, f.ym, f.w));
      return items;
    }
  }
  // Reached only for a shape outside the cases above, which gets no items.
  return {};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

int hex_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// The alpha of a four-digit colour (its fourth digit) and of an eight-digit one (its last pair).
std::uint8_t parse_short_alpha(std::u32string_view digits) {
  // The single digit is scaled by 17, so 'f' gives 255 and '8' gives 136.
  return static_cast<std::uint8_t>(hex_value(digits[3]) * 17);
}
std::uint8_t parse_long_alpha(std::u32string_view digits) {
  return static_cast<std::uint8_t>(hex_value(digits[6]) * 16 + hex_value(digits[7]));
}

}  // namespace

AtomResult accent_atom(MathContext& context, std::size_t position, std::size_t end,
                       const ListParams& params, AccentShape shape, bool wide) {
  const ArgumentExtent source = next_argument_extent(context, position, end);
  MathBox base = parse_and_pack(context, source.start, source.end, params);
  const float s = params.size;
  const AccentFrame frame = accent_frame(base.width, base.ascent, s, wide);
  MathBox box;
  box.width = base.width;
  // 0.21 × s is the 0.05 gap plus the 0.16 height, so the ascent reaches the frame's top yt; the
  // width and depth stay the base's.
  box.ascent = base.ascent + 0.21f * s;
  box.depth = base.depth;
  // The base goes in first so that the accent is drawn over it.
  append_box_at(box.items, std::move(base), 0, 0);
  for (MathItem& item : accent_items(shape, frame, s)) box.items.push_back(std::move(item));
  return {MathAtom{std::move(box), false, LimitsMode::Default, AtomClass::Ord}, source.next};
}

std::optional<Rgba8> parse_color(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  // White space is trimmed before the '#' is dropped, so white space between '#' and the digits
  // fails the hex check below.
  if (!text.empty() && text.front() == U'#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) {
    return std::nullopt;
  }
  if (std::any_of(text.begin(), text.end(), [](char32_t c) { return hex_value(c) < 0; })) {
    return std::nullopt;
  }
  const auto digit = [&](std::size_t i) { return static_cast<std::uint8_t>(hex_value(text[i]) * 17); };
  const auto pair = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
  };
  // Short forms repeat each digit: "#fa0" gives 255, 170, 0 and alpha 255.
  if (text.size() <= 4) {
    return Rgba8{digit(0), digit(1), digit(2), text.size() == 4 ? parse_short_alpha(text) : std::uint8_t{255}};
  }
  return Rgba8{pair(0), pair(2), pair(4), text.size() == 8 ? parse_long_alpha(text) : std::uint8_t{255}};
}

AtomResult color_atom(MathContext& context, std::size_t position, std::size_t end,
                      const ListParams& params, bool colorbox) {
  const ArgumentExtent color_source = next_argument_extent(context, position, end);
  const ArgumentExtent content_source = next_argument_extent(context, color_source.next, end);
  // Both ends are clamped to the source length, so the view never reaches past it.
  const std::size_t color_end = std::min(color_source.end, context.size());
  const std::size_t color_start = std::min(color_source.start, color_end);
  const auto color = parse_color(
      std::u32string_view(context.source.data() + color_start, color_end - color_start));
  MathBox content = parse_and_pack(context, content_source.start, content_source.end, params);
  // An unparsable colour takes neither branch, and the content is kept uncoloured. Only items
  // without a colour receive this one, so colours set inside the content stay.
  if (color && !colorbox) {
    for (MathItem& item : content.items) {
      std::optional<Rgba8>& slot = item_color(item);
      if (!slot) slot = *color;
    }
  } else if (color) {
    // The rectangle reaches 0.1 × size past the content on every side, which is 1 point at size
    // 10.
    const float margin = 0.1f * params.size;
    // Drawn first, under the content.
    content.items.push_front(FilledPathItem{
        filled_rect_item(-margin, -content.ascent - margin, content.width + margin,
                         content.depth + margin),
        *color});
  }
  return {MathAtom{std::move(content), false, LimitsMode::Default, AtomClass::Ord},
          content_source.next};
}

}  // namespace tarnwick::math
