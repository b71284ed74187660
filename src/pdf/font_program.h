#pragma once
// A font face as the PDF writer embeds it: the shared bytes it came from (the subsetter reads
// them), the face every reader of those bytes shares, and what the font dictionaries need
// (advances, descriptor metrics, PostScript name, outlines for faces that cannot be embedded).

#include <hb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/payload.h"
#include "pdf/pdf_path.h"
#include "text/face.h"
#include "text/hb_handles.h"

namespace tarnwick::pdf {

using text::HbBlob;
using text::HbFace;

// How the face's glyphs are embedded: TrueType outlines as a CIDFontType2 font, CFF outlines
// as a CIDFontType0C font; anything else (CFF2, bitmap or colour-only faces) is drawn as paths.
using text::OutlineFormat;

// The font descriptor's values, in thousandths of an em.
struct DescriptorMetrics {
  std::array<float, 4> bbox{};  // xMin, yMin, xMax, yMax
  float ascent = 0;
  float descent = 0;
  float cap_height = 0;
  float italic_angle = 0;  // degrees, counter-clockwise from vertical
};

class FontProgram {
 public:
  // Nothing when the bytes do not hold a face at that index.
  static std::optional<FontProgram> open(SharedBytes bytes, std::uint32_t face_index);

  OutlineFormat format() const { return face_->outline_format(); }
  std::uint16_t units_per_em() const { return face_->units_per_em(); }
  // Glyph ids run from 0 to one less than this.
  std::uint32_t glyph_count() const { return face_->glyph_count(); }
  hb_face_t* face() const { return face_->hb_face(); }

  // The horizontal advance in thousandths of an em (0 for a glyph the face lacks).
  float width_1000(std::uint32_t glyph) const;
  DescriptorMetrics descriptor_metrics() const;
  // The PostScript name from the name table, reduced to the characters a PDF name may hold
  // without escapes; "Font" when there is none.
  std::string postscript_name() const;

  // Appends the glyph's outline scaled to `size` points per em with its origin at (x, y) on a
  // y-down surface.
  void append_outline(PdfPath& path, std::uint32_t glyph, float size, float x, float y) const;

 private:
  FontProgram(SharedBytes bytes, std::shared_ptr<const text::Face> face)
      : bytes_(std::move(bytes)), face_(std::move(face)) {}

  SharedBytes bytes_;                       // the face points into these
  std::shared_ptr<const text::Face> face_;  // released before the bytes
};

}  // namespace tarnwick::pdf
