/*
 * Keeps the two font settings, the preferred sans-serif families and the math font set, each
 * behind its own mutex. It resolves the four body faces from that list and caches one per bold and
 * italic slot. set_sans_serif stores a new list and then empties the cache, so the next body
 * resolution searches the font database again and falls back to embedded Liberation Sans when no
 * family matches. Selectors map to either the math face or a body face. build_math_fonts gathers
 * the faces that one math call borrows.
 */
#include "text/face_resolution.h"

#include <exception>
#include <mutex>
#include <optional>

#include "common/fault.h"
#include "text/embedded_fonts.h"
#include "text/font_sources.h"

namespace tarnwick::text {

namespace {

// ---- SansSerifPreference ------------------------------------------------------------------

struct SansSerifPreference {
  std::mutex mutex;
  bool abandoned = false;                            // a holder failed inside the lock
  std::optional<std::vector<std::string>> families;  // nothing: the default list
};

SansSerifPreference& sans_serif_preference() {
  static SansSerifPreference preference;
  return preference;
}

// Holds the preference's lock; marks it abandoned when the holder leaves by an exception.
class PreferenceLock {
 public:
  // The mutex is locked in the constructor and unlocked when lock_ is destroyed, which happens
  // after the destructor body runs. So abandoned is set while the mutex is still held.
  PreferenceLock() : preference_(sans_serif_preference()), lock_(preference_.mutex) {}
  ~PreferenceLock() {
    // Comparing with the count taken at construction separates a new exception leaving this scope
    // from one that was already in flight when the lock was taken.
    if (std::uncaught_exceptions() > exceptions_) preference_.abandoned = true;
  }
  SansSerifPreference* operator->() const { return &preference_; }

 private:
  SansSerifPreference& preference_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_ = std::uncaught_exceptions();
};

// The list a resolution searches: the stored preference or the default.
std::vector<std::string> preferred_families() {
  PreferenceLock preference;
  // Once abandoned, every later read faults; nothing in this file clears the flag.
  if (preference->abandoned) raise_fault("the sans-serif preference lock is poisoned");
  // Returns a copy, so callers search the list after the lock is released.
  return preference->families ? *preference->families : default_sans_serif();
}

// ---- FaceCache ------------------------------------------------------------------------------

struct FaceCache {
  std::mutex mutex;
  std::array<std::optional<ResolvedFace>, 4> entries;  // by 2 × bold + italic
};

FaceCache& face_cache() {
  static FaceCache cache;
  return cache;
}

// Slots: regular 0, italic 1, bold 2, bold-italic 3.
std::size_t cache_slot(bool bold, bool italic) { return 2 * std::size_t{bold} + italic; }

// ---- MathFontset ----------------------------------------------------------------------------

struct MathFontsetSetting {
  std::mutex mutex;
  MathFontset value = MathFontset::Sans;
};

MathFontsetSetting& math_fontset_setting() {
  static MathFontsetSetting setting;
  return setting;
}

}  // namespace

std::vector<std::string> default_sans_serif() { return {"Arial", "Helvetica", "Liberation Sans"}; }

std::vector<std::string> get_sans_serif() { return preferred_families(); }

void set_sans_serif(std::vector<std::string> families) {
  {
    PreferenceLock preference;
    // An empty list clears the stored preference, so reads fall back to default_sans_serif.
    if (families.empty()) {
      preference->families.reset();
    } else {
      preference->families = std::move(families);
    }
  }
  // The preference lock is already released here, so this function never holds both locks at once.
  // Clearing every slot makes the next resolution read the new list.
  FaceCache& cache = face_cache();
  std::lock_guard lock(cache.mutex);
  for (auto& entry : cache.entries) entry.reset();
}

MathFontset get_mathtext_fontset() {
  MathFontsetSetting& setting = math_fontset_setting();
  std::lock_guard lock(setting.mutex);
  return setting.value;
}

void set_mathtext_fontset(MathFontset fontset) {
  MathFontsetSetting& setting = math_fontset_setting();
  std::lock_guard lock(setting.mutex);
  setting.value = fontset;
}

FaceRef current_math_face() {
  // The lock is released before the face's one-time initialiser may run.
  return get_mathtext_fontset() == MathFontset::Stix ? stix_two_math_face() : fira_math_face();
}

ResolvedFace resolve_family_face(const FontDatabase& database,
                                 std::span<const std::string> families, bool bold, bool italic) {
  // Weight 700 or 400, normal stretch, and italic or normal style. The family is filled in for
  // each candidate in turn.
  const FontQuery base{{},
                       std::uint16_t(bold ? 700 : 400),
                       kStretchNormal,
                       italic ? FontStyle::Italic : FontStyle::Normal};
  for (const std::string& family : families) {
    FontQuery query = base;
    query.family = family;
    const auto id = database.query(query);
    // A family the database lacks, or whose file can no longer be read, moves the search on to the
    // next family.
    if (!id) continue;
    auto face = copy_database_face(database, *id);
    if (!face) continue;
    const FaceRecord& record = database.face(*id);
    // Reports the face's own first family name when it has any. This may differ from the name
    // asked for, since the query matches any of the face's family names.
    return ResolvedFace{record.families.empty() ? family : record.families.front(),
                        record.postscript_name, std::move(*face)};
  }
  // The fallback copies the embedded bytes into a fresh buffer, so each resolution yields a new
  // buffer, as the database path also does.
  const auto bytes = embedded_font_bytes(liberation_sans(bold, italic));
  return ResolvedFace{
      "Liberation Sans", std::string(liberation_sans_postscript_name(bold, italic)),
      FaceRef{std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), 0}};
}

