// Body-face resolution, the font settings, the selector, the math font set, the fallback chain,
// and all of them used from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "text/character_map.h"
#include "text/face_metrics.h"
#include "text/face_resolution.h"
#include "text/font_sources.h"
#include "text/shaping.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;

// Bytes of the embedded DejaVu Sans face. The tests below re-style copies of it under other names,
// so every database face has the same glyphs and differs only in the names it reports.
const ByteVector& dejavu = fixture::embedded(EmbeddedFont::DejaVuSans);

// Restores the process-wide settings a test changes.
class Settings : public ::testing::Test {
 protected:
  // Puts the process-wide sans-serif list and math fontset back after each test that uses this
  // fixture. An empty list restores default_sans_serif(), so later tests start from the defaults
  // whatever order they run in.
  void TearDown() override {
    set_sans_serif({});
    set_mathtext_fontset(MathFontset::Sans);
  }
};

TEST(ResolveFamilyFace, FirstListedFamilyTheDatabaseHasElseLiberationSans) {
  FontDatabase database;
  // Two faces of family "Fam", regular and weight 700. A bold request can then be told apart by
  // the PostScript name it returns: "Fam-R" or "Fam-B".
  database.add_memory_font(fixture::shared(fixture::styled(dejavu, u"Fam", u"Fam-R")));
  database.add_memory_font(
      fixture::shared(fixture::styled(dejavu, u"Fam", u"Fam-B", {.weight = 700})));
  // A name table with name ID 16 (typographic family) under two language IDs, "Typo" first, and
  // name ID 6 (PostScript name) "Typo-R". This lets a lookup by the second family name be checked
  // against the name that gets reported.
  database.add_memory_font(fixture::shared(fixture::with_tables(
      dejavu, {{tag("name"), fixture::name_table({{3, 1, 0x409, 16, u"Typo"},
                                                  {3, 1, 0x407, 16, u"Typografie"},
                                                  {3, 1, 0x409, 6, u"Typo-R"}})}})));
  struct Case {
    std::vector<std::string> families;
    bool bold, italic;
    std::string family, postscript;
  };
  // The rows cover the main rules. The first family in the list that the database holds wins, and
  // "Missing" is skipped. Bold picks the weight-700 face, and an italic request with no italic
  // face takes the upright one. "fam" does not match "Fam". An empty or unmatched list falls back
  // to embedded Liberation Sans in the requested style.
  const Case cases[] = {
      {{"Missing", "Fam"}, false, false, "Fam", "Fam-R"},
      {{"Fam"}, true, false, "Fam", "Fam-B"},
      {{"Fam"}, false, true, "Fam", "Fam-R"},            // no italic face: the nearest
      {{"Typografie"}, false, false, "Typo", "Typo-R"},  // reported under its first name
      {{"fam"}, false, false, "Liberation Sans", "LiberationSans-Regular"},
      {{}, true, false, "Liberation Sans", "LiberationSans-Bold"},
      {{"Nope"}, false, true, "Liberation Sans", "LiberationSans-Italic"},
      {{"Nope"}, true, true, "Liberation Sans", "LiberationSans-BoldItalic"},
  };
  for (const Case& c : cases) {
    const ResolvedFace face = resolve_family_face(database, c.families, c.bold, c.italic);
    // Streams the expected PostScript name so a failing row can be identified.
    EXPECT_EQ(face.family_name, c.family) << c.postscript;
    EXPECT_EQ(face.postscript_name, c.postscript);
    ASSERT_TRUE(face.face.bytes);
    // For fallback rows the bytes must equal the embedded Liberation Sans file chosen by
    // liberation_sans(bold, italic), not just carry the same name.
    if (c.family == "Liberation Sans") {
      EXPECT_EQ(*face.face.bytes, fixture::embedded(liberation_sans(c.bold, c.italic)));
    }
  }
  // Every resolution makes a new buffer.
  const auto a = resolve_family_face(database, std::vector<std::string>{"Fam"}, false, false);
  // Two identical lookups give distinct pointers with equal contents, so resolve_family_face never
  // hands back a buffer it shared earlier.
  const auto b = resolve_family_face(database, std::vector<std::string>{"Fam"}, false, false);
  EXPECT_NE(a.face.bytes, b.face.bytes);
  EXPECT_EQ(*a.face.bytes, *b.face.bytes);
}

