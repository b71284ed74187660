// Scene.to_pdf.
#include <optional>
#include <string_view>

#include "pdf/pdf_backend.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/registry.h"
#include "py/scene_object.h"

namespace tarnwick::py {

namespace {

// None, or the text of a str (borrowed from the argument).
std::optional<std::optional<std::string_view>> extract_optional_str(PyObject* object,
                                                                    const char* name) {
  if (object == nullptr || object == Py_None) return std::optional<std::string_view>();
  const auto text = extract_str(object, name);
  if (!text) return std::nullopt;
  return std::optional<std::string_view>(*text);
}

PyObject* to_pdf_body(PyObject* self, const Arguments& args) {
  auto scene = SharedScene::borrow(self);
  if (!scene) return nullptr;
  const auto tagged = args.given(0) ? extract_bool(args[0], "tagged") : std::optional(false);
  if (!tagged) return nullptr;
  const auto title = extract_optional_str(args.given(1) ? args[1] : nullptr, "title");
  if (!title) return nullptr;
  const auto alt = extract_optional_str(args.given(2) ? args[2] : nullptr, "alt");
  if (!alt) return nullptr;
  const auto dpi = args.given(3) ? extract_f64(args[3], "dpi") : std::optional<double>(200.0);
  if (!dpi) return nullptr;
  auto pdf = run_without_interpreter_lock(
      [&] { return pdf::export_scene_pdf(**scene, *tagged, *title, *alt, *dpi); });
  if (!pdf) return raise_error(pdf.error());
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(pdf->data()),
                                   static_cast<Py_ssize_t>(pdf->size()));
}

constexpr FastFunction kToPdf{
    "Scene", "to_pdf",
    "to_pdf($self, tagged=False, title=None, alt=None, dpi=...)\n--\n\n"
    "Render to PDF bytes (real, embedded/subsetted, editable text). When\n"
    "`tagged` is set, emit a tagged/accessible PDF whose content is one\n"
    "`Figure` structure element carrying `alt` text, plus document metadata.",
    &to_pdf_body};

PyMethodDef g_methods[] = {method_def<kToPdf>()};

}  // namespace

std::span<PyMethodDef> scene_pdf_methods() { return g_methods; }

}  // namespace tarnwick::py
