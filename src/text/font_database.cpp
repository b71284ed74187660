/*
 * Builds an in-memory catalogue of font faces from folders, files and memory buffers, and picks
 * one face for a family and style by CSS-style matching. Each record holds the face's family and
 * PostScript names from the name table, and its weight, width and style from OS/2 (or from head
 * when OS/2 is absent). It also holds where the bytes come from: a path or a shared buffer. A file
 * is mapped only while its records are read, and copy_database_face reads the chosen face's bytes
 * again into a new buffer. host_font_folders derives the folders to scan from the environment.
 */
#include "text/font_database.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "text/utf8.h"

namespace tarnwick::text {

namespace {

// ---- name table -----------------------------------------------------------------------------

constexpr std::uint16_t kFamilyName = 1, kPostScriptName = 6, kTypographicFamilyName = 16;

// Decodes big-endian UTF-16 to UTF-8 two bytes per step. An odd trailing byte is ignored.
std::optional<std::string> decode_utf16be(Bytes text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    char32_t c = read_u16(text, i);
    // A high surrogate followed by a low one combines into one code point: 0xD83D then 0xDE00
    // gives 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size()) {
      const char32_t low = read_u16(text, i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A high surrogate with no low one after it, or a stray low one, rejects the whole name rather
    // than dropping the unit.
    if (c >= 0xD800 && c < 0xE000) return std::nullopt;  // a lone surrogate
    append_utf8(out, c);
  }
  return out;
}

// Macintosh names are used only when they are plain ASCII.
std::optional<std::string> decode_ascii(Bytes text) {
  std::string out;
  for (std::uint8_t byte : text) {
    if (byte >= 0x80) return std::nullopt;
    out += char(byte);
  }
  return out;
}

struct NameRecord {
  int rank;  // English (United States) Windows names first, then Macintosh English, then others
  std::string text;
};

// The decodable records of one name id, best first (table order among equals).
std::vector<NameRecord> read_names(Bytes name, std::uint16_t name_id) {
  std::vector<NameRecord> names;
  // Name table header: the record count is at offset 2 and the string storage offset at 4. Records
  // are 12 bytes each and start at offset 6.
  const std::uint16_t count = read_u16(name, 2);
  const std::size_t strings = read_u16(name, 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t record = 6 + std::size_t{i} * 12;
    // A count larger than the table holds stops at the last whole record instead of reading past
    // the end.
    if (record + 12 > name.size()) break;
    if (read_u16(name, record + 6) != name_id) continue;
    const std::uint16_t platform = read_u16(name, record);
    const std::uint16_t encoding = read_u16(name, record + 2);
    const std::uint16_t language = read_u16(name, record + 4);
    const std::size_t length = read_u16(name, record + 8);
    const std::size_t offset = strings + read_u16(name, record + 10);
    // Compared as a subtraction so that offset plus length cannot overflow. A string running past
    // the table's end skips only that record.
    if (offset > name.size() || name.size() - offset < length) continue;
    const Bytes raw = name.subspan(offset, length);
    std::optional<std::string> text;
    int rank = 3;
    // Platform 0, and platform 3 with encodings 0, 1 or 10, are decoded as UTF-16; of these, only
    // platform 3 language 0x0409 ranks 0. Platform 1 encoding 0 is decoded as ASCII. Every other
    // platform leaves text empty, so its records are dropped.
    if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10))) {
      text = decode_utf16be(raw);
      rank = platform == 3 && language == 0x0409 ? 0 : 2;
    } else if (platform == 1 && encoding == 0) {
      text = decode_ascii(raw);
      rank = language == 0 ? 1 : 3;
    }
    // Empty names and names that failed to decode are dropped.
    if (text && !text->empty()) names.push_back({rank, std::move(*text)});
  }
  // stable_sort keeps table order among equal ranks, so the earliest record of the best rank comes
  // first.
  std::stable_sort(names.begin(), names.end(),
                   [](const NameRecord& a, const NameRecord& b) { return a.rank < b.rank; });
  return names;
}

