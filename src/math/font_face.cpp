/*
 * Wraps a cached text face for the math typesetter. open fetches the face from the shared cache
 * and fails when the cache gives nothing. glyph maps characters through HarfBuzz, and metrics
 * memoises each glyph's advance and outline bounds in metrics_. The MATH-table lookups (italics
 * correction, cut-in kerns, vertical variants) go through HarfBuzz's OpenType math calls, paging
 * their lists 16 entries at a time.
 */
#include "math/font_face.h"

#include <hb-ot.h>

#include <array>

namespace tarnwick::math {

std::optional<FontFace> FontFace::open(const FaceRef& face) {
  std::shared_ptr<const text::Face> shared = text::cached_face(face);
  if (!shared) return std::nullopt;
  return FontFace(face, std::move(shared));
}

std::uint16_t FontFace::glyph(char32_t c) const {
  hb_codepoint_t glyph = 0;
  // Glyph ids above 0xFFFF cannot fit the 16-bit id, so they are reported as 0, the same as an
  // unmapped character.
  if (!hb_font_get_nominal_glyph(face_->font(), c, &glyph) || glyph > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(glyph);
}

const GlyphMetrics& FontFace::metrics(std::uint16_t glyph) {
  // The first request inserts a zeroed entry; a repeat returns the cached entry without reading
  // the font. An id at or beyond glyph_count keeps its zero entry (advance 0, no outline), and
  // that entry stays cached.
  auto [entry, inserted] = metrics_.try_emplace(glyph);
  if (!inserted || glyph >= face_->glyph_count()) return entry->second;
  GlyphMetrics& m = entry->second;
  m.advance = static_cast<float>(hb_font_get_glyph_h_advance(face_->font(), glyph));
  text::OutlineBounds bounds;
  // Bounds come from drawing the outline into an accumulating sink; an empty sink leaves
  // has_outline false and the bounds at 0.
  text::draw_outline(face_->font(), glyph, bounds);
  if (!bounds.empty()) {
    m.has_outline = true;
    m.x_min = bounds.x_min(), m.y_min = bounds.y_min();
    m.x_max = bounds.x_max(), m.y_max = bounds.y_max();
  }
  return m;
}

void FontFace::draw_outline(std::uint16_t glyph, text::OutlineSink& pen) const {
  text::draw_outline(face_->font(), glyph, pen);
}

std::int32_t FontFace::italics_correction(std::uint16_t glyph) const {
  return hb_ot_math_get_glyph_italics_correction(face_->font(), glyph);
}

std::int32_t FontFace::cut_in_kern(std::uint16_t glyph, KernCorner corner, float height,
                                   float scale) const {
  // The entries are (upper height, kern) pairs, the last one open above. A height equal to an
  // entry's upper height belongs to the interval above it.
  std::array<hb_ot_math_kern_entry_t, 16> entries;
  // Entries are fetched in pages of up to 16 from start. total is the length of the whole list, so
  // the last entry can still be recognised on a later page.
  unsigned start = 0;
  for (;;) {
    unsigned count = entries.size();
    const unsigned total =
        hb_ot_math_get_glyph_kernings(face_->font(), glyph, static_cast<hb_ot_math_kern_t>(corner),
                                      start, &count, entries.data());
    for (unsigned i = 0; i < count; ++i) {
      const bool last = start + i + 1 == total;
      // Example: entries (100, 20), (300, 50) and an open last one, at scale 0.01. The upper
      // heights become 1 and 3, so height 0.5 gives 20, height 2 gives 50, and height 3 falls
      // through to the last entry.
      if (last || height < scale * static_cast<float>(entries[i].max_correction_height)) {
        return entries[i].kern_value;
      }
    }
    // Reached only when no entry has matched; a glyph without kern entries for that corner gets an
    // empty first page and so returns 0.
    if (count == 0) return 0;
    start += count;
  }
}

std::uint16_t FontFace::vertical_variant(std::uint16_t glyph, float target, float scale) const {
  std::array<hb_ot_math_glyph_variant_t, 16> variants;
  unsigned start = 0;
  // Starts as the glyph itself, so an empty variant list returns it unchanged. Otherwise it tracks
  // the latest variant seen, so when none reaches target the last listed variant is returned.
  std::uint16_t chosen = glyph;
  for (;;) {
    unsigned count = variants.size();
    hb_ot_math_get_glyph_variants(face_->font(), glyph, HB_DIRECTION_TTB, start, &count,
                                  variants.data());
    for (unsigned i = 0; i < count; ++i) {
      chosen = static_cast<std::uint16_t>(variants[i].glyph);
      // Example at scale 0.01 with target 12: a variant with advance 1000 (10) is skipped, and one
      // with advance 1500 (15) is returned.
      if (static_cast<float>(variants[i].advance) * scale >= target) return chosen;
    }
    if (count == 0) return chosen;
    start += count;
  }
}

}  // namespace tarnwick::math