TEST_F(Settings, SansSerifPreferenceAndTheFaceCache) {
  EXPECT_EQ(get_sans_serif(), (std::vector<std::string>{"Arial", "Helvetica", "Liberation Sans"}));
  // The list is stored as given: the empty entry and the duplicate "Nope" are neither dropped nor
  // merged.
  set_sans_serif({"Nope", "", "Nope"});
  EXPECT_EQ(get_sans_serif(), (std::vector<std::string>{"Nope", "", "Nope"}));

  // No name in the list is in the system database, so the regular Liberation Sans fallback is
  // returned.
  const ResolvedFace first = resolve_body_face(false, false);
  EXPECT_EQ(first.postscript_name, "LiberationSans-Regular");
  EXPECT_EQ(resolve_body_face(false, false).face.bytes, first.face.bytes) << "cached";

  // The same list again still drops the cache: a new buffer with the same bytes.
  set_sans_serif({"Nope", "", "Nope"});
  // The cache was cleared by the repeated set_sans_serif call, so this is a fresh resolution with
  // a new buffer pointer.
  const ResolvedFace second = resolve_body_face(false, false);
  EXPECT_NE(second.face.bytes, first.face.bytes);
  EXPECT_EQ(*second.face.bytes, *first.face.bytes);

  // resolve_body_faces returns the same buffer pointers as the four single lookups, so both draw
  // on one cache. The order is regular, bold, italic, bold-italic.
  const auto four = resolve_body_faces();
  EXPECT_EQ(four[0].bytes, second.face.bytes);
  EXPECT_EQ(four[1].bytes, resolve_body_face(true, false).face.bytes);
  EXPECT_EQ(four[2].bytes, resolve_body_face(false, true).face.bytes);
  EXPECT_EQ(four[3].bytes, resolve_body_face(true, true).face.bytes);
  EXPECT_EQ(*four[3].bytes, fixture::embedded(EmbeddedFont::LiberationSansBoldItalic));

  set_sans_serif({});
  EXPECT_EQ(get_sans_serif(), default_sans_serif());
}

// Selectors are matched by substring. "bold" and "italic" or "oblique" anywhere pick the style, in
// either order ("oblique bold" gives bold-italic). Matching is case sensitive, so "Bold" gives
// regular. Only a bare "math" gives the math face, while "math-bold" gives the bold body face.
TEST_F(Settings, SelectorPicksTheFace) {
  const auto faces = resolve_body_faces();  // regular, bold, italic, bold-italic
  struct Case {
    const char* selector;
    int face;  // index into `faces`, or -1 for the math face
  };
  const Case cases[] = {
      {"math", -1},
      {"body", 0},
      {"", 0},
      {"Bold", 0},
      {"bold", 1},
      {"body-bold", 1},
      {"math-bold", 1},
      {"body-italic", 2},
      {"x-oblique", 2},
      {"body-bolditalic", 3},
      {"oblique bold", 3},
  };
  // Both fontsets are run: the math face follows set_mathtext_fontset, but the body faces and the
  // selector rules stay the same.
  for (MathFontset set : {MathFontset::Sans, MathFontset::Stix}) {
    set_mathtext_fontset(set);
    const FaceRef math = set == MathFontset::Sans ? fira_math_face() : stix_two_math_face();
    EXPECT_EQ(current_math_face(), math);
    for (const Case& c : cases) {
      const FaceRef expected = c.face < 0 ? math : faces[std::size_t(c.face)];
      EXPECT_EQ(face_for_selector(c.selector), expected) << c.selector;
    }
  }
}

TEST_F(Settings, MathFontsFollowTheFontset) {
  const auto body = resolve_body_faces();
  const MathFonts sans = build_math_fonts(fira_math_face(), body, "math-bold");
  // MathFonts.body is indexed 2×bold + italic, while resolve_body_faces uses bold + 2×italic. For
  // example, bold upright is slot 2 here but index 1 in `body`. The pointers refer to the caller's
  // array, so `body` must outlive `sans`.
  EXPECT_EQ(sans.body[0], &body[0]);
  EXPECT_EQ(sans.body[1], &body[2]);  // slot 2 × bold + italic
  EXPECT_EQ(sans.body[2], &body[1]);
  EXPECT_EQ(sans.body[3], &body[3]);
  // Under the Sans fontset, STIX Two is the further math face. The fallbacks share storage with
  // the process-wide chain rather than copying it.
  EXPECT_EQ(sans.further_math, &stix_two_math_face());
  EXPECT_EQ(*sans.symbol->bytes, fixture::embedded(EmbeddedFont::DejaVuSans));
  EXPECT_EQ(sans.fallbacks.data(), text_fallback_chain().data());
  // The flags come from the selector "math-bold": bold set, italic not. stix is false because the
  // fontset is still Sans.
  EXPECT_TRUE(sans.bold);
  EXPECT_FALSE(sans.italic);
  EXPECT_FALSE(sans.stix);

  // After switching to Stix there is no further math face, and the plain "math" selector leaves
  // both style flags off.
  set_mathtext_fontset(MathFontset::Stix);
  const MathFonts stix = build_math_fonts(stix_two_math_face(), body, "math");
  EXPECT_EQ(stix.further_math, nullptr);
  EXPECT_TRUE(stix.stix);
  EXPECT_FALSE(stix.bold || stix.italic);
  EXPECT_EQ(stix.math, &stix_two_math_face());
}

