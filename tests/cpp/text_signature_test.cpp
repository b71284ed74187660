/*
 * Exercises TextSignature, which reads the signature line at the head of a docstring for a named
 * function. Each next(item) call yields one item until it returns false, and valid() then says
 * whether the whole signature was accepted. items_of turns the items into a single string, so each
 * table row compares one string. The static_asserts show the same reading runs at compile time.
 */
#include "py/binding/text_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarnwick::py {
namespace {

// The items as "a | b=1 | $self | / | * | *args | **kwargs", or "invalid".
constexpr std::string_view kInvalid = "invalid";

// Items read before an error are thrown away: valid() is checked only after next() stops, and any
// rejection gives "invalid". For example, "f($self, a=1)" yields "$self | a=1".
std::string items_of(std::string_view doc, std::string_view function) {
  TextSignature signature(doc, function);
  std::string out;
  SignatureItem item;
  while (signature.next(item)) {
    if (!out.empty()) out += " | ";
    switch (item.kind) {
      case SignatureItem::Kind::Receiver: out += "$"; break;
      case SignatureItem::Kind::PositionalOnlyEnd: out += "/"; break;
      // A bare "*" item has an empty name, so it prints as "*" while "*args" prints as "*args".
      // The kind itself is not part of the output.
      case SignatureItem::Kind::KeywordOnlyStart: out += "*"; break;
      case SignatureItem::Kind::VarPositional: out += "*"; break;
      case SignatureItem::Kind::VarKeyword: out += "**"; break;
      case SignatureItem::Kind::Parameter: break;
    }
    out += item.name;
    if (item.has_default) {
      out += "=";
      out += item.default_text;
    }
  }
  return signature.valid() ? out : std::string(kInvalid);
}

// Commas inside brackets, braces and quotes (including backslash-escaped quotes) do not split
// items. Spaces around "=" and newlines between items are dropped, and a trailing comma is
// accepted. Nothing after the "\n--\n\n" marker is read. The invalid rows show what is rejected: a
// wrong name, a space before "(", a missing or short marker, unbalanced or crossed brackets, $self
// not first, "/" first, an empty default or item, and a name that is not an identifier.
TEST(TextSignature, SplitsAtTopLevelCommasOnly) {
  struct Case {
    std::string_view doc;
    std::string_view items;
  };
  const Case cases[] = {
      {"f(a, b=1)\n--\n\nText.", "a | b=1"},
      {"f()\n--\n\n", ""},
      {"f($self, a, b=\"x\")\n--\n\n", "$self | a | b=\"x\""},
      {"f(a=(1, 2), b=[3, (4, 5)], c={'k': (6, 7)})\n--\n\n",
       "a=(1, 2) | b=[3, (4, 5)] | c={'k': (6, 7)}"},
      {"f(a=\", )\", b=')', c=\"[\")\n--\n\n", "a=\", )\" | b=')' | c=\"[\""},
      {"f(a='it\\'s, (', b=\"\\\"\")\n--\n\n", "a='it\\'s, (' | b=\"\\\"\""},
      {"f(a=\"x=y\", b = 2 ,\n    c=-0.5)\n--\n\n", "a=\"x=y\" | b=2 | c=-0.5"},
      {"f(a, /, b, *, c=3)\n--\n\n", "a | / | b | * | c=3"},
      {"f($self, *args, **kwargs)\n--\n\n", "$self | *args | **kwargs"},
      {"f(a, b,)\n--\n\n", "a | b"},
      {"f(a)\n--\n\nThe text may hold (unbalanced [ brackets, \"quotes and commas.", "a"},
      // What the interpreter would not read as this function's signature.
      {"g(a)\n--\n\n", kInvalid},
      {"f (a)\n--\n\n", kInvalid},
      {"f(a)\n\nNo marker.", kInvalid},
      {"f(a)\n--\nOne newline short.", kInvalid},
      {"f(a))\n--\n\n", kInvalid},
      {"f(a=(1, 2)\n--\n\n", kInvalid},
      {"f(a=[1, 2)]\n--\n\n", kInvalid},
      {"f(a=\"open)\n--\n\n", kInvalid},
      {"f(a, $self)\n--\n\n", kInvalid},
      {"f(/, a)\n--\n\n", kInvalid},
      {"f(a=)\n--\n\n", kInvalid},
      {"f(a,, b)\n--\n\n", kInvalid},
      {"f(,)\n--\n\n", kInvalid},
      {"f(1a)\n--\n\n", kInvalid},
      {"f(a b)\n--\n\n", kInvalid},
      {"f(*1)\n--\n\n", kInvalid},
  };
  // Every row is read as function "f", so the "g(a)" row fails on the name alone.
  for (const Case& c : cases) EXPECT_EQ(items_of(c.doc, "f"), c.items) << c.doc;
}

// The function name must match exactly: a prefix ("to_pn") or a longer name ("to_png2") is
// rejected.
TEST(TextSignature, NamesTheFunctionItBelongsTo) {
  EXPECT_EQ(items_of("to_png($self, dpi=200.0)\n--\n\n", "to_png"), "$self | dpi=200.0");
  EXPECT_EQ(items_of("to_png($self, dpi=200.0)\n--\n\n", "to_pn"), kInvalid);
  EXPECT_EQ(items_of("to_png($self, dpi=200.0)\n--\n\n", "to_png2"), kInvalid);
}

// Returns 0 for an invalid signature, so one static_assert covers both the item count and the
// rejection.
constexpr std::size_t item_count(std::string_view doc) {
  TextSignature signature(doc, "f");
  SignatureItem item;
  std::size_t count = 0;
  while (signature.next(item)) ++count;
  return signature.valid() ? count : 0;
}

// The reading is usable where the parameter tables are checked: at compile time.
static_assert(item_count("f($self, a=(1, 2), b=\", \")\n--\n\n") == 3);
// The unbalanced default makes the reading invalid even though one item could be read.
static_assert(item_count("f(a=(1, 2)\n--\n\n") == 0);

}  // namespace
}  // namespace tarnwick::py
