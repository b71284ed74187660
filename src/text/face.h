#pragma once
// A face as everything that reads fonts shares it: shaping, the raster and PDF back ends and the
// math typesetter. One immutable object per live font buffer, from a process-wide cache keyed by
// the buffer: HarfBuzz's blob, face and font over the bytes, and what several readers need from
// the tables, read once when the face is opened.

#include <hb.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/payload.h"
#include "text/hb_handles.h"
#include "text/math_table.h"

namespace tarnwick::text {

// How the face's glyph outlines are stored: TrueType (glyf and loca), CFF, or anything else
// (CFF2, bitmap or colour-only faces).
enum class OutlineFormat : std::uint8_t { TrueType, Cff, Other };

class Face {
 public:
  // Nothing when the bytes do not hold a face at that index that the module can use (see
  // parse_face). The face points into the bytes without owning them.
  static std::unique_ptr<const Face> open(const FaceRef& face);

  // Immutable, at a scale of one unit per font unit (scale = units per em), so that any thread
  // may shape with it and read metrics, outlines and MATH data from it.
  hb_font_t* font() const { return font_.get(); }
  hb_face_t* hb_face() const { return face_.get(); }
  std::uint16_t units_per_em() const { return units_per_em_; }
  // Glyph ids run from 0 to one less than this.
  unsigned glyph_count() const { return glyph_count_; }
  OutlineFormat outline_format() const { return outline_format_; }
  const std::optional<MathConstantsTable>& math_constants() const { return math_constants_; }

 private:
  Face() = default;

  HbBlob blob_;
  HbFace face_;
  HbFont font_;
  std::uint16_t units_per_em_ = 0;
  unsigned glyph_count_ = 0;
  OutlineFormat outline_format_ = OutlineFormat::Other;
  std::optional<MathConstantsTable> math_constants_;
};

// The face of a font buffer, opened once while the buffer lives; null when its bytes do not
// parse. The cache does not own the bytes: use the result only while holding `face` (see
// buffer_keyed_cache.h), or take it through pinned_face.
std::shared_ptr<const Face> cached_face(const FaceRef& face);

// The same face, holding the bytes alive for as long as it is held. Internal fault "invalid font
// data" when they do not parse.
std::shared_ptr<const Face> pinned_face(const FaceRef& face);

}  // namespace tarnwick::text
