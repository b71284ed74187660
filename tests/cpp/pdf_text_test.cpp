// How shown glyphs read back as text: a cluster's glyphs share its text, every code stands for
// one text (a glyph shown for several texts gets further codes, which the CID font maps back to
// it), ToUnicode entries stay within what readers take, and texts no code carries are given to
// the reader in ActualText spans. Documents are written uncompressed and read back as text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pdf/cff_cid.h"
#include "pdf/document.h"
#include "pdf/document_font.h"
#include "pdf/font_subset.h"
#include "pdf/text_show.h"
#include "pdf/to_unicode.h"
#include "text/embedded_fonts.h"
#include "text/shaping.h"

namespace tarnwick::pdf {
namespace {

SharedBytes embedded(text::EmbeddedFont font) {
  const auto bytes = text::embedded_font_bytes(font);
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

std::uint32_t glyph_count(const SharedBytes& bytes) {
  return FontProgram::open(bytes, 0)->glyph_count();
}

// ---- pieces of a cluster and the length of an entry ------------------------------------------

TEST(PdfClusterText, GlyphsShareTheirClustersText) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;  // one per glyph
  };
  const Case cases[] = {
      {"one glyph takes the whole text", "ffi", {"ffi"}},
      {"each mark takes one character and the base the rest",
       "e\u0301\u0301\u0301",
       {"e\u0301", "\u0301", "\u0301"}},
      {"as many characters as glyphs", "\u0915\u093F", {"\u0915", "\u093F"}},
      {"fewer characters than glyphs: the first glyphs take none", "\u00E9", {"", "", "\u00E9"}},
      {"no text", "", {"", ""}},
      {"characters beyond the BMP stay whole", "\U0001D400\u0301", {"\U0001D400", "\u0301"}},
      {"an ill-formed byte is a character of its own", "a\xFF\xFF", {"a", "\xFF", "\xFF"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> pieces(c.pieces.size());
    split_cluster_text(c.text, pieces);
    EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces) << c.name;
  }
}

TEST(PdfToUnicode, AnEntryHoldsAtMostEightUtf16Units) {
  ASSERT_EQ(kMaxUnicodeEntryUnits, 8u);
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"a", true},
      {"abcdefgh", true},
      {"abcdefghi", false},
      {"\u4F60\u597D\u4F60\u597D\u4F60\u597D\u4F60\u597D", true},  // eight three-byte characters
      {"\U0001D400\U0001D401\U0001D402\U0001D403", true},          // four surrogate pairs
      {"\U0001D400\U0001D401\U0001D402\U0001D403a", false},
      {"e\u0301\u0301\u0301\u0301\u0301\u0301\u0301", true},  // a base and seven marks
      {"e\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301", false},
      {std::string(8, '\xFF'), true},  // each ill-formed byte is one U+FFFD
      {std::string(9, '\xFF'), false},
  };
  for (const auto& [text, fits] : cases) EXPECT_EQ(fits_unicode_entry(text), fits) << text.size();
}

// ---- codes -------------------------------------------------------------------------------------

TEST(PdfDocumentFont, EachCodeStandsForTheTextItWasFirstShownFor) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  const std::uint32_t added = glyph_count(dejavu);  // the first further code
  DocumentFont font(*FontProgram::open(dejavu, 0), ObjectId{1});
  struct Step {
    std::uint16_t glyph;
    std::string text;
    std::uint32_t code;
    bool carried;
  };
  const Step steps[] = {
      {36, "A", 36, true},          // first shown: the glyph's own code
      {36, "A", 36, true},          // the same text again
      {36, "\u0391", added, true},  // another text: a further code
      {0, "\u0928", 0, true},       // the missing glyph claims its first text only
      {0, "\u4F60", added + 1, true},
      {0, "\u597D", added + 2, true},
      {36, "\u0391", added, true},  // a further code is kept for its text
      {0, "\u0928", 0, true},
      {40, "abcdefghi", 40, false},        // too long for an entry: the code stands for none
      {40, "", 40, true},                  // and serves the empty text
      {0, "abcdefghi", added + 3, false},  // a code for no text, made for the glyph
      {0, "", added + 3, true},
      {41, "\U0001D400\U0001D401\U0001D402\U0001D403", 41, true},
  };
  for (const Step& step : steps) {
    const GlyphCode code = font.code_for(step.glyph, step.text);
    EXPECT_EQ(code.code, step.code) << step.glyph << " " << step.text;
    EXPECT_EQ(code.carries_text, step.carried) << step.glyph << " " << step.text;
  }
}

