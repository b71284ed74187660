// ToUnicode CMaps: ligatures map to their whole cluster, characters beyond the BMP become
// surrogate pairs, blocks hold at most 100 entries, and codes without text are left out.
#include "pdf/to_unicode.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tarnwick::pdf {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PdfToUnicode, MapsEachCodeToItsTextInUtf16) {
  const std::string cmap = to_unicode_cmap({
      {0x0003, " "},
      {0x00F5, "fi"},                // a ligature: its whole cluster
      {0x0102, "\xCE\xA9"},          // Ω
      {0x0200, "\xF0\x9D\x90\x80"},  // U+1D400, beyond the BMP
      {0x0300, ""},                  // no text: no entry
      {0xFFFF, "e\xCC\x81"},         // e and a combining acute
  });
  EXPECT_NE(cmap.find("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"),
            std::string::npos);
  EXPECT_NE(cmap.find("5 beginbfchar\n"
                      "<0003> <0020>\n"
                      "<00F5> <00660069>\n"
                      "<0102> <03A9>\n"
                      "<0200> <D835DC00>\n"
                      "<FFFF> <00650301>\n"
                      "endbfchar\n"),
            std::string::npos)
      << cmap;
  EXPECT_EQ(cmap.find("<0300>"), std::string::npos);
  EXPECT_NE(cmap.find("/CMapName /Adobe-Identity-UCS def"), std::string::npos);
  const std::string tail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  EXPECT_EQ(cmap.substr(cmap.size() - tail.size()), tail);
}

TEST(PdfToUnicode, BlocksHoldAtMostOneHundredEntries) {
  std::map<std::uint16_t, std::string> texts;
  for (int code = 0; code < 250; ++code)
    texts.emplace(static_cast<std::uint16_t>(code), std::string(1, 'a'));
  const std::string cmap = to_unicode_cmap(texts);
  EXPECT_EQ(count(cmap, "100 beginbfchar\n"), 2u);
  EXPECT_EQ(count(cmap, "50 beginbfchar\n"), 1u);
  EXPECT_EQ(count(cmap, "endbfchar\n"), 3u);
  EXPECT_EQ(count(cmap, "> <0061>\n"), 250u);
}

TEST(PdfToUnicode, LongTextsAreCutWithoutSplittingASurrogatePair) {
  std::string text(kMaxUnicodeEntryUnits - 1, 'a');
  text += "\xF0\x9D\x90\x80";  // needs two more units: only one is left
  const std::string cmap = to_unicode_cmap({{7, text}});
  const std::smatch match = [&] {
    std::smatch m;
    std::regex_search(cmap, m, std::regex("<0007> <([0-9A-F]*)>"));
    return m;
  }();
  ASSERT_FALSE(match.empty());
  EXPECT_EQ(match[1].str().size(), (kMaxUnicodeEntryUnits - 1) * 4);
  EXPECT_EQ(match[1].str().find("D835"), std::string::npos);
}

TEST(PdfToUnicode, AnEmptyMapIsStillAValidCMap) {
  const std::string cmap = to_unicode_cmap({});
  EXPECT_EQ(cmap.find("beginbfchar"), std::string::npos);
  EXPECT_NE(cmap.find("begincmap"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::pdf
