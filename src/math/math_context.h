#pragma once
// What the parser of one math segment reads: the faces of the call, the segment's source as code
// points, the names of unknown commands met so far, and the parser's nesting depth.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/font_face.h"
#include "math/math_constants.h"
#include "text/face_resolution.h"

namespace tarnwick::math {

enum class SlotState : std::uint8_t { Absent, Unusable, Parsed };

// A body face (slots 0 to 3: regular, italic, bold, bold-italic, slot = 2 × bold + italic) or
// the symbol face (slot 4).
struct FaceSlot {
  SlotState state = SlotState::Absent;
  std::optional<FontFace> face;  // present exactly when parsed
};

inline constexpr std::size_t kSymbolSlot = 4;

// The faces of one call, parsed once and shared by every segment of the label.
struct CallFaces {
  const text::MathFonts* fonts = nullptr;
  FontFace math;
  MathConstants constants;
  std::optional<FontFace> fallback;  // STIX Two Math in the "sans" set, when it parses
  std::array<FaceSlot, 5> slots;
};

// Parses the call's faces: the math face (nothing when it does not parse), the fallback math face
// and the body and symbol faces (slots left unusable when their bytes do not parse).
std::optional<CallFaces> open_call_faces(const text::MathFonts& fonts);

// The deepest nesting of lists (groups, scripts, command arguments) laid out as parsed. Deeper
// content is laid out flat, one plain character after another: the parser recurses with the
// nesting of the source, and this keeps its stack well within the smallest thread stack a Python
// thread may run on (256 KiB).
inline constexpr int kMaxNesting = 48;

struct MathContext {
  CallFaces& faces;
  std::vector<char32_t> source;
  std::vector<std::string> unknown_names;
  int nesting = 0;  // lists being parsed right now

  // For each position, the first "]" at or after it (source size when there is none), so that
  // looking for the end of an optional argument never rescans the source.
  std::vector<std::uint32_t> next_close_bracket;

  const text::MathFonts& fonts() const { return *faces.fonts; }
  const MathConstants& constants() const { return faces.constants; }
  std::size_t size() const { return source.size(); }
  char32_t at(std::size_t i) const { return source[i]; }
};

// A context over one segment's text.
MathContext build_math_context(CallFaces& faces, std::string_view segment);

}  // namespace tarnwick::math