std::vector<std::string> family_names(Bytes name) {
  // Typographic family names are used whenever any decode. The legacy family names are read only
  // when none do.
  auto records = read_names(name, kTypographicFamilyName);
  if (records.empty()) records = read_names(name, kFamilyName);
  std::vector<std::string> families;
  for (NameRecord& record : records) {
    // A name repeated across platforms or languages is kept once, at the position of its
    // best-ranked record.
    if (std::find(families.begin(), families.end(), record.text) == families.end()) {
      families.push_back(std::move(record.text));
    }
  }
  return families;
}

// ---- files and folders ----------------------------------------------------------------------

bool has_font_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // Lowercased before comparing, so "Font.TTF" matches. A name ending in a dot has an empty
  // extension and does not match.
  std::string extension(file_name.substr(dot + 1));
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == "ttf" || extension == "otf" || extension == "ttc" || extension == "otc";
}

// A read-only mapping of a whole file, released on destruction.
class MappedFile {
 public:
  // On any failure the mapping stays empty and bytes() returns an empty span. Empty and
  // non-regular files are never mapped.
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      void* data =
          ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t*>(data);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  Bytes bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  // The size only sets the reserve. The loop reads until end of file, so a file that changed size
  // since fstat is still read whole.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(std::size_t(info.st_size));
  std::array<std::uint8_t, 1 << 16> chunk;
  bool ok = true;
  while (true) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
      // An interrupted read is retried. Any other error discards everything read so far.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

struct FolderWalk {
  FontDatabase& database;
  std::set<std::pair<dev_t, ino_t>> visited;  // each folder once, and no symbolic-link loops

  void walk(const std::string& folder) {
    struct stat info {};
    // stat follows symbolic links, so a linked folder is keyed by its target's device and inode,
    // and a folder already seen returns at once.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (!visited.insert({info.st_dev, info.st_ino}).second) return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    // Sorting the names fixes the load order and so the face ids. Ties in query then resolve the
    // same way for the same folder contents.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      struct stat entry_info {};
      if (::stat(path.c_str(), &entry_info) != 0) continue;
      if (S_ISDIR(entry_info.st_mode)) {
        walk(path);
      } else if (S_ISREG(entry_info.st_mode) && has_font_extension(name)) {
        // Only regular files with a font extension are opened. A file with no readable face adds
        // nothing.
        database.load_font_file(path);
      }
    }
  }
};

// The CSS order of preference among the values present, for one property. `distance` ranks a
// candidate value: lower is better.
template <class Value, class Rank>
Value best_value(const std::vector<Value>& present, Rank rank) {
  // Ties go to the first value present. present is never empty here, because query returns before
  // narrowing when there are no candidates.
  return *std::min_element(present.begin(), present.end(),
                           [&](Value a, Value b) { return rank(a) < rank(b); });
}

// Stretch: the desired width, else narrower widths first (nearest first) when the desired one is
// normal or narrower, wider ones first when it is wider.
long stretch_rank(std::uint8_t desired, std::uint8_t candidate) {
  const long d = desired, c = candidate;
  // Example: with 5 (normal) desired, candidate 3 ranks 2 and candidate 7 ranks 102, so any
  // narrower width beats any wider one.
  if (c == d) return 0;
  const bool narrower_first = d <= kStretchNormal;
  const bool narrower = c < d;
  return (narrower == narrower_first ? 0 : 100) + (narrower ? d - c : c - d);
}

// Style: italic falls back to oblique then normal; oblique to italic then normal; normal to
// oblique then italic.
long style_rank(FontStyle desired, FontStyle candidate) {
  static constexpr FontStyle kOrder[3][3] = {
      {FontStyle::Normal, FontStyle::Oblique, FontStyle::Italic},  // Normal
      {FontStyle::Italic, FontStyle::Oblique, FontStyle::Normal},  // Italic
      {FontStyle::Oblique, FontStyle::Italic, FontStyle::Normal},  // Oblique
  };
  const auto& order = kOrder[static_cast<int>(desired)];
  // The rank is the candidate's position in the desired style's row: 0, 1 or 2.
  return std::find(std::begin(order), std::end(order), candidate) - std::begin(order);
}

