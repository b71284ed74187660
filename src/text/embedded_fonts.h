#pragma once
// The fonts linked into the module: two math faces, the math typesetter's symbol face and the
// four Liberation Sans faces that end every body-face search.

#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwick::text {

enum class EmbeddedFont {
  FiraMath,
  StixTwoMath,
  DejaVuSans,
  LiberationSansRegular,
  LiberationSansBold,
  LiberationSansItalic,
  LiberationSansBoldItalic,
};

// The font file's bytes, valid for the life of the process.
std::span<const std::uint8_t> embedded_font_bytes(EmbeddedFont font);

// The Liberation Sans face of a style.
EmbeddedFont liberation_sans(bool bold, bool italic);

// The PostScript name the module reports for an embedded Liberation Sans face when it is the
// final fallback ("LiberationSans-Regular", "LiberationSans-Bold", ...).
std::string_view liberation_sans_postscript_name(bool bold, bool italic);

}  // namespace tarnwick::text
