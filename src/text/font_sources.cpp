/*
 * Builds the process-wide font sources lazily, each behind a function-local static that C++
 * initialises once and thread-safely on its first call. Embedded bytes are copied into shared
 * buffers. The database loads the host folders, found through std::getenv, and then four embedded
 * Liberation Sans faces from memory. The fallback chain is built by querying that database one
 * family at a time.
 */
#include "text/font_sources.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "text/embedded_fonts.h"
#include "text/face_resolution.h"

namespace tarnwick::text {

namespace {

// Each call makes a new buffer, so two calls for one font give two separate copies.
SharedBytes copy_of(EmbeddedFont font) {
  const auto bytes = embedded_font_bytes(font);
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

FaceRef embedded_face(EmbeddedFont font) { return FaceRef{copy_of(font), 0}; }

// The memory fonts are added after the host folders. Under query's first-loaded tie rule, an
// installed face with the same weight, stretch and style therefore comes before the embedded one.
FontDatabase build_font_database() {
  FontDatabase database;
  database.load_font_folders(
      host_font_folders([](const char* name) -> const char* { return std::getenv(name); }));
  for (EmbeddedFont font :
       {EmbeddedFont::LiberationSansRegular, EmbeddedFont::LiberationSansBold,
        EmbeddedFont::LiberationSansItalic, EmbeddedFont::LiberationSansBoldItalic}) {
    database.add_memory_font(copy_of(font));
  }
  return database;
}

}  // namespace

const FaceRef& fira_math_face() {
  static const FaceRef face = embedded_face(EmbeddedFont::FiraMath);
  return face;
}

const FaceRef& stix_two_math_face() {
  static const FaceRef face = embedded_face(EmbeddedFont::StixTwoMath);
  return face;
}

const FaceRef& dejavu_sans_face() {
  static const FaceRef face = embedded_face(EmbeddedFont::DejaVuSans);
  return face;
}

const FontDatabase& font_database() {
  static const FontDatabase database = build_font_database();
  return database;
}

std::vector<FaceRef> build_text_fallback_chain(const FaceRef& math_face,
                                               const FontDatabase& database) {
  std::vector<FaceRef> chain{math_face};
  // Each family is asked for at weight 400 with normal stretch and style. A family the database
  // lacks, or one whose file cannot be read, adds no entry.
  for (std::string_view family : kFallbackFamilies) {
    const auto id = database.query({family, 400, kStretchNormal, FontStyle::Normal});
    if (!id) continue;
    if (auto face = copy_database_face(database, *id)) chain.push_back(std::move(*face));
  }
  return chain;
}

std::span<const FaceRef> text_fallback_chain() {
  static const std::vector<FaceRef> chain = [] {
    // The math face is taken before the database is touched.
    FaceRef math_face = current_math_face();
    return build_text_fallback_chain(math_face, font_database());
  }();
  return chain;
}

}  // namespace tarnwick::text
