#pragma once
// The font database: every face of the host's installed font files plus fonts added from memory,
// matched to a query by the CSS font-matching rules (stretch, then style, then weight).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/payload.h"
#include "text/sfnt.h"

namespace tarnwick::text {

enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };

// CSS font-stretch keywords as the OS/2 width classes 1 (ultra-condensed) to 9 (ultra-expanded).
inline constexpr std::uint8_t kStretchNormal = 5;

struct FaceRecord {
  std::vector<std::string> families;  // English (United States) names first
  std::string postscript_name;        // empty when the face names none
  std::uint16_t weight = 400;         // CSS weight
  std::uint8_t stretch = kStretchNormal;
  FontStyle style = FontStyle::Normal;
  std::variant<std::string, SharedBytes> source;  // a file path, or the bytes of a memory font
  std::uint32_t face_index = 0;
};

struct FontQuery {
  std::string_view family;  // compared exactly, case-sensitively, with each of a face's names
  std::uint16_t weight = 400;
  std::uint8_t stretch = kStretchNormal;
  FontStyle style = FontStyle::Normal;
};

using FaceId = std::size_t;

class FontDatabase {
 public:
  // Every face of every font file below the folders, recursively, in folder order and then in
  // name order inside each folder. Missing or unreadable folders and files add nothing.
  void load_font_folders(const std::vector<std::string>& folders);
  // Every face of a font file (a missing or unreadable file adds nothing).
  void load_font_file(const std::string& path);
  // Every face of a font held in memory.
  void add_memory_font(SharedBytes bytes);

  // The best match among the faces that list the family, by the CSS rules; the first loaded
  // among equally good ones.
  std::optional<FaceId> query(const FontQuery& query) const;

  const FaceRecord& face(FaceId id) const { return faces_[id]; }
  std::size_t size() const { return faces_.size(); }

 private:
  void add_faces(Bytes file, const std::variant<std::string, SharedBytes>& source);
  std::vector<FaceRecord> faces_;
};

// Reads the face's names, weight, stretch and style from its name, OS/2 and head tables;
// nothing when the face cannot be parsed at all.
std::optional<FaceRecord> read_face_record(Bytes file, std::uint32_t face_index);

// The face's bytes copied into a new buffer of its own, with its face index: from memory, or
// read from its file. Nothing when the file cannot be read.
std::optional<FaceRef> copy_database_face(const FontDatabase& database, FaceId id);

// The host's font folders on a freedesktop system: $XDG_DATA_HOME/fonts (else
// ~/.local/share/fonts), ~/.fonts, then fonts under each entry of $XDG_DATA_DIRS (else
// /usr/local/share:/usr/share). `getenv` is a parameter so that tests can supply their own
// environment.
using EnvironmentLookup = std::function<const char*(const char*)>;
std::vector<std::string> host_font_folders(const EnvironmentLookup& getenv);

}  // namespace tarnwick::text
