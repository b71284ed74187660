// The typed writers of dictionaries and arrays: every value in its own lexical form, names
// escaped in keys and values alike, delimiters and spaces placed by the writers at any depth, and
// a file of such objects read back by qpdf as the values that went in.
#include "pdf/pdf_objects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fault.h"
#include "pdf/object_writer.h"

namespace tarnwick::pdf {
namespace {

// what labels a failing case; text is the writer's output, produced when the array is built;
// expected is the whole text it must equal.
struct TextCase {
  const char* what;
  std::string text;
  const char* expected;
};

TEST(PdfObjects, ValuesTakeTheirOwnForms) {
  // 0x00 and 0xFF test both ends of the two-digit uppercase hex form.
  const std::uint8_t bytes[] = {0x00, 0xFF, 0x7A, 0x0B};
  // Negative zero must be written as "0", and 1e10f in full digits with no exponent.
  const float numbers[] = {0, -0.0f, 1.5f, -2, 1e10f};
  const TextCase cases[] = {
      {"an empty dictionary", PdfDictionary().text(), "<< >>"},
      {"an empty array", PdfArray().text(), "[]"},
      {"integers, numbers and booleans",
       PdfDictionary()
           .key("N").integer(18446744073709551615ULL)
           .key("X").number(0.1f)
           .key("On").boolean(true)
           .key("Off").boolean(false)
           .text(),
       "<< /N 18446744073709551615 /X 0.1 /On true /Off false >>"},
      {"names escaped in keys and values",
       PdfDictionary().key("Base Font").name("A+B (x)/y#").key("Type").name("Font").text(),
       "<< /Base#20Font /A+B#20#28x#29#2Fy#23 /Type /Font >>"},
      {"a name of bytes outside printable ASCII", PdfArray().name("\xC3\xA9\x01").text(),
       "[/#C3#A9#01]"},
      {"references",
       PdfDictionary().key("Root").reference({12}).key("Info").reference({3}).text(),
       "<< /Root 12 0 R /Info 3 0 R >>"},
      {"text strings: literal with escapes, else UTF-16",
       PdfDictionary()
           .key("T").text_string("a (b) \\c")
           .key("Alt").text_string("D\xC3\xA9mo")
           .text(),
       "<< /T (a \\(b\\) \\\\c) /Alt <FEFF004400E9006D006F> >>"},
      {"hex strings", PdfArray().hex_string(bytes).hex_string({}).text(), "[<00FF7A0B> <>]"},
      {"numbers", PdfArray().numbers(numbers).text(), "[0 0 1.5 -2 10000000000]"},
      {"nested arrays", PdfArray().integer(0).array(PdfArray().reference({7})).array({}).text(),
       "[0 [7 0 R] []]"},
      {"nested dictionaries",
       PdfDictionary()
           .key("A").dictionary(
               PdfDictionary().key("B").dictionary(PdfDictionary()).key("C").integer(1))
           .key("K").array(PdfArray().dictionary(PdfDictionary().key("S").name("Figure")))
           .text(),
       "<< /A << /B << >> /C 1 >> /K [<< /S /Figure >>] >>"},
      {"entries of another dictionary follow",
       PdfDictionary()
           .key("Length").integer(5)
           .entries_of(PdfDictionary().key("Type").name("XObject").key("Width").integer(2))
           .text(),
       "<< /Length 5 /Type /XObject /Width 2 >>"},
      {"no entries to follow", PdfDictionary().key("A").integer(1).entries_of({}).text(),
       "<< /A 1 >>"},
      {"a key given no value writes nothing",
       [] {
         // The value writer that key returns is dropped unused. The expected text shows that the
         // pending key leaves no trace once the next key is set.
         PdfDictionary dictionary;
         (void)dictionary.key("Lost");
         return dictionary.key("A").integer(1).text();
       }(),
       "<< /A 1 >>"},
      {"entries of another after none",
       PdfDictionary().entries_of(PdfDictionary().key("A").integer(1)).text(), "<< /A 1 >>"},
  };
  // Each case is compared in full, and its label is printed when it fails.
  for (const TextCase& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(PdfObjects, NonFiniteNumbersAreAFault) {
  // NaN and the infinities have no PDF number form, so the array path and the dictionary path must
  // both throw Fault.
  for (const float v : {NAN, INFINITY, -INFINITY}) {
    EXPECT_THROW(PdfArray().number(v), Fault);
    EXPECT_THROW(PdfDictionary().key("X").number(v), Fault);
  }
}

// qpdf's JSON of the file's objects (keys sorted, one scalar entry a line).
std::string qpdf_json(const std::vector<std::uint8_t>& file) {
  // The process id in the directory name keeps concurrent test runs from sharing files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarnwick_pdf_objects_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto pdf = dir / "objects.pdf", json = dir / "objects.json";
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // The && runs the JSON dump only after --check passes. A file qpdf rejects therefore yields no
  // JSON.
  const std::string command = "qpdf --check " + pdf.string() +
                              " >/dev/null 2>&1 && qpdf --json=2 --json-key=qpdf " +
                              pdf.string() + " > " + json.string() + " 2>&1";
  std::string text;
  // If either qpdf call exits nonzero, text stays empty, and the caller reads that as a refusal.
  if (std::system(command.c_str()) == 0) {
    std::stringstream read;
    read << std::ifstream(json).rdbuf();
    text = read.str();
  }
  // The directory is removed whether qpdf succeeded or not.
  std::filesystem::remove_all(dir);
  return text;
}

TEST(PdfObjects, QpdfReadsBackTheValuesWritten) {
  // Without qpdf there is nothing to read the file back, so the test is skipped rather than
  // failed.
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "no qpdf";
  ObjectWriter writer("1.7");
  // The ids are 1, 2 and 3, so data is object 3, which is why "3 0 R" is expected below.
  const ObjectId catalog = writer.allocate(), pages = writer.allocate(), data = writer.allocate();
  // The catalog carries a name full of characters that need escaping, a literal string with
  // parentheses and a backslash, non-ASCII text, and a reference nested two dictionaries deep.
  writer.write_object(
      catalog, PdfDictionary()
                   .key("Type").name("Catalog")
                   .key("Pages").reference(pages)
                   .key("Odd").name("a b(c)/d#e%f")
                   .key("Literal").text_string("x(y)\\z")
                   .key("Unicode").text_string("\xC3\xA9\xF0\x9F\x98\x80")
                   .key("Nested").dictionary(PdfDictionary().key("Deeper").dictionary(
                       PdfDictionary().key("Data").reference(data))));
  // This gives the catalog's /Pages a page tree to point at, with no kids and a count of 0.
  writer.write_object(pages, PdfDictionary()
                                 .key("Type").name("Pages")
                                 .key("Kids").array({})
                                 .key("Count").integer(0));
  // The stream dictionary has a key with a space in it and a fractional number, and the stream is
  // compressed, so qpdf must also see /Filter.
  writer.write_stream(data,
                      PdfDictionary().key("Key With Space").name("v").key("Half").number(0.5f),
                      std::string_view("data"), true);
  const auto file = writer.finish(catalog, std::nullopt);
  ASSERT_TRUE(file.ok());
  const std::string json = qpdf_json(*file);
  ASSERT_FALSE(json.empty()) << "qpdf refused the file";
  // In qpdf's JSON, names appear with their escapes undone, text strings get a "u:" prefix, and
  // references appear as "N 0 R".
  for (const char* entry : {
           R"("/Odd": "/a b(c)/d#e%f")",
           R"("/Literal": "u:x(y)\\z")",
           "\"/Unicode\": \"u:\xC3\xA9\xF0\x9F\x98\x80\"",
           R"("/Data": "3 0 R")",
           R"("/Key With Space": "/v")",
           R"("/Half": 0.5)",
           R"("/Filter": "/FlateDecode")",
       }) {
    // The whole JSON is printed with each missing entry so its actual form can be seen.
    EXPECT_NE(json.find(entry), std::string::npos) << entry << "\n" << json;
  }
}

}  // namespace
}  // namespace tarnwick::pdf
