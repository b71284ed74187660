#pragma once
// Faces for the math tests: the embedded fonts as the body, symbol and math faces of a call, in
// either font set, with the selector flags chosen by the test. Nothing here touches the
// process-wide font settings.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "math/label_layout.h"
#include "math/list_parser.h"
#include "math/math_context.h"
#include "text/face_resolution.h"
#include "text_font_fixture.h"

namespace tarnwick::math::fixture {

using text::EmbeddedFont;

inline const FaceRef& embedded(EmbeddedFont font) {
  static const std::array<FaceRef, 7> faces = [] {
    std::array<FaceRef, 7> all;
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i] = text::fixture::embedded_face(EmbeddedFont(i));
    }
    return all;
  }();
  return faces[static_cast<std::size_t>(font)];
}

// Fira Math without its MATH table: every layout constant takes its fallback.
inline const FaceRef& fira_without_math() {
  static const FaceRef face = text::fixture::face_of(text::fixture::with_tables(
      text::fixture::embedded(EmbeddedFont::FiraMath), {{text::tag("MATH"), std::nullopt}}));
  return face;
}

struct Fonts {
  bool stix = false;
  bool bold = false;
  bool italic = false;
  const FaceRef* math = nullptr;  // null: the set's own math face

  // The record of one call, as build_math_fonts makes it for the chosen set.
  text::MathFonts math_fonts() const {
    text::MathFonts fonts{};
    fonts.body = {&embedded(EmbeddedFont::LiberationSansRegular),
                  &embedded(EmbeddedFont::LiberationSansItalic),
                  &embedded(EmbeddedFont::LiberationSansBold),
                  &embedded(EmbeddedFont::LiberationSansBoldItalic)};
    fonts.fallbacks = {};
    fonts.symbol = &embedded(EmbeddedFont::DejaVuSans);
    fonts.further_math = stix ? nullptr : &embedded(EmbeddedFont::StixTwoMath);
    fonts.math = math != nullptr ? math
                                 : &embedded(stix ? EmbeddedFont::StixTwoMath : EmbeddedFont::FiraMath);
    fonts.bold = bold;
    fonts.italic = italic;
    fonts.stix = stix;
    return fonts;
  }
};

inline MathBox layout(const Fonts& fonts, std::string_view label, float size = 10) {
  return layout_label_with_math(fonts.math_fonts(), label, size);
}

// The atoms of a math source before packing, with the context they were parsed in.
struct Parsed {
  text::MathFonts fonts;
  std::unique_ptr<CallFaces> faces;
  std::optional<MathContext> context;
  std::vector<MathAtom> atoms;
};

inline std::unique_ptr<Parsed> parse(const Fonts& fonts, std::string_view source, float size = 10) {
  auto parsed = std::make_unique<Parsed>();
  parsed->fonts = fonts.math_fonts();
  parsed->faces = std::make_unique<CallFaces>(std::move(*open_call_faces(parsed->fonts)));
  parsed->context.emplace(build_math_context(*parsed->faces, source));
  parsed->atoms = parse_math_list(*parsed->context, 0, parsed->context->size(),
                                  ListParams{MathStyle::Default, 0, false, size});
  return parsed;
}

// Item accessors.
inline const GlyphRunItem& run_at(const MathBox& box, std::size_t i) {
  return std::get<GlyphRunItem>(box.items[i]);
}
inline std::string text_of(const MathBox& box) {
  std::string out;
  for (const MathItem& item : box.items) {
    if (const auto* run = std::get_if<GlyphRunItem>(&item)) out += run->run.text;
  }
  return out;
}
template <class Kind>
inline std::size_t count_of(const MathBox& box) {
  std::size_t n = 0;
  for (const MathItem& item : box.items) n += std::holds_alternative<Kind>(item);
  return n;
}

}  // namespace tarnwick::math::fixture
