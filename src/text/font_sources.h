#pragma once
// The process-wide sources of font data, each created once on first use and kept until the
// process ends: the three embedded faces that stay outside the database, the font database (the
// host's fonts plus the embedded Liberation Sans faces) and the text fallback chain.
//
// Each is built under its own one-time initialiser; a caller arriving while another thread
// builds it waits and then shares the result. The chain's initialiser runs current_math_face
// (which takes the MathFontset lock briefly) and may run the database's; the database's may run
// while the FaceCache lock is held. None of them takes the FaceCache or SansSerifPreference
// locks, so no cycle can form.

#include <span>
#include <string_view>

#include "core/payload.h"
#include "text/font_database.h"

namespace tarnwick::text {

// Each over a buffer of its own holding a copy of the embedded bytes; face index 0. The bytes
// are not parsed here.
const FaceRef& fira_math_face();
const FaceRef& stix_two_math_face();
const FaceRef& dejavu_sans_face();

// The host's fonts (from the folders of host_font_folders, read from the environment at the
// first use) and then Liberation Sans Regular, Bold, Italic and Bold Italic from memory.
const FontDatabase& font_database();

// The families plain text falls back to, in order, after the math face.
inline constexpr std::string_view kFallbackFamilies[] = {
    "DejaVu Sans", "Noto Sans Symbols 2", "Noto Sans Symbols", "Noto Sans Math", "Segoe UI Symbol",
    "Symbola",     "FreeSerif",           "Noto Sans CJK JP",  "Noto Sans",      "Arial Unicode MS",
};

// Entry 0: the math face current when the chain was built; then one face (a buffer of its own)
// for each fallback family the database has, in the order above.
std::span<const FaceRef> text_fallback_chain();

// Builds a chain from a database: the steps of text_fallback_chain, for tests.
std::vector<FaceRef> build_text_fallback_chain(const FaceRef& math_face,
                                               const FontDatabase& database);

}  // namespace tarnwick::text