// Weight: from a desired weight between 400 and 500, the heavier weights up to 500 (nearest
// first), then the lighter ones (nearest first), then those above 500 (nearest first). Below 400
// lighter ones first, above 500 heavier ones first, then the other side.
long weight_rank(std::uint16_t desired, std::uint16_t candidate) {
  const long d = desired, c = candidate;
  constexpr long kNext = 10000;
  // Example: with 400 desired, 500 ranks 100, 300 ranks 10100 and 600 ranks 20600. So 500 beats
  // 300, which beats 600, and weights above 500 order by their value alone.
  if (d >= 400 && d <= 500) {
    if (c >= d && c <= 500) return c - d;
    if (c < d) return kNext + d - c;
    return 2 * kNext + c;
  }
  // Example: with 300 desired, 100 ranks 200 and 400 ranks 10100, so every lighter weight comes
  // before any heavier one.
  if (d < 400) return c <= d ? d - c : kNext + c - d;
  return c >= d ? c - d : kNext + d - c;
}

}  // namespace

std::optional<FaceRecord> read_face_record(Bytes file, std::uint32_t face_index) {
  // A face whose table directory does not read yields no record. A missing name, head or OS/2
  // table only leaves those fields at their defaults.
  const auto tables = TableDirectory::read(file, face_index);
  if (!tables) return std::nullopt;
  FaceRecord record;
  record.face_index = face_index;
  if (const auto name = tables->table(tag("name"))) {
    record.families = family_names(*name);
    auto postscript = read_names(*name, kPostScriptName);
    if (!postscript.empty()) record.postscript_name = std::move(postscript.front().text);
  }
  const auto head = tables->table(tag("head"));
  // macStyle is consulted only when there is no OS/2 table: bit 0 means bold and bit 1 italic. A
  // missing head table reads as 0.
  const std::uint16_t mac_style = head ? read_u16(*head, 44) : 0;
  if (const auto os2 = tables->table(tag("OS/2"))) {
    const std::uint16_t weight = read_u16(*os2, 4);
    // A weight of 0 counts as 400, and values above 1000 are clamped to 1000.
    record.weight = weight == 0 ? 400 : std::min<std::uint16_t>(weight, 1000);
    const std::uint16_t width = read_u16(*os2, 6);
    // Width classes outside 1 to 9 count as normal.
    record.stretch = width >= 1 && width <= 9 ? std::uint8_t(width) : kStretchNormal;
    const std::uint16_t selection = read_u16(*os2, 62);
    // fsSelection bit 0 marks italic and bit 9 oblique. Italic wins when both are set.
    record.style = (selection & 1) != 0          ? FontStyle::Italic
                   : (selection & (1 << 9)) != 0 ? FontStyle::Oblique
                                                 : FontStyle::Normal;
  } else {
    record.weight = (mac_style & 1) != 0 ? 700 : 400;
    record.style = (mac_style & 2) != 0 ? FontStyle::Italic : FontStyle::Normal;
  }
  return record;
}

void FontDatabase::add_faces(Bytes file, const std::variant<std::string, SharedBytes>& source) {
  // Each face of a collection gets its own record, and all of them share the same source. Faces
  // that do not read are skipped without stopping the rest.
  const std::uint32_t count = sfnt_face_count(file);
  for (std::uint32_t index = 0; index < count; ++index) {
    auto record = read_face_record(file, index);
    if (!record) continue;
    record->source = source;
    faces_.push_back(std::move(*record));
  }
}

void FontDatabase::load_font_folders(const std::vector<std::string>& folders) {
  // One walk covers every folder, so a folder reachable from two roots, or listed twice, is loaded
  // once.
  FolderWalk walk{*this, {}};
  for (const std::string& folder : folders) walk.walk(folder);
}

void FontDatabase::load_font_file(const std::string& path) {
  // The mapping lives only for this call. The records keep the path, and the bytes are read again
  // when a face is chosen.
  const MappedFile file(path);
  add_faces(file.bytes(), path);
}

