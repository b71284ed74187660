// Scene.to_pdf.
#include <array>
#include <optional>
#include <string_view>

#include "pdf/pdf_backend.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"

namespace tarnwick::py {

namespace {

// The options to_pdf reads from its Python arguments; kToPdfParameters fills each field. With
// none_or, a passed None leaves title or alt as an empty optional rather than an empty string.
struct ToPdfRequest {
  bool tagged = false;
  std::optional<std::string_view> title;  // borrowed from the argument for the call
  std::optional<std::string_view> alt;
  double dpi = 200.0;
};

// Parameter order and the displayed defaults match the text signature in kToPdf's docstring; dpi
// shows "..." rather than a number.
constexpr auto kToPdfParameters =
    parameters<ToPdfRequest>(defaulted<&ToPdfRequest::tagged, extract_bool>("tagged", "False"),
                             defaulted<&ToPdfRequest::title, none_or<extract_str>>("title", "None"),
                             defaulted<&ToPdfRequest::alt, none_or<extract_str>>("alt", "None"),
                             defaulted<&ToPdfRequest::dpi, extract_f64>("dpi", "..."));

// The export runs with the interpreter lock released. The shared borrow held by `scene` is what
// keeps a mutating Scene method from taking the scene exclusively while the export still reads it.
PyObject* to_pdf_body(SharedScene& scene, ToPdfRequest& request) {
  auto pdf = run_without_interpreter_lock([&] {
    return pdf::export_scene_pdf(*scene, request.tagged, request.title, request.alt, request.dpi);
  });
  // result_or_error raises the export's error in Python, or wraps its bytes with bytes_result.
  return result_or_error(pdf, bytes_result);
}

// The docstring's first line, ending in "\n--\n\n", is the text signature Python shows for the
// method.
constexpr Function kToPdf{"Scene", "to_pdf",
                          "to_pdf($self, tagged=False, title=None, alt=None, dpi=...)\n--\n\n"
                          "Render to PDF bytes (real, embedded/subsetted, editable text). When\n"
                          "`tagged` is set, emit a tagged/accessible PDF whose content is one\n"
                          "`Figure` structure element carrying `alt` text, plus document metadata.",
                          kToPdfParameters, &to_pdf_body};

PyMethodDef g_methods[] = {method_def<kToPdf>()};

}  // namespace

// A span over a static array, so it stays valid for the life of the program.
std::span<PyMethodDef> scene_pdf_methods() { return g_methods; }

}  // namespace tarnwick::py
