#include "math/font_face.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "text/sfnt.h"
#include "text/shaping.h"

namespace tarnwick::math {

namespace {

using text::Bytes;

// The head of the MATH table: its version and the offsets of its three subtables (0 = absent).
struct MathHeader {
  static constexpr std::size_t kSize = 10;
  std::uint32_t version;
  std::uint16_t constants_offset;
  std::uint16_t glyph_info_offset;
  std::uint16_t variants_offset;

  static std::optional<MathHeader> read(Bytes table) {
    if (table.size() < kSize) return std::nullopt;
    return MathHeader{text::read_u32(table, 0), text::read_u16(table, 4), text::read_u16(table, 6),
                      text::read_u16(table, 8)};
  }
};

bool face_has_math_constants(hb_face_t* face) {
  if (!hb_ot_math_has_data(face)) return false;  // absent, or rejected by HarfBuzz's checks
  hb_blob_t* blob = hb_face_reference_table(face, HB_OT_TAG_MATH);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  const auto header =
      MathHeader::read(Bytes(reinterpret_cast<const std::uint8_t*>(data), length));
  hb_blob_destroy(blob);
  return header && header->constants_offset != 0;
}

// Pens behind HarfBuzz's draw callbacks: one that only widens a box over every point it is
// given (control points included), and the outline pen of the constructs.
struct BoundsPen {
  bool any = false;
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  void add(float x, float y) {
    if (!any) {
      x_min = x_max = x;
      y_min = y_max = y;
      any = true;
      return;
    }
    x_min = std::min(x_min, x), x_max = std::max(x_max, x);
    y_min = std::min(y_min, y), y_max = std::max(y_max, y);
  }
};

template <class Pen>
hb_draw_funcs_t* make_draw_funcs() {
  hb_draw_funcs_t* funcs = hb_draw_funcs_create();
  hb_draw_funcs_set_move_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float x, float y, void*) {
        if constexpr (std::is_same_v<Pen, BoundsPen>) {
          static_cast<Pen*>(pen)->add(x, y);
        } else {
          static_cast<Pen*>(pen)->move_to(x, y);
        }
      },
      nullptr, nullptr);
  hb_draw_funcs_set_line_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float x, float y, void*) {
        if constexpr (std::is_same_v<Pen, BoundsPen>) {
          static_cast<Pen*>(pen)->add(x, y);
        } else {
          static_cast<Pen*>(pen)->line_to(x, y);
        }
      },
      nullptr, nullptr);
  hb_draw_funcs_set_quadratic_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float cx, float cy, float x, float y,
         void*) {
        if constexpr (std::is_same_v<Pen, BoundsPen>) {
          static_cast<Pen*>(pen)->add(cx, cy);
          static_cast<Pen*>(pen)->add(x, y);
        } else {
          static_cast<Pen*>(pen)->quad_to(cx, cy, x, y);
        }
      },
      nullptr, nullptr);
  hb_draw_funcs_set_cubic_to_func(
      funcs,
      [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, float c1x, float c1y, float c2x,
         float c2y, float x, float y, void*) {
        if constexpr (std::is_same_v<Pen, BoundsPen>) {
          static_cast<Pen*>(pen)->add(c1x, c1y);
          static_cast<Pen*>(pen)->add(c2x, c2y);
          static_cast<Pen*>(pen)->add(x, y);
        } else {
          static_cast<Pen*>(pen)->curve_to(c1x, c1y, c2x, c2y, x, y);
        }
      },
      nullptr, nullptr);
  hb_draw_funcs_set_close_path_func(
      funcs,
      [](hb_draw_funcs_t*, void* pen, hb_draw_state_t*, void*) {
        if constexpr (!std::is_same_v<Pen, BoundsPen>) static_cast<Pen*>(pen)->close();
      },
      nullptr, nullptr);
  hb_draw_funcs_make_immutable(funcs);
  return funcs;
}

