// Scene.to_svg.
#include <string>

#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "svg/svg_writer.h"

namespace tarnwick::py {

namespace {

PyObject* to_svg_body(PyObject* self, const Arguments& args) {
  auto scene = SharedScene::borrow(self);
  if (!scene) return nullptr;
  const auto dpi = args.given(0) ? extract_f64(args[0], "dpi") : std::optional<double>(200.0);
  if (!dpi) return nullptr;
  const std::string document =
      run_without_interpreter_lock([&] { return svg::write_svg_document(**scene, *dpi); });
  return PyUnicode_FromStringAndSize(document.data(), static_cast<Py_ssize_t>(document.size()));
}

constexpr FastFunction kToSvg{
    "Scene", "to_svg",
    "to_svg($self, dpi=...)\n--\n\n"
    "Render to an SVG document string (real `<text>` elements).\n"
    "\n"
    "`dpi` sets the resolution of any *embedded raster* - a heatmap or\n"
    "contour fill. The page itself is resolution-independent; the bitmap\n"
    "inside it is not, and used to be pinned at 200 ppi however high a dpi\n"
    "was asked for.",
    &to_svg_body};

PyMethodDef g_methods[] = {method_def<kToSvg>()};

}  // namespace

std::span<PyMethodDef> scene_svg_methods() { return g_methods; }

}  // namespace tarnwick::py
