/*
 * Maps each EmbeddedFont to the bytes of a font file linked into the binary, and picks the
 * Liberation Sans face and PostScript name for a bold and italic style. Each font is bounded by a
 * pair of C symbols, its first byte and one past its last. between turns that pair into a span
 * that points at the linked data itself, so nothing is allocated or copied here.
 */
#include "text/embedded_fonts.h"

extern "C" {
// Declaring start and end as arrays with C linkage lets between measure each font by pointer
// subtraction, with no stored length.
extern const std::uint8_t tarnwick_font_fira_math[], tarnwick_font_fira_math_end[];
extern const std::uint8_t tarnwick_font_stix_two_math[], tarnwick_font_stix_two_math_end[];
extern const std::uint8_t tarnwick_font_dejavu_sans[], tarnwick_font_dejavu_sans_end[];
extern const std::uint8_t tarnwick_font_liberation_sans_regular[],
    tarnwick_font_liberation_sans_regular_end[];
extern const std::uint8_t tarnwick_font_liberation_sans_bold[],
    tarnwick_font_liberation_sans_bold_end[];
extern const std::uint8_t tarnwick_font_liberation_sans_italic[],
    tarnwick_font_liberation_sans_italic_end[];
extern const std::uint8_t tarnwick_font_liberation_sans_bold_italic[],
    tarnwick_font_liberation_sans_bold_italic_end[];
}

namespace tarnwick::text {

namespace {

// The size is end minus begin, so end must not come before begin. Equal pointers give an empty
// span.
std::span<const std::uint8_t> between(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::span<const std::uint8_t> embedded_font_bytes(EmbeddedFont font) {
  switch (font) {
    case EmbeddedFont::FiraMath:
      return between(tarnwick_font_fira_math, tarnwick_font_fira_math_end);
    case EmbeddedFont::StixTwoMath:
      return between(tarnwick_font_stix_two_math, tarnwick_font_stix_two_math_end);
    case EmbeddedFont::DejaVuSans:
      return between(tarnwick_font_dejavu_sans, tarnwick_font_dejavu_sans_end);
    case EmbeddedFont::LiberationSansRegular:
      return between(tarnwick_font_liberation_sans_regular,
                     tarnwick_font_liberation_sans_regular_end);
    case EmbeddedFont::LiberationSansBold:
      return between(tarnwick_font_liberation_sans_bold, tarnwick_font_liberation_sans_bold_end);
    case EmbeddedFont::LiberationSansItalic:
      return between(tarnwick_font_liberation_sans_italic,
                     tarnwick_font_liberation_sans_italic_end);
    case EmbeddedFont::LiberationSansBoldItalic:
      return between(tarnwick_font_liberation_sans_bold_italic,
                     tarnwick_font_liberation_sans_bold_italic_end);
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer. The empty
  // span then stands for no font.
  return {};
}

// Bold chooses between the two pairs and italic chooses within each pair, so the four style
// combinations map one to one onto the four Liberation Sans enumerators.
EmbeddedFont liberation_sans(bool bold, bool italic) {
  if (bold)
    return italic ? EmbeddedFont::LiberationSansBoldItalic : EmbeddedFont::LiberationSansBold;
  return italic ? EmbeddedFont::LiberationSansItalic : EmbeddedFont::LiberationSansRegular;
}

// Branches exactly as liberation_sans does, so for every style the name returned belongs to the
// face that function picks.
std::string_view liberation_sans_postscript_name(bool bold, bool italic) {
  if (bold) return italic ? "LiberationSans-BoldItalic" : "LiberationSans-Bold";
  return italic ? "LiberationSans-Italic" : "LiberationSans-Regular";
}

}  // namespace tarnwick::text
