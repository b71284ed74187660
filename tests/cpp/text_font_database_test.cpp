// The font database: face records from the name and OS/2 tables, the CSS matching of a query,
// folder scanning, copying a face's bytes and the host's folder list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "text/font_database.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;
using fixture::FaceStyle;

// The embedded DejaVu Sans bytes. Every face built below starts from this font and swaps only its
// name and OS/2 tables, so faces differ only where a test sets them.
const ByteVector& dejavu = fixture::embedded(EmbeddedFont::DejaVuSans);

TEST(FaceRecord, NamesAndStyleFromTheTables) {
  using fixture::NameEntry;
  // Six name records across platforms and languages. Two carry name id 16 (0x409 and 0x407), and
  // id 1 records exist in the same languages. The expected list shows that id 16 records replace
  // the id 1 ones entirely rather than merging with them.
  const ByteVector names = fixture::name_table({
      {3, 1, 0x40C, 1, u"Famille"},
      {1, 0, 0, 1, u"Mac Family"},
      {3, 1, 0x409, 1, u"Family Bold"},
      {3, 1, 0x407, 16, u"Familie"},
      {3, 1, 0x409, 16, u"Family"},
      {3, 1, 0x409, 6, u"Family-Bold"},
  });
  // The name edit is applied after styled. It replaces the two-record name table that styled
  // wrote, while keeping its OS/2 weight 700, width 3 and oblique bit.
  const ByteVector font = fixture::with_tables(
      fixture::styled(dejavu, u"x", u"x", {.weight = 700, .width = 3, .oblique = true}),
      {{tag("name"), names}});
  const auto record = read_face_record(font, 0);
  ASSERT_TRUE(record.has_value());
  // Typographic family names win over the plain ones; English (United States) first.
  EXPECT_EQ(record->families, (std::vector<std::string>{"Family", "Familie"}));
  EXPECT_EQ(record->postscript_name, "Family-Bold");
  EXPECT_EQ(record->weight, 700);
  EXPECT_EQ(record->stretch, 3);
  EXPECT_EQ(record->style, FontStyle::Oblique);

  // With no id 16 records, the id 1 ones are used. The 0x409 record comes first, then the others
  // in table order, so the Macintosh name precedes the French one. There is no id 6 record, so the
  // PostScript name reads as empty.
  const ByteVector plain = fixture::with_tables(
      font, {{tag("name"), fixture::name_table({{1, 0, 0, 1, u"Mac Family"},
                                                {3, 1, 0x40C, 1, u"Famille"},
                                                {3, 1, 0x409, 1, u"Family"}})}});
  EXPECT_EQ(read_face_record(plain, 0)->families,
            (std::vector<std::string>{"Family", "Mac Family", "Famille"}));
  EXPECT_EQ(read_face_record(plain, 0)->postscript_name, "");
}

TEST(FaceRecord, WithoutOs2TheHeadStyleBitsDecide) {
  // Removing OS/2 with a nullopt edit leaves head's macStyle, at byte 44, as the only source of
  // style.
  ByteVector head = fixture::tables_of(dejavu)[tag("head")];
  fixture::set16(head, 44, 3);  // bold and italic
  const ByteVector font =
      fixture::with_tables(dejavu, {{tag("OS/2"), std::nullopt}, {tag("head"), head}});
  const auto record = read_face_record(font, 0);
  ASSERT_TRUE(record.has_value());
  // The macStyle bold bit maps to weight 700. Width has no source here, so stretch falls to
  // kStretchNormal, and the families come from DejaVu's own name table.
  EXPECT_EQ(record->weight, 700);
  EXPECT_EQ(record->style, FontStyle::Italic);
  EXPECT_EQ(record->stretch, kStretchNormal);
  EXPECT_EQ(record->families, (std::vector<std::string>{"DejaVu Sans"}));
}

// The database of one family "F" with the given faces, named "F0", "F1", ... in loading order.
FontDatabase family_of(const std::vector<FaceStyle>& styles) {
  FontDatabase database;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    std::u16string name = u"F";
    // Single digits suffice: every case below loads at most three faces, so names run from F0 to
    // F2.
    name += char16_t(u'0' + i);
    // Each face gets a buffer of its own and the shared family "F", so every query for "F" chooses
    // among all faces of the case.
    database.add_memory_font(fixture::shared(fixture::styled(dejavu, u"F", name, styles[i])));
  }
  return database;
}