TEST(PdfDocumentFont, WhenTheCodesRunOutTheTextIsNotCarried) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  const std::uint32_t first = glyph_count(dejavu);
  DocumentFont font(*FontProgram::open(dejavu, 0), ObjectId{1});
  font.code_for(0, "first");
  for (std::uint32_t code = first; code < 0xFFFF; ++code) {
    ASSERT_EQ(font.code_for(0, std::to_string(code)).code, code);
  }
  const GlyphCode none = font.code_for(0, "one more");
  EXPECT_FALSE(none.carries_text);
  EXPECT_EQ(none.code, 0);
}

// ---- the document ------------------------------------------------------------------------------

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The data of stream object `number`.
std::string stream_data(const std::string& pdf, const std::string& number) {
  const std::size_t object = pdf.find("\n" + number + " 0 obj\n");
  EXPECT_NE(object, std::string::npos) << number;
  const std::size_t data = pdf.find(">>\nstream\n", object) + 10;
  return pdf.substr(data, pdf.find("\nendstream\nendobj", data) - data);
}

// The number of the object an entry refers to ("/Name n 0 R"), or "" when it names no object.
std::string referenced(const std::string& pdf, const std::string& entry) {
  const std::size_t at = pdf.find(entry + " ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + entry.size() + 1;
  const std::size_t end = pdf.find(' ', start);
  const std::string number = pdf.substr(start, end - start);
  if (pdf.compare(end, 4, " 0 R") != 0) return "";
  return number;
}

std::string page_content(const std::string& pdf) {
  return stream_data(pdf, referenced(pdf, "/Contents"));
}

// The ToUnicode map's entries: code -> destination hex.
std::map<std::string, std::string> unicode_entries(const std::string& pdf) {
  const std::string cmap = stream_data(pdf, referenced(pdf, "/ToUnicode"));
  std::map<std::string, std::string> entries;
  for (std::size_t at = cmap.find("\n<"); at != std::string::npos; at = cmap.find("\n<", at + 1)) {
    const std::size_t close = cmap.find('>', at);
    const std::string code = cmap.substr(at + 2, close - at - 2);
    if (code == "0000" && cmap.compare(close, 9, "> <FFFF>\n") == 0) continue;  // code space
    const std::size_t open = cmap.find('<', close);
    entries[code] = cmap.substr(open + 1, cmap.find('>', open) - open - 1);
  }
  return entries;
}

// A run of glyphs drawn for ranges of one text.
struct TestRun {
  std::vector<GlyphRecord> glyphs;
  std::string text;
};

// Glyphs (id, first byte, end byte of the text they stand for) advancing by their widths, so
// that the TJ arrays hold no pen adjustments.
TestRun run_of(const SharedBytes& font, std::string text,
               std::initializer_list<std::tuple<std::uint32_t, int, int>> glyphs) {
  const auto program = FontProgram::open(font, 0);
  TestRun run{{}, std::move(text)};
  for (const auto& [id, start, end] : glyphs) {
    run.glyphs.push_back({id, static_cast<std::size_t>(start), static_cast<std::size_t>(end),
                          program->width_1000(id) / 1000, 0, 0, 0});
  }
  return run;
}

// A page with each run on a line of its own, in one font; tagged content around it on request.
std::string document_of(const SharedBytes& font_bytes, const std::vector<TestRun>& runs,
                        bool tagged = false) {
  PdfDocument document(DocumentSettings{false});
  document.start_page(300, 300);
  if (tagged) document.start_tagged_content("P");
  document.set_fill(Fill{{0, 0, 0}, 1, FillRule::NonZero});
  const auto font = document.create_font(font_bytes, 0);
  EXPECT_TRUE(font);
  float y = 20;
  for (const TestRun& run : runs) {
    document.draw_glyphs(10, y, *font, 12, run.glyphs, run.text);
    y += 20;
  }
  if (tagged) document.end_tagged_content();
  document.finish_page();
  const auto bytes = document.finish();
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? as_text(*bytes) : "";
}

std::string hex4(std::uint32_t code) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", code);
  return text;
}

