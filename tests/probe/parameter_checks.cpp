// Cases of the two compile-time checks on every parameter table (py/binding/parameters.h): each
// static_assert is a test, run by building the probe. A failing check stops the build of the
// module itself, so the cases here are the ones that show what the checks refuse.
#include <optional>
#include <string_view>

#include "py/binding/convert.h"
#include "py/binding/parameters.h"

namespace tarnwick::py {
namespace {

struct Sample {
  double width = 0;
  double dpi = 200.0;
  std::string_view font = "body";
  std::optional<std::string_view> title;
  float opacity = 1.0f;
  PyObject* extra = nullptr;
};

constexpr auto kSample = parameters<Sample>(
    required<&Sample::width, extract_f64>("width"),
    defaulted<&Sample::dpi, extract_f64>("dpi", "200.0"),
    defaulted<&Sample::font, extract_str>("font", "\"body\""),
    defaulted<&Sample::title, none_or<extract_str>>("title", "None"),
    defaulted<&Sample::opacity, extract_f32>("opacity", "1.0"),
    defaulted<&Sample::extra, borrowed_object>("extra", "(1, \"a, b\")"));

constexpr bool documents(std::string_view doc, bool method = false) {
  return signature_matches(doc, "sample", method, kSample);
}

// ---- the table against the text signature ------------------------------------------------

static_assert(documents(
    "sample(width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\nText."));
static_assert(documents(
    "sample($self, width, dpi=200.0, font=\"body\", title=None, opacity=1.0,\n"
    "       extra=(1, \"a, b\"))\n--\n\n",
    true));

// A default written otherwise, even for the same value: the table holds the text shown.
static_assert(!documents(
    "sample(width, dpi=300.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(!documents(
    "sample(width, dpi=200., font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(!documents(
    "sample(width, dpi=200.0, font='body', title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(!documents(
    "sample(width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a,b\"))"
    "\n--\n\n"));
// A default missing, or one where the table has none.
static_assert(!documents(
    "sample(width, dpi, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))\n--\n\n"));
static_assert(!documents(
    "sample(width=0.0, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
// Names: another one, another order, one missing, one more.
static_assert(!documents(
    "sample(height, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(!documents(
    "sample(width, font=\"body\", dpi=200.0, title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(
    !documents("sample(width, dpi=200.0, font=\"body\", title=None, opacity=1.0)\n--\n\n"));
static_assert(!documents(
    "sample(width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"), z=1)"
    "\n--\n\n"));
// The receiver exactly for methods.
static_assert(!documents(
    "sample(width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n",
    true));
static_assert(!documents(
    "sample($self, width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
// Parameter kinds the matcher does not have.
static_assert(!documents(
    "sample(width, /, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(!documents(
    "sample(width, *, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(!documents(
    "sample(*width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
// Another function's signature, or none the interpreter would read.
static_assert(!documents(
    "samples(width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))"
    "\n--\n\n"));
static_assert(!documents(
    "sample(width, dpi=200.0, font=\"body\", title=None, opacity=1.0, extra=(1, \"a, b\"))\n\n"));

// ---- the request's initialisers against the table -------------------------------------------
// (kSample itself compiles only because each of its initialisers is the value its text names.)

template <auto Member>
constexpr bool initialiser_matches(const char* default_text) {
  return detail::initialiser_is<Member, Sample>(default_text);
}

static_assert(!initialiser_matches<&Sample::dpi>("300.0"));
static_assert(!initialiser_matches<&Sample::dpi>("200.0000000000001"));
static_assert(initialiser_matches<&Sample::dpi>("200"));
static_assert(initialiser_matches<&Sample::dpi>("2e2"));
static_assert(!initialiser_matches<&Sample::dpi>("None"));
static_assert(!initialiser_matches<&Sample::font>("\"body-bold\""));
static_assert(!initialiser_matches<&Sample::font>("None"));
static_assert(!initialiser_matches<&Sample::title>("\"Title\""));
static_assert(!initialiser_matches<&Sample::opacity>("0.5"));
static_assert(!initialiser_matches<&Sample::width>("1.0"));
// "..." names no value, so there is nothing to compare.
static_assert(initialiser_matches<&Sample::dpi>("..."));

}  // namespace
}  // namespace tarnwick::py