// An empty database leaves only the math face in the chain.
TEST(FallbackChain, MathFaceThenTheFallbackFamiliesTheDatabaseHas) {
  const FaceRef math = fira_math_face();
  EXPECT_EQ(build_text_fallback_chain(math, FontDatabase{}), (std::vector<FaceRef>{math}));

  FontDatabase database;
  database.add_memory_font(
      fixture::shared(fixture::styled(dejavu, u"Noto Sans", u"NotoSans-Regular")));
  database.add_memory_font(fixture::shared(fixture::styled(dejavu, u"Symbola", u"Symbola")));
  // Unrenamed, this face keeps its own family "DejaVu Sans". "Unlisted" is in no fallback family
  // list, which is why the chain holds four faces and not five.
  database.add_memory_font(fixture::shared(dejavu));
  database.add_memory_font(fixture::shared(fixture::styled(dejavu, u"Unlisted", u"Unlisted")));
  const auto chain = build_text_fallback_chain(math, database);
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[0], math);
  // In the order of the family list, each a copy of its own.
  const std::string expected[] = {"DejaVu Sans", "Symbola", "Noto Sans"};
  // Each fallback entry is parsed from its own bytes at face index 0. The first family name gives
  // the list order, which differs from the order the faces were added.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto record = read_face_record(*chain[i + 1].bytes, 0);
    EXPECT_EQ(record->families.front(), expected[i]);
  }
  // Database face 2 is the plain DejaVu Sans added above. The chain entry for it points to a
  // different buffer.
  EXPECT_NE(chain[1].bytes, std::get<SharedBytes>(database.face(2).source));
}

// Which math face comes first depends on the fontset in effect when the chain was first built.
TEST(FallbackChain, StartsWithAProcessWideMathFace) {
  const auto chain = text_fallback_chain();
  ASSERT_FALSE(chain.empty());
  EXPECT_TRUE(chain[0] == fira_math_face() || chain[0] == stix_two_math_face());
  EXPECT_EQ(text_fallback_chain().data(), chain.data()) << "built once";
}

TEST_F(Settings, ManyThreadsResolveShapeAndMeasureAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  // The reference width and ascent are computed once on this thread, before any concurrency. Each
  // thread must then reproduce them exactly.
  const float expected_width = [] {
    float sum = 0;
    for (const auto& g : shape_run(face_for_selector("body"), "Threads 123", 10).glyphs) {
      sum += g.advance;
    }
    return sum;
  }();
  const float expected_ascent = face_vmetrics(face_for_selector("body"), 10).ascent;
  // Threads only count mismatches here; the single check after all joins does the reporting.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // One thread keeps dropping the cache with the same (default) list, so that the others
        // resolve again and again while it does.
        if (t == 0 && round % 4 == 0) set_sans_serif({});
        // Odd rounds ask for regular, even rounds for bold, so both cache entries are used while
        // thread 0 keeps clearing the cache.
        const FaceRef body = face_for_selector(round % 2 ? "body" : "bold");
        const auto faces = resolve_body_faces();
        const ResolvedFace regular = resolve_body_face(false, false);
        if (regular.face.bytes == nullptr || faces[0].bytes == nullptr) ++mismatches;
        float width = 0;
        for (const auto& g : shape_run(regular.face, "Threads 123", 10).glyphs) width += g.advance;
        // Exact float equality is required: the same bytes at the same size must shape identically
        // no matter which thread resolved the face.
        if (width != expected_width) ++mismatches;
        if (face_vmetrics(regular.face, 10).ascent != expected_ascent) ++mismatches;
        const auto runs = shape_with_fallback(body, text_fallback_chain(), "a\u211d b", 12);
        if (runs.empty()) ++mismatches;
        // The current math face must cover "x", so missing_chars returns nothing whichever fontset
        // is active.
        if (!missing_chars(current_math_face(), "x").empty()) ++mismatches;
      }
    });
  }
  // All threads must finish before the counter is read.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace tarnwick::text
