/*
 * Opens a call's faces once, then for each segment decodes the UTF-8 text into code points and
 * precomputes where the next "]" lies. build_math_context keeps a reference to the faces that
 * open_call_faces produced.
 */
#include "math/math_context.h"

#include <limits>

#include "common/fault.h"
#include "text/utf8.h"

namespace tarnwick::math {

namespace {

FaceSlot open_slot(const FaceRef* face) {
  FaceSlot slot;
  if (face == nullptr) return slot;
  slot.face = FontFace::open(*face);
  // A slot whose bytes do not parse is Unusable, as distinct from Absent when no face was given.
  slot.state = slot.face ? SlotState::Parsed : SlotState::Unusable;
  return slot;
}

}  // namespace

std::optional<CallFaces> open_call_faces(const text::MathFonts& fonts) {
  auto math = FontFace::open(*fonts.math);
  if (!math) return std::nullopt;
  CallFaces faces{&fonts, std::move(*math), {}, {}, {}};
  faces.constants = MathConstants::read(faces.math);
  if (fonts.further_math != nullptr) faces.fallback = FontFace::open(*fonts.further_math);
  // Each slot opens independently, so one face that fails leaves the others usable.
  for (std::size_t i = 0; i < 4; ++i) faces.slots[i] = open_slot(fonts.body[i]);
  faces.slots[kSymbolSlot] = open_slot(fonts.symbol);
  return faces;
}

MathContext build_math_context(CallFaces& faces, std::string_view segment) {
  MathContext context{faces, {}, {}, 0, {}};
  context.source.reserve(segment.size());
  for (std::size_t pos = 0; pos < segment.size();) {
    context.source.push_back(text::next_char(segment, pos));
  }
  const std::size_t n = context.source.size();
  // Positions are stored as 32-bit values, so a longer source is refused instead of truncated.
  if (n >= std::numeric_limits<std::uint32_t>::max()) raise_fault("math source too long");
  context.next_close_bracket.resize(n + 1);
  context.next_close_bracket[n] = static_cast<std::uint32_t>(n);
  // Filled from the end, so each entry copies its successor unless it is "]" itself. Example for
  // "a]b": 1, 1, 3, 3.
  for (std::size_t i = n; i-- > 0;) {
    context.next_close_bracket[i] = context.source[i] == U']'
                                        ? static_cast<std::uint32_t>(i)
                                        : context.next_close_bracket[i + 1];
  }
  return context;
}

}  // namespace tarnwick::math
