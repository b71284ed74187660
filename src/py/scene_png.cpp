// Scene.to_png.
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "raster/png_export.h"

namespace tarnwick::py {

namespace {

// The options to_png reads from its Python arguments; the displayed defaults below match these
// initialisers.
struct ToPngRequest {
  double dpi = 200.0;
  bool transparent = false;
};

constexpr auto kToPngParameters = parameters<ToPngRequest>(
    defaulted<&ToPngRequest::dpi, extract_f64>("dpi", "200.0"),
    defaulted<&ToPngRequest::transparent, extract_bool>("transparent", "False"));

// Rendering happens with the interpreter lock released. The shared borrow keeps mutating methods
// from changing the scene until the PNG bytes exist.
PyObject* to_png_body(SharedScene& scene, ToPngRequest& request) {
  auto png = run_without_interpreter_lock(
      [&] { return raster::render_png(*scene, request.dpi, request.transparent); });
  // A render failure becomes a Python exception; otherwise the PNG comes back as bytes.
  return result_or_error(png, bytes_result);
}

constexpr Function kToPng{"Scene", "to_png",
                          "to_png($self, dpi=200.0, transparent=False)\n--\n\n"
                          "Render to PNG bytes at `dpi` pixels per inch. With `transparent` the\n"
                          "background is left transparent instead of white.",
                          kToPngParameters, &to_png_body};

// The one method this file adds to Scene.
PyMethodDef g_methods[] = {method_def<kToPng>()};

}  // namespace

std::span<PyMethodDef> scene_png_methods() { return g_methods; }

}  // namespace tarnwick::py