// Made once and shared by every thread: immutable callback tables.
hb_draw_funcs_t* bounds_draw_funcs() {
  static hb_draw_funcs_t* const funcs = make_draw_funcs<BoundsPen>();
  return funcs;
}
hb_draw_funcs_t* outline_draw_funcs() {
  static hb_draw_funcs_t* const funcs = make_draw_funcs<OutlinePathPen>();
  return funcs;
}

}  // namespace

FontFace::FontFace(FaceRef ref, std::shared_ptr<hb_font_t> font, float units_per_em)
    : ref_(std::move(ref)), font_(std::move(font)), units_per_em_(units_per_em) {
  hb_face_t* face = hb_font_get_face(font_.get());
  glyph_count_ = hb_face_get_glyph_count(face);
  has_math_constants_ = face_has_math_constants(face);
}

std::optional<FontFace> FontFace::open(const FaceRef& face) {
  if (!face.bytes) return std::nullopt;
  const auto parsed = text::parse_face(*face.bytes, face.face_index);
  if (!parsed) return std::nullopt;
  return FontFace(face, text::shaper_font(face), parsed->units_per_em);
}

std::uint16_t FontFace::glyph(char32_t c) const {
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(font_.get(), c, &glyph) || glyph > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(glyph);
}

const GlyphMetrics& FontFace::metrics(std::uint16_t glyph) const {
  auto found = metrics_.find(glyph);
  if (found != metrics_.end()) return found->second;
  GlyphMetrics m;
  if (glyph < glyph_count_) {
    m.advance = static_cast<float>(hb_font_get_glyph_h_advance(font_.get(), glyph));
    BoundsPen bounds;
    hb_font_get_glyph_shape(font_.get(), glyph, bounds_draw_funcs(), &bounds);
    m.has_outline = bounds.any;
    m.x_min = bounds.x_min, m.y_min = bounds.y_min, m.x_max = bounds.x_max, m.y_max = bounds.y_max;
  }
  return metrics_.emplace(glyph, m).first->second;
}

void FontFace::draw_outline(std::uint16_t glyph, OutlinePathPen& pen) const {
  hb_font_get_glyph_shape(font_.get(), glyph, outline_draw_funcs(), &pen);
}

std::int32_t FontFace::math_constant(hb_ot_math_constant_t constant) const {
  return has_math_constants_ ? hb_ot_math_get_constant(font_.get(), constant) : 0;
}

std::int32_t FontFace::italics_correction(std::uint16_t glyph) const {
  return hb_ot_math_get_glyph_italics_correction(font_.get(), glyph);
}

std::int32_t FontFace::cut_in_kern(std::uint16_t glyph, KernCorner corner, float height,
                                   float scale) const {
  // The entries are (upper height, kern) pairs, the last one open above. A height equal to an
  // entry's upper height belongs to the interval above it.
  std::array<hb_ot_math_kern_entry_t, 16> entries;
  unsigned start = 0;
  for (;;) {
    unsigned count = entries.size();
    const unsigned total =
        hb_ot_math_get_glyph_kernings(font_.get(), glyph, static_cast<hb_ot_math_kern_t>(corner),
                                      start, &count, entries.data());
    for (unsigned i = 0; i < count; ++i) {
      const bool last = start + i + 1 == total;
      if (last || height < scale * static_cast<float>(entries[i].max_correction_height)) {
        return entries[i].kern_value;
      }
    }
    if (count == 0) return 0;
    start += count;
  }
}

std::uint16_t FontFace::vertical_variant(std::uint16_t glyph, float target, float scale) const {
  std::array<hb_ot_math_glyph_variant_t, 16> variants;
  unsigned start = 0;
  std::uint16_t chosen = glyph;
  for (;;) {
    unsigned count = variants.size();
    hb_ot_math_get_glyph_variants(font_.get(), glyph, HB_DIRECTION_TTB, start, &count,
                                  variants.data());
    for (unsigned i = 0; i < count; ++i) {
      chosen = static_cast<std::uint16_t>(variants[i].glyph);
      if (static_cast<float>(variants[i].advance) * scale >= target) return chosen;
    }
    if (count == 0) return chosen;
    start += count;
  }
}

}  // namespace tarnwick::math