TEST(PdfDocumentText, OrdinaryTextKeepsTheIdentityMapAndNoSpans) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  const ShapedRun office = text::shape_run({dejavu, 0}, "office office", 12);
  PdfDocument document(DocumentSettings{false});
  document.start_page(200, 50);
  document.set_fill(Fill{{0, 0, 0}, 1, FillRule::NonZero});
  const auto font = document.create_font(dejavu, 0);
  std::vector<GlyphRecord> records;
  for (std::size_t i = 0; i < office.glyphs.size(); ++i) {
    const std::size_t end =
        i + 1 < office.glyphs.size() ? office.glyphs[i + 1].cluster : office.text.size();
    records.push_back({office.glyphs[i].glyph_id, office.glyphs[i].cluster, end,
                       office.glyphs[i].advance / 12, 0, 0, 0});
  }
  document.draw_glyphs(10, 30, *font, 12, records, office.text);
  document.finish_page();
  const std::string pdf = as_text(*document.finish());
  EXPECT_NE(pdf.find("/CIDToGIDMap /Identity"), std::string::npos);
  EXPECT_EQ(page_content(pdf).find("BDC"), std::string::npos);
  const auto entries = unicode_entries(pdf);
  EXPECT_EQ(entries.size(), 5u);  // o, ffi, c, e, space
  for (const auto& [code, text] : entries) EXPECT_LT(std::stoul(code, nullptr, 16), 0x1000u);
}

TEST(PdfDocumentText, TheMissingGlyphGetsACodePerText) {
  const SharedBytes liberation = embedded(text::EmbeddedFont::LiberationSansRegular);
  const std::uint32_t added = glyph_count(liberation);
  const std::string pdf =
      document_of(liberation, {
                                  run_of(liberation, "\u0928", {{0, 0, 3}}),
                                  run_of(liberation, "\u4F60\u597D", {{0, 0, 3}, {0, 3, 6}}),
                                  run_of(liberation, "\u0928", {{0, 0, 3}}),
                              });
  const std::string content = page_content(pdf);
  EXPECT_NE(content.find("[<0000>] TJ\n"), std::string::npos);
  const std::string added_codes = hex4(added) + hex4(added + 1);
  EXPECT_NE(content.find(added_codes + ">] TJ\n"), std::string::npos) << content;
  EXPECT_EQ(content.find("BDC"), std::string::npos);
  const std::map<std::string, std::string> expected{
      {"0000", "0928"}, {hex4(added), "4F60"}, {hex4(added + 1), "597D"}};
  EXPECT_EQ(unicode_entries(pdf), expected);

  // The further codes draw the glyph they were made for, with its width.
  const std::string map = stream_data(pdf, referenced(pdf, "/CIDToGIDMap"));
  ASSERT_EQ(map.size(), 2u * (added + 2));
  EXPECT_EQ(map.substr(2 * 65, 2), std::string("\0\x41", 2)) << "other codes are glyph ids";
  EXPECT_EQ(map.substr(2 * added), std::string(4, '\0'));
  const std::string widths = "/W [0 [750] " + std::to_string(added) + " [750 750]]";
  EXPECT_NE(pdf.find(widths), std::string::npos) << pdf.substr(pdf.find("/W "), 60);
}