TEST(FontDatabase, QueryFollowsTheCssMatchingOrder) {
  struct Case {
    const char* what;
    std::vector<FaceStyle> faces;
    FontQuery query;
    std::string expected;
  };
  const FontStyle normal = FontStyle::Normal, italic = FontStyle::Italic,
                  oblique = FontStyle::Oblique;
  // A query gives family, weight, width and style. Weight 400 with faces 300, 500 and 600 takes
  // 500 before anything lighter. Weight 400 with 600, 300 and 200 has nothing in 400 to 500, so
  // the lighter 300 beats the heavier 600. Weight 700 with 600, 900 and 800 takes the nearest
  // heavier face, 800 (F2). Width 5 with 7, 4 and 3 takes 4, the narrower side first. Width 6 with
  // 5 and 8 takes 8.
  const Case cases[] = {
      {"exact weight", {{.weight = 300}, {.weight = 400}}, {"F", 400, 5, normal}, "F1"},
      {"400 tries 500 first",
       {{.weight = 300}, {.weight = 500}, {.weight = 600}},
       {"F", 400, 5, normal},
       "F1"},
      {"400 then lighter",
       {{.weight = 600}, {.weight = 300}, {.weight = 200}},
       {"F", 400, 5, normal},
       "F1"},
      {"500 tries 400 first", {{.weight = 600}, {.weight = 400}}, {"F", 500, 5, normal}, "F1"},
      {"bold tries heavier first",
       {{.weight = 600}, {.weight = 900}, {.weight = 800}},
       {"F", 700, 5, normal},
       "F2"},
      {"bold then lighter", {{.weight = 400}, {.weight = 600}}, {"F", 700, 5, normal}, "F1"},
      {"light tries lighter first",
       {{.weight = 400}, {.weight = 100}},
       {"F", 300, 5, normal},
       "F1"},
      {"italic then oblique", {{}, {.oblique = true}}, {"F", 400, 5, italic}, "F1"},
      {"italic then normal", {{.weight = 700}, {}}, {"F", 400, 5, italic}, "F1"},
      {"normal then oblique", {{.italic = true}, {.oblique = true}}, {"F", 400, 5, normal}, "F1"},
      {"oblique then italic", {{}, {.italic = true}}, {"F", 400, 5, oblique}, "F1"},
      {"stretch before style", {{.width = 3, .italic = true}, {}}, {"F", 400, 5, italic}, "F1"},
      {"style before weight",
       {{.weight = 400, .italic = true}, {.weight = 700}},
       {"F", 700, 5, normal},
       "F1"},
      {"normal width tries narrower first",
       {{.width = 7}, {.width = 4}, {.width = 3}},
       {"F", 400, 5, normal},
       "F1"},
      {"expanded tries wider first", {{.width = 5}, {.width = 8}}, {"F", 400, 6, normal}, "F1"},
      {"equally good: the first loaded", {{}, {}}, {"F", 400, 5, normal}, "F0"},
  };
  // A fresh database per case keeps loading order, and so the face names, starting at F0.
  for (const Case& c : cases) {
    const FontDatabase database = family_of(c.faces);
    // Style falls back from italic to oblique to normal, from oblique to italic, and from normal
    // to oblique. Width is settled before style: an italic width-3 face loses to a normal width-5
    // face for an italic width-5 query. Between equal faces the first loaded wins.
    const auto id = database.query(c.query);
    ASSERT_TRUE(id.has_value()) << c.what;
    EXPECT_EQ(database.face(*id).postscript_name, c.expected) << c.what;
  }
}

TEST(FontDatabase, FamilyNamesMatchExactlyAndCaseSensitively) {
  FontDatabase database;
  database.add_memory_font(fixture::shared(dejavu));
  EXPECT_TRUE(database.query({"DejaVu Sans"}).has_value());
  // Matching is exact on the whole string: a lowercase spelling, a prefix, a trailing space and
  // the empty name all find nothing.
  for (const char* name : {"dejavu sans", "DejaVu", "DejaVu Sans ", ""}) {
    EXPECT_FALSE(database.query({name}).has_value()) << name;
  }
}

class FontFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place. The buffer must therefore be writable, and
    // afterwards it holds the created directory's path.
    char pattern[] = "/tmp/tarnwick-fonts-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // remove_all deletes the symlink made by the walk test without following it.
  void TearDown() override { std::filesystem::remove_all(root_); }

  void write(const std::string& relative, const ByteVector& bytes) {
    const auto path = std::filesystem::path(root_) / relative;
    // Parent folders are created first, so a nested path such as fonts/a/nested.otf can be written
    // in one call.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::string root_;
};