ResolvedFace resolve_family_face(std::span<const std::string> families, bool bold, bool italic) {
  return resolve_family_face(font_database(), families, bold, italic);
}

ResolvedFace resolve_body_face(bool bold, bool italic) {
  FaceCache& cache = face_cache();
  // Held through the whole resolution, so concurrent first resolutions are serialised and a
  // set_sans_serif racing with this one either drops its result or comes before its list is read.
  std::lock_guard lock(cache.mutex);
  auto& entry = cache.entries[cache_slot(bold, italic)];
  // On a miss, preferred_families takes the preference lock while the cache lock is held. This is
  // the one nesting of the two locks.
  if (!entry) entry = resolve_family_face(preferred_families(), bold, italic);
  return *entry;
}

std::array<FaceRef, 4> resolve_body_faces() {
  static constexpr std::array<std::pair<bool, bool>, 4> kOrder = {
      {{false, false}, {true, false}, {false, true}, {true, true}}};
  FaceCache& cache = face_cache();
  std::lock_guard lock(cache.mutex);
  bool complete = true;
  // The preference is read only when some slot is empty, and then once for all the misses.
  for (const auto& entry : cache.entries) complete = complete && entry.has_value();
  if (!complete) {
    const std::vector<std::string> families = preferred_families();
    for (const auto& [bold, italic] : kOrder) {
      auto& entry = cache.entries[cache_slot(bold, italic)];
      if (!entry) entry = resolve_family_face(families, bold, italic);
    }
  }
  std::array<FaceRef, 4> faces;
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    // Every slot is filled by now, so the dereference is valid. kOrder returns the faces as
    // regular, bold, italic, bold-italic.
    faces[i] = cache.entries[cache_slot(kOrder[i].first, kOrder[i].second)]->face;
  }
  return faces;
}

SelectorStyle selector_style(std::string_view selector) {
  const auto contains = [&](std::string_view word) {
    return selector.find(word) != std::string_view::npos;
  };
  // These are plain case-sensitive substring tests: "semibold" counts as bold and "Bold" does not.
  return {contains("bold"), contains("italic") || contains("oblique")};
}

FaceRef face_for_selector(std::string_view selector) {
  // Only the exact string "math" picks the math face. "mathbold", for example, resolves to the
  // bold body face.
  if (selector == "math") return current_math_face();
  const auto [bold, italic] = selector_style(selector);
  return resolve_body_face(bold, italic).face;
}

MathFonts build_math_fonts(const FaceRef& math_face, const std::array<FaceRef, 4>& body,
                           std::string_view selector) {
  // The fontset is read once, so further_math and stix agree with each other even if the setting
  // changes during the call.
  const bool stix = get_mathtext_fontset() == MathFontset::Stix;
  MathFonts fonts{};
  // Reorders from regular, bold, italic, bold-italic into slot order 2 × bold + italic: regular,
  // italic, bold, bold-italic.
  fonts.body = {&body[0], &body[2], &body[1], &body[3]};
  fonts.fallbacks = text_fallback_chain();
  fonts.symbol = &dejavu_sans_face();
  // STIX Two Math is offered as a further math face only when it is not already the main one.
  fonts.further_math = stix ? nullptr : &stix_two_math_face();
  fonts.math = &math_face;
  const auto style = selector_style(selector);
  fonts.bold = style.bold;
  fonts.italic = style.italic;
  fonts.stix = stix;
  return fonts;
}

}  // namespace tarnwick::text
