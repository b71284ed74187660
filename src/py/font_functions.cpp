// Font settings and resolved faces.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/quoted_text.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "text/face_resolution.h"

namespace tarnwick::py {

namespace {

struct SetSansSerifRequest {
  // Owned strings, so they can be moved into the text settings without copying.
  std::vector<std::string> families;
};

// One required list argument; each item is converted by `to_string`.
constexpr auto kSetSansSerifParameters = parameters<SetSansSerifRequest>(
    required<&SetSansSerifRequest::families, extract_list<to_string>>("families"));

PyObject* set_sans_serif_body(SetSansSerifRequest& request) {
  // Moves the families into the text settings, which leaves `request.families` empty.
  text::set_sans_serif(std::move(request.families));
  return none();
}

PyObject* get_sans_serif_body(PyObject* /*module*/) {
  return str_list_result(text::get_sans_serif());
}

struct SetMathtextFontsetRequest {
  // Compared as an exact, case-sensitive string in the body.
  std::string_view name;
};

constexpr auto kSetMathtextFontsetParameters = parameters<SetMathtextFontsetRequest>(
    required<&SetMathtextFontsetRequest::name, extract_str>("name"));

// Only `"sans"` and `"stix"` are accepted. Any other string, including `"Sans"`, raises
// `ValueError` with the given value quoted.
PyObject* set_mathtext_fontset_body(SetMathtextFontsetRequest& request) {
  if (request.name == "sans") {
    text::set_mathtext_fontset(text::MathFontset::Sans);
  } else if (request.name == "stix") {
    text::set_mathtext_fontset(text::MathFontset::Stix);
  } else {
    return raise_error(Error::value("unknown mathtext fontset " + quoted_text(request.name) +
                                    "; expected 'sans' or 'stix'"));
  }
  return none();
}

PyObject* get_mathtext_fontset_body(PyObject* /*module*/) {
  // Only `Stix` reads back as `"stix"`; every other fontset value reads as `"sans"`.
  return str_result(text::get_mathtext_fontset() == text::MathFontset::Stix ? "stix" : "sans");
}

PyObject* resolved_font_name_body(PyObject* /*module*/) {
  // The regular face, with neither bold nor italic.
  return str_result(text::resolve_body_face(false, false).family_name);
}

PyObject* resolved_font_variants_body(PyObject* /*module*/) {
  // The four body variants, in the order their pairs appear in the returned list.
  static constexpr struct {
    const char* selector;
    bool bold;
    bool italic;
  } kVariants[] = {{"body", false, false},
                   {"body-bold", true, false},
                   {"body-italic", false, true},
                   {"body-bolditalic", true, true}};
  // Sized 4 to match `kVariants`; each slot is filled in the loop below.
  Ref list = Ref::steal(PyList_New(4));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& variant : kVariants) {
    const text::ResolvedFace face = text::resolve_body_face(variant.bold, variant.italic);
    Ref selector = Ref::steal(str_result(variant.selector));
    if (!selector) return nullptr;
    Ref postscript = Ref::steal(str_result(face.postscript_name));
    if (!postscript) return nullptr;
    // `PyTuple_Pack` takes its own references to both strings. The Refs then drop theirs at the
    // end of each iteration.
    PyObject* pair = PyTuple_Pack(2, selector.get(), postscript.get());
    if (pair == nullptr) return nullptr;
    // Steals the pair's reference into slot `i`, filling slots 0 to 3 in `kVariants` order.
    PyList_SET_ITEM(list.get(), i++, pair);
  }
  // Passes the list's reference to the caller.
  return list.release();
}

PyObject* body_font_bytes_body(PyObject* /*module*/) {
  const text::ResolvedFace face = text::resolve_body_face(false, false);
  // Returns the bytes behind the regular face's `bytes` pointer as a Python bytes result.
  return bytes_result(*face.face.bytes);
}

constexpr Function kSetSansSerif{
    nullptr, "set_sans_serif",
    "set_sans_serif(families)\n--\n\n"
    "Set the preferred sans-serif families, tried in order for the body text\n"
    "faces before the embedded Liberation Sans. An empty list restores the default\n"
    "`[\"Arial\", \"Helvetica\", \"Liberation Sans\"]`.",
    kSetSansSerifParameters, &set_sans_serif_body};

constexpr NoArgsFunction kGetSansSerif{
    nullptr, "get_sans_serif",
    "get_sans_serif()\n--\n\n"
    "The preferred sans-serif families, in the order they are tried.",
    &get_sans_serif_body};

constexpr Function kSetMathtextFontset{
    nullptr, "set_mathtext_fontset",
    "set_mathtext_fontset(name)\n--\n\n"
    "Choose the math font set: \"sans\" (Fira Math) or \"stix\" (STIX Two Math).",
    kSetMathtextFontsetParameters, &set_mathtext_fontset_body};

constexpr NoArgsFunction kGetMathtextFontset{nullptr, "get_mathtext_fontset",
                                             "get_mathtext_fontset()\n--\n\n"
                                             "The current math font set, \"sans\" or \"stix\".",
                                             &get_mathtext_fontset_body};

constexpr NoArgsFunction kResolvedFontName{
    nullptr, "resolved_font_name",
    "resolved_font_name()\n--\n\n"
    "The family name of the face that regular body text is drawn with.",
    &resolved_font_name_body};

constexpr NoArgsFunction kResolvedFontVariants{
    nullptr, "resolved_font_variants",
    "resolved_font_variants()\n--\n\n"
    "The PostScript names of the four body faces, as `(selector, name)` pairs for\n"
    "\"body\", \"body-bold\", \"body-italic\" and \"body-bolditalic\".",
    &resolved_font_variants_body};

constexpr NoArgsFunction kBodyFontBytes{
    nullptr, "body_font_bytes",
    "body_font_bytes()\n--\n\n"
    "The font file of the regular body face (a whole collection when the face is\n"
    "one of several in its file).",
    &body_font_bytes_body};

// Seven entries, each built from its constexpr description.
PyMethodDef g_functions[] = {
    module_function_def<kSetSansSerif>(),       module_function_def<kGetSansSerif>(),
    module_function_def<kSetMathtextFontset>(), module_function_def<kGetMathtextFontset>(),
    module_function_def<kResolvedFontName>(),   module_function_def<kResolvedFontVariants>(),
    module_function_def<kBodyFontBytes>(),
};

}  // namespace

// A span over the static array, valid for the life of the process.
std::span<PyMethodDef> font_module_functions() { return g_functions; }

}  // namespace tarnwick::py
