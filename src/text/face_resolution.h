#pragma once
// Which face each piece of text is drawn with: the two font settings (the preferred sans-serif
// families and the math font set), the four body faces resolved against the font database and
// cached, the font selector of the text and math methods, and the font set of one math call.
//
// Locks: SansSerifPreference, FaceCache and MathFontset each have their own mutex. The only
// nesting is FaceCache then SansSerifPreference (on a cache miss); MathFontset is never held
// together with another lock.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/payload.h"
#include "text/font_database.h"

namespace tarnwick::text {

enum class MathFontset : std::uint8_t { Sans = 0, Stix = 1 };

struct ResolvedFace {
  std::string family_name;  // the family the face was found under
  std::string postscript_name;
  FaceRef face;
};

// ---- settings ---------------------------------------------------------------------------------

// "Arial", "Helvetica", "Liberation Sans": the list in force while no preference is stored.
std::vector<std::string> default_sans_serif();

// The stored preference, or the default list when none is stored. Internal fault when the lock
// was abandoned by a holder that failed inside it.
std::vector<std::string> get_sans_serif();

// Stores the preference (an empty list restores the default) and then drops every cached body
// face, taking the two locks one after the other.
void set_sans_serif(std::vector<std::string> families);

MathFontset get_mathtext_fontset();
void set_mathtext_fontset(MathFontset fontset);

// ---- faces ------------------------------------------------------------------------------------

// Fira Math for "sans", STIX Two Math for "stix" (the process-wide buffers).
FaceRef current_math_face();

// The first family of the list that the database has, in the style asked for (weight 700 when
// bold, italic style when italic), copied into a new buffer; the embedded Liberation Sans face of
// the style when none has it. Never fails.
ResolvedFace resolve_family_face(const FontDatabase& database,
                                 std::span<const std::string> families, bool bold, bool italic);
// The same against the process-wide database.
ResolvedFace resolve_family_face(std::span<const std::string> families, bool bold, bool italic);

// One body face through the cache: the same buffer until the next set_sans_serif.
ResolvedFace resolve_body_face(bool bold, bool italic);

// The four body faces: regular, bold, italic, bold-italic.
std::array<FaceRef, 4> resolve_body_faces();

// The style words of a font selector (case-sensitive substrings): bold when it contains "bold",
// italic when it contains "italic" or "oblique".
struct SelectorStyle {
  bool bold;
  bool italic;
};
SelectorStyle selector_style(std::string_view selector);

// The face of a font selector: exactly "math" is the current math face; any other text selects
// the body face with bold when it contains "bold" and italic when it contains "italic" or
// "oblique" ("body" is the regular face).
FaceRef face_for_selector(std::string_view selector);

// ---- math ---------------------------------------------------------------------------------

// The faces of one math call; it borrows everything it names and lives no longer than the call.
struct MathFonts {
  std::array<const FaceRef*, 4> body;  // slot 2 × bold + italic: regular, italic, bold, bold-italic
  std::span<const FaceRef> fallbacks;  // the text fallback chain
  const FaceRef* symbol;               // DejaVu Sans
  const FaceRef* further_math;         // STIX Two Math in "sans", null in "stix"
  const FaceRef* math;
  bool bold;
  bool italic;
  bool stix;
};

// `body` in the order of resolve_body_faces (regular, bold, italic, bold-italic).
MathFonts build_math_fonts(const FaceRef& math_face, const std::array<FaceRef, 4>& body,
                           std::string_view selector);

}  // namespace tarnwick::text