TEST(PdfDocumentText, TextsNoCodeCarriesAreGivenAsActualText) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  struct Case {
    const char* name;
    TestRun run;
    std::string content;  // the run's TJ arrays and spans
  };
  const Case cases[] = {
      {"a ligature of nine letters", run_of(dejavu, "abcdefghi", {{36, 0, 9}}),
       "/Span <</ActualText (abcdefghi)>> BDC\n[<0024>] TJ\nEMC\n"},
      {"delimiters in a literal string are escaped",
       run_of(dejavu, "x(a)\\b)yzw", {{37, 0, 1}, {38, 1, 10}}),
       "[<0025>] TJ\n/Span <</ActualText (\\(a\\)\\\\b\\)yzw)>> BDC\n[<0026>] TJ\nEMC\n"},
      {"other texts are UTF-16 with a byte order mark",
       run_of(dejavu, "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", {{39, 0, 18}}),
       "/Span <</ActualText <FEFF00E900E900E900E900E900E900E900E900E9>>> BDC\n[<0027>] TJ\nEMC\n"},
      {"a cluster of several glyphs",
       run_of(dejavu, "xe\u0301\u0301\u0301x",
              {{91, 0, 1}, {168, 1, 1}, {741, 1, 1}, {741, 1, 8}, {91, 8, 9}}),
       "[<005B>] TJ\n/Span <</ActualText <FEFF0065030103010301>>> BDC\n[<00A802E502E5>] TJ\n"
       "EMC\n[<005B>] TJ\n"},
  };
  for (const Case& c : cases) {
    const std::string content = page_content(document_of(dejavu, {c.run}));
    const std::size_t start = content.find("Tm\n") + 3;
    std::string shown = content.substr(start, content.find("ET\n") - start);
    shown.erase(shown.find("0 Ts\n"), 5);  // the rise, set where the first array opens
    EXPECT_EQ(shown, c.content) << c.name;
  }
  // The pieces of the cluster are in the map; a text too long for an entry is not.
  const auto entries = unicode_entries(document_of(dejavu, {cases[0].run, cases[3].run}));
  EXPECT_EQ(entries.count("0024"), 0u);
  EXPECT_EQ(entries.at("00A8"), "00650301");
  EXPECT_EQ(entries.at("02E5"), "0301");
}

TEST(PdfDocumentText, SpansNestInsideTheTaggedSequence) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  const std::string content =
      page_content(document_of(dejavu, {run_of(dejavu, "abcdefghij", {{36, 0, 10}})}, true));
  const std::size_t tagged = content.find("/P <</MCID 0>> BDC\n");
  const std::size_t text = content.find("BT\n");
  const std::size_t span = content.find("/Span <</ActualText (abcdefghij)>> BDC\n");
  const std::size_t span_end = content.find("EMC\n", span);
  const std::size_t text_end = content.find("ET\n");
  ASSERT_NE(span, std::string::npos) << content;
  EXPECT_LT(tagged, text);
  EXPECT_LT(text, span);
  EXPECT_LT(span_end, text_end);
  EXPECT_EQ(content.substr(text_end), "ET\nEMC\n");
}

TEST(PdfDocumentText, GlyphsTheFaceLacksAreNotShownAndKeepTheirPlace) {
  const SharedBytes dejavu = embedded(text::EmbeddedFont::DejaVuSans);
  const std::uint32_t missing = glyph_count(dejavu);
  TestRun run = run_of(dejavu, "abc", {{68, 0, 1}, {missing, 1, 2}, {70, 2, 3}});
  run.glyphs[1].x_advance = 0.5f;
  const std::string content = page_content(document_of(dejavu, {run}));
  // c is shown half an em after the end of a: the lacking glyph's advance is kept.
  const std::size_t at = content.find("[<0044> ");
  ASSERT_NE(at, std::string::npos) << content;
  const double adjustment = std::strtod(content.c_str() + at + 8, nullptr);
  EXPECT_NEAR(adjustment, -500, 0.01);
  EXPECT_NE(content.find(" <0046>] TJ\n", at), std::string::npos) << content;
  EXPECT_EQ(content.find(hex4(missing)), std::string::npos);
}

// ---- CFF programs with added CIDs --------------------------------------------------------------

TEST(PdfCff, AddedCidsThatDoNotFitAreRefused) {
  const SharedBytes bytes = embedded(text::EmbeddedFont::FiraMath);
  const std::uint32_t glyphs = glyph_count(bytes);
  const auto program = FontProgram::open(bytes, 0);
  const std::vector<std::uint16_t> kept{0, 36};
  const std::vector<std::uint16_t> zero{0}, beyond{static_cast<std::uint16_t>(glyphs)};
  struct Case {
    AddedCids added;
    const char* error;  // none: written
  };
  const Case cases[] = {
      {{glyphs, zero}, nullptr},
      {{0xFFFF, zero}, nullptr},
      {{36, zero}, "CFF font program: added CIDs overlap the glyphs"},
      {{0xFFFF, kept}, "CFF font program: added CIDs beyond the last CID"},
      {{glyphs, beyond}, "CFF font program: an added CID's glyph is not in the font"},
  };
  for (const Case& c : cases) {
    const auto written = subset_font_program(*program, kept, c.added);
    if (!c.error) {
      EXPECT_TRUE(written.ok()) << written.error().message;
    } else {
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace tarnwick::pdf
