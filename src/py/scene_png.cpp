// Scene.to_png.
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "raster/png_export.h"

namespace tarnwick::py {

namespace {

PyObject* to_png_body(PyObject* self, const Arguments& args) {
  auto scene = SharedScene::borrow(self);
  if (!scene) return nullptr;
  double dpi = 200.0;
  if (args.given(0)) {
    const auto value = extract_f64(args[0], args.name(0));
    if (!value) return nullptr;
    dpi = *value;
  }
  bool transparent = false;
  if (args.given(1)) {
    const auto value = extract_bool(args[1], args.name(1));
    if (!value) return nullptr;
    transparent = *value;
  }
  auto png =
      run_without_interpreter_lock([&] { return raster::render_png(**scene, dpi, transparent); });
  if (!png) return raise_error(png.error());
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(png->data()),
                                   static_cast<Py_ssize_t>(png->size()));
}

constexpr FastFunction kToPng{
    "Scene", "to_png",
    "to_png($self, dpi=200.0, transparent=False)\n--\n\n"
    "Render to PNG bytes at `dpi` pixels per inch. With `transparent` the\n"
    "background is left transparent instead of white.",
    &to_png_body};

PyMethodDef g_methods[] = {method_def<kToPng>()};

}  // namespace

std::span<PyMethodDef> scene_png_methods() { return g_methods; }

}  // namespace tarnwick::py
