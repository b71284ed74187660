// Scene.to_svg.
#include <array>
#include <string>

#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "svg/svg_writer.h"

namespace tarnwick::py {

namespace {

// The resolution, in pixels per inch, of rasters embedded in the SVG.
struct ToSvgRequest {
  double dpi = 200.0;
};

// The displayed default is "...", as in the to_svg docstring.
constexpr auto kToSvgParameters =
    parameters<ToSvgRequest>(defaulted<&ToSvgRequest::dpi, extract_f64>("dpi", "..."));

// The document is written with the interpreter lock released, under a shared borrow. Unlike to_png
// and to_pdf, str_result returns it as a Python str, not bytes.
PyObject* to_svg_body(SharedScene& scene, ToSvgRequest& request) {
  auto document =
      run_without_interpreter_lock([&] { return svg::write_svg_document(*scene, request.dpi); });
  return result_or_error(document, str_result);
}

// Per the docstring, dpi affects only embedded bitmaps such as heatmap or contour fills; the
// vector page itself is unaffected.
constexpr Function kToSvg{"Scene", "to_svg",
                          "to_svg($self, dpi=...)\n--\n\n"
                          "Render to an SVG document string (real `<text>` elements).\n"
                          "\n"
                          "`dpi` sets the resolution of any *embedded raster* - a heatmap or\n"
                          "contour fill. The page itself is resolution-independent; the bitmap\n"
                          "inside it is not, and used to be pinned at 200 ppi however high a dpi\n"
                          "was asked for.",
                          kToSvgParameters, &to_svg_body};

PyMethodDef g_methods[] = {method_def<kToSvg>()};

}  // namespace

// A static table, so the span stays valid for the life of the program.
std::span<PyMethodDef> scene_svg_methods() { return g_methods; }

}  // namespace tarnwick::py