void FontDatabase::add_memory_font(SharedBytes bytes) {
  // A null buffer adds nothing. Otherwise every record from it shares ownership of the buffer.
  if (!bytes) return;
  add_faces(*bytes, bytes);
}

std::optional<FaceId> FontDatabase::query(const FontQuery& query) const {
  std::vector<FaceId> candidates;
  // Candidates are the faces that list the family verbatim; the comparison is case-sensitive.
  for (FaceId id = 0; id < faces_.size(); ++id) {
    const auto& families = faces_[id].families;
    if (std::find(families.begin(), families.end(), query.family) != families.end()) {
      candidates.push_back(id);
    }
  }
  if (candidates.empty()) return std::nullopt;

  // Narrow the candidates property by property: stretch, then style, then weight.
  const auto keep_best = [&](auto value_of, auto rank) {
    using Value = decltype(value_of(faces_[0]));
    // Each pass keeps only the candidates whose value equals the best one present. So stretch is
    // settled before style is looked at, and style before weight.
    std::vector<Value> present;
    for (FaceId id : candidates) present.push_back(value_of(faces_[id]));
    const Value best = best_value(present, rank);
    std::erase_if(candidates, [&](FaceId id) { return value_of(faces_[id]) != best; });
  };
  keep_best([](const FaceRecord& f) { return f.stretch; },
            [&](std::uint8_t c) { return stretch_rank(query.stretch, c); });
  keep_best([](const FaceRecord& f) { return f.style; },
            [&](FontStyle c) { return style_rank(query.style, c); });
  keep_best([](const FaceRecord& f) { return f.weight; },
            [&](std::uint16_t c) { return weight_rank(query.weight, c); });
  // Ties left after weight go to the lowest id, which is the earliest face loaded.
  return candidates.front();
}

std::optional<FaceRef> copy_database_face(const FontDatabase& database, FaceId id) {
  const FaceRecord& record = database.face(id);
  std::vector<std::uint8_t> bytes;
  if (const auto* memory = std::get_if<SharedBytes>(&record.source)) {
    // Memory fonts are copied as well, so the result never shares its buffer with the database.
    bytes = **memory;
  } else {
    // A file is read again now, so it may have changed or vanished since it was loaded. A failed
    // read gives no face.
    auto read = read_whole_file(std::get<std::string>(record.source));
    if (!read) return std::nullopt;
    bytes = std::move(*read);
  }
  return FaceRef{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                 record.face_index};
}

std::vector<std::string> host_font_folders(const EnvironmentLookup& getenv) {
  // Relative paths in these variables are invalid and ignored, as the freedesktop rules say.
  const auto absolute = [](std::string_view path) { return !path.empty() && path[0] == '/'; };
  std::vector<std::string> folders;
  const char* home = getenv("HOME");
  const char* data_home = getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME/fonts when that variable is absolute, otherwise HOME/.local/share/fonts.
  // HOME/.fonts is added after either.
  if (data_home != nullptr && absolute(data_home)) {
    folders.push_back(std::string(data_home) + "/fonts");
  } else if (home != nullptr && absolute(home)) {
    folders.push_back(std::string(home) + "/.local/share/fonts");
  }
  if (home != nullptr && absolute(home)) folders.push_back(std::string(home) + "/.fonts");
  const char* data_dirs = getenv("XDG_DATA_DIRS");
  // When XDG_DATA_DIRS is unset or empty, the list falls back to /usr/local/share:/usr/share.
  std::string_view dirs = data_dirs != nullptr && *data_dirs != '\0'
                              ? std::string_view(data_dirs)
                              : std::string_view("/usr/local/share:/usr/share");
  while (true) {
    const auto colon = dirs.find(':');
    const std::string_view entry = dirs.substr(0, colon);
    // Each absolute entry gets /fonts appended. Empty entries from doubled or trailing colons fail
    // the absolute test and are skipped.
    if (absolute(entry)) folders.push_back(std::string(entry) + "/fonts");
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return folders;
}

}  // namespace tarnwick::text
