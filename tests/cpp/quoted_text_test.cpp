#include "common/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(QuotedText, EscapesQuotesBackslashesAndControls) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"sans", R"("sans")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xc2\x85\xc2\xa0", "\"\\u{85}\xc2\xa0\""},  // C1 control escaped, no-break space kept
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"'", R"("'")"},
  };
  // The raw input labels each failure.
  for (const Case& c : cases) EXPECT_EQ(quoted_text(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace tarnwick