TEST_F(FontFolders, EveryFaceOfEveryFontFileRecursivelyInNameOrder) {
  write("fonts/b.ttf", fixture::styled(dejavu, u"Walk B", u"B"));
  write("fonts/a/nested.otf", fixture::styled(dejavu, u"Walk A", u"A"));
  write("fonts/both.TTC", fixture::collection({fixture::styled(dejavu, u"Walk C", u"C0"),
                                               fixture::styled(dejavu, u"Walk C", u"C1")}));
  // 500 copies of one byte cannot parse as a font. The expected list shows such a file adds no
  // face and does not stop the walk.
  write("fonts/broken.ttf", ByteVector(500, 0x41));
  // Valid font bytes under a .txt name are skipped, so files are chosen by extension. The .TTC
  // above shows the extension match ignores case.
  write("fonts/notes.txt", fixture::styled(dejavu, u"Not A Font File", u"N"));
  write("other/fonts/z.ttf", fixture::styled(dejavu, u"Walk Z", u"Z"));
  // A link inside fonts/a pointing back to fonts makes a cycle. The walk must still end and must
  // load no face twice.
  std::filesystem::create_directory_symlink(root_ + "/fonts", root_ + "/fonts/a/loop");

  FontDatabase database;
  // The missing folder is skipped, and fonts, listed twice, is loaded only once.
  database.load_font_folders(
      {root_ + "/missing", root_ + "/fonts", root_ + "/other/fonts", root_ + "/fonts"});
  std::vector<std::string> seen;
  for (FaceId id = 0; id < database.size(); ++id) {
    const FaceRecord& face = database.face(id);
    seen.push_back(face.postscript_name + "@" + std::to_string(face.face_index));
  }
  // Name order puts the folder a before b.ttf, and b.ttf before both.TTC because '.' sorts before
  // 'o'. The collection's faces keep their indices 0 and 1, and Z from the second folder comes
  // last.
  EXPECT_EQ(seen, (std::vector<std::string>{"A@0", "B@0", "C0@0", "C1@1", "Z@0"}));
  // Faces loaded from files keep the file path as their source. Id 2 is the collection's first
  // face.
  EXPECT_EQ(std::get<std::string>(database.face(2).source), root_ + "/fonts/both.TTC");
}

TEST_F(FontFolders, CopiesAreNewBuffersReadFromTheFile) {
  const ByteVector both = fixture::collection(
      {fixture::styled(dejavu, u"Copy A", u"A"), fixture::styled(dejavu, u"Copy B", u"B")});
  write("fonts/both.ttc", both);
  FontDatabase database;
  // The folder's two faces take ids 0 and 1, so the memory font added next gets id 2.
  database.load_font_folders({root_ + "/fonts"});
  database.add_memory_font(fixture::shared(dejavu));
  const auto b = database.query({"Copy B"});
  ASSERT_TRUE(b.has_value());

  const auto first = copy_database_face(database, *b);
  const auto second = copy_database_face(database, *b);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->face_index, 1u);
  // A copy of a face inside a collection holds the whole collection file, and face_index selects
  // the face within it.
  EXPECT_EQ(*first->bytes, both) << "the whole collection";
  // Two copies of the same face are distinct buffers with equal contents.
  EXPECT_NE(first->bytes, second->bytes);
  EXPECT_EQ(*first->bytes, *second->bytes);

  const auto memory = copy_database_face(database, *database.query({"DejaVu Sans"}));
  ASSERT_TRUE(memory.has_value());
  EXPECT_EQ(*memory->bytes, dejavu);
  // A memory face's copy is also a new buffer, not the database's own shared bytes.
  EXPECT_NE(memory->bytes, std::get<SharedBytes>(database.face(2).source));

  std::filesystem::remove(root_ + "/fonts/both.ttc");
  // File faces are read again on each copy, so once the file is gone the copy fails.
  EXPECT_FALSE(copy_database_face(database, *b).has_value());
}

TEST(HostFontFolders, FollowTheFreedesktopVariables) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    Environment environment;
    std::vector<std::string> folders;
  };
  // With no variables, only the two system folders remain. HOME adds .local/share/fonts and .fonts
  // ahead of them. XDG_DATA_HOME replaces HOME's .local/share, and XDG_DATA_DIRS replaces the
  // system pair, with "/fonts" appended to each entry. An empty XDG_DATA_DIRS counts as unset. A
  // relative XDG_DATA_HOME is ignored, and relative or empty XDG_DATA_DIRS entries are dropped;
  // because "/y" survives, the system pair is not added.
  const Case cases[] = {
      {{}, {"/usr/local/share/fonts", "/usr/share/fonts"}},
      {{{"HOME", "/h"}},
       {"/h/.local/share/fonts", "/h/.fonts", "/usr/local/share/fonts", "/usr/share/fonts"}},
      {{{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_DATA_DIRS", "/x:/y"}},
       {"/d/fonts", "/h/.fonts", "/x/fonts", "/y/fonts"}},
      {{{"XDG_DATA_DIRS", ""}}, {"/usr/local/share/fonts", "/usr/share/fonts"}},
      {{{"HOME", "/h"}, {"XDG_DATA_HOME", "relative"}, {"XDG_DATA_DIRS", "rel:/y::"}},
       {"/h/.local/share/fonts", "/h/.fonts", "/y/fonts"}},
  };
  for (const Case& c : cases) {
    // The lookup answers like getenv, returning nullptr for an unset name. The returned c_str
    // stays valid because the map outlives the call.
    const auto folders = host_font_folders([&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(folders, c.folders);
  }
}

}  // namespace
}  // namespace tarnwick::text
