// Scene math methods: add_math, measure_math, math_unknown_commands.
#include <array>
#include <string_view>

#include "core/scene.h"
#include "math/label_layout.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "py/text_requests.h"
#include "text/face_resolution.h"

namespace tarnwick::py {

namespace {

// The faces of one call: the four body faces and the math face stay alive while the MathFonts
// record that borrows them is in use.
struct CallFonts {
  // Each call resolves the faces afresh, so a change to the current body or math face applies to
  // the next call.
  std::array<FaceRef, 4> body = text::resolve_body_faces();
  FaceRef math = text::current_math_face();

  // The selector picks the body face of the plain text, and the math face is shared by every
  // selector.
  text::MathFonts with_selector(std::string_view selector) const {
    return text::build_math_fonts(math, body, selector);
  }
};

// The laid-out box is moved into append_math_nodes, so it is consumed by that call.
PyObject* add_math_body(MutableScene& scene, AddTextRequest& request) {
  const CallFonts faces;
  const text::MathFonts fonts = faces.with_selector(request.font);
  math::MathBox box = math::layout_label_with_math(fonts, request.text, request.size);
  math::append_math_nodes(*scene, std::move(box), request.x, request.y, request.color);
  return none();
}

// This only measures, so it takes a shared borrow and ignores the scene. The braces in double{}
// reject a narrowing conversion, so the box fields must convert to double without narrowing.
PyObject* measure_math_body(SharedScene&, TextRequest& request) {
  const CallFonts faces;
  const text::MathFonts fonts = faces.with_selector(request.font);
  const math::MathBox box = math::layout_label_with_math(fonts, request.text, request.size);
  return Py_BuildValue("(ddd)", double{box.width}, double{box.ascent}, double{box.depth});
}

// The names come back as a Python list built by str_list_result from the typesetter's result.
PyObject* math_unknown_commands_body(SharedScene&, TextRequest& request) {
  const CallFonts faces;
  const text::MathFonts fonts = faces.with_selector(request.font);
  return str_list_result(math::math_unknown_commands(fonts, request.text, request.size));
}

// add_math reuses the text request and parameter table. The two measuring methods below share
// kMeasureTextParameters.
constexpr Function kAddMath{
    "Scene", "add_math",
    "add_math($self, x, y, text, size, color=..., font=\"body\")\n--\n\n"
    "Lay out `text` at `size` points, the parts between unescaped `$` signs as\n"
    "TeX-like math, and append its glyphs and rules with the left end of its\n"
    "baseline at `(x, y)`. `color` is `(r, g, b, a)`, opaque black when omitted;\n"
    "`font` selects the body face of the plain text.",
    kAddTextParameters, &add_math_body};

constexpr Function kMeasureMath{
    "Scene", "measure_math",
    "measure_math($self, text, size, font=\"body\")\n--\n\n"
    "`(width, ascent, depth)` in points of the label `add_math` would draw.",
    kMeasureTextParameters, &measure_math_body};

constexpr Function kMathUnknownCommands{
    "Scene", "math_unknown_commands",
    "math_unknown_commands($self, text, size, font=\"body\")\n--\n\n"
    "The control words of the label's math that the typesetter does not know, in\n"
    "order of appearance (they are drawn as their own letters).",
    kMeasureTextParameters, &math_unknown_commands_body};

// Like the other areas, these records are reordered into the class order by scene_method_table.
PyMethodDef g_methods[] = {method_def<kAddMath>(), method_def<kMeasureMath>(),
                           method_def<kMathUnknownCommands>()};

}  // namespace

std::span<PyMethodDef> scene_math_methods() { return g_methods; }

}  // namespace tarnwick::py
