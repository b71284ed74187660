#pragma once
// A face as the math typesetter reads it during one call: the shared face of its bytes (the
// character map, advances, outlines and the OpenType MATH table: constants, italics
// corrections, cut-in kerns and vertical glyph variants), and the advances and outline bounds of
// the glyphs the call has measured. All numbers are in font units; callers scale them.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/payload.h"
#include "text/face.h"
#include "text/glyph_outline.h"

namespace tarnwick::math {

// A glyph's advance and the bounds of its outline (control points included), y up. A glyph
// without an outline has no bounds.
struct GlyphMetrics {
  float advance = 0;
  bool has_outline = false;
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// The corners of a MathKernInfo record, in its order.
enum class KernCorner : std::uint8_t { TopRight = 0, TopLeft = 1, BottomRight = 2, BottomLeft = 3 };

class FontFace {
 public:
  // Nothing when the bytes do not hold a usable face.
  static std::optional<FontFace> open(const FaceRef& face);

  const FaceRef& ref() const { return ref_; }
  float units_per_em() const { return face_->units_per_em(); }

  // The glyph the character map gives the character; 0 when it has none.
  std::uint16_t glyph(char32_t c) const;

  // Advance and outline bounds, read once per glyph for the life of this object (one call).
  const GlyphMetrics& metrics(std::uint16_t glyph);

  // Draws the glyph's unhinted outline into the pen.
  void draw_outline(std::uint16_t glyph, text::OutlineSink& pen) const;

  // The MathConstants of the face's MATH table; nothing without them.
  const std::optional<text::MathConstantsTable>& math_constants() const {
    return face_->math_constants();
  }
  // The glyph's MATH italics correction; 0 when the table has none for it.
  std::int32_t italics_correction(std::uint16_t glyph) const;
  // The cut-in kern at a corner for a height in points, the kern table's heights scaled by
  // `scale` (size / units per em); the result is in design units. 0 without a kern table.
  std::int32_t cut_in_kern(std::uint16_t glyph, KernCorner corner, float height, float scale) const;
  // The first vertical variant of the glyph whose advance × scale reaches `target`, else the
  // last; the glyph itself when the MATH table lists no vertical variant for it.
  std::uint16_t vertical_variant(std::uint16_t glyph, float target, float scale) const;

 private:
  FontFace(FaceRef ref, std::shared_ptr<const text::Face> face)
      : ref_(std::move(ref)), face_(std::move(face)) {}

  FaceRef ref_;                             // holds the bytes the face points into
  std::shared_ptr<const text::Face> face_;  // released before the bytes
  std::unordered_map<std::uint16_t, GlyphMetrics> metrics_;
};

}  // namespace tarnwick::math
