// Scene math methods: add_math, measure_math, math_unknown_commands.
#include <string_view>

#include "core/scene.h"
#include "math/label_layout.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "text/face_resolution.h"

namespace tarnwick::py {

namespace {

// The faces of one call: the four body faces and the math face stay alive while the MathFonts
// record that borrows them is in use.
struct CallFonts {
  std::array<FaceRef, 4> body = text::resolve_body_faces();
  FaceRef math = text::current_math_face();
};

struct AddMathRequest {
  double x = 0, y = 0;
  std::string_view text;
  float size = 0;
  Rgba8 color{0, 0, 0, 255};
  std::string_view font = "body";
};

constexpr auto kAddMathParameters = parameters<AddMathRequest>(
    required<&AddMathRequest::x, extract_f64>("x"), required<&AddMathRequest::y, extract_f64>("y"),
    required<&AddMathRequest::text, extract_str>("text"),
    required<&AddMathRequest::size, extract_f32>("size"),
    defaulted<&AddMathRequest::color, extract_rgba>("color"),
    defaulted<&AddMathRequest::font, extract_str>("font"));

PyObject* add_math_body(MutableScene& scene, AddMathRequest& request) {
  const CallFonts faces;
  const text::MathFonts fonts = text::build_math_fonts(faces.math, faces.body, request.font);
  math::MathBox box = math::layout_label_with_math(fonts, request.text, request.size);
  math::append_math_nodes(*scene, std::move(box), request.x, request.y, request.color);
  return none();
}

// A label, its size in points and the font selector.
struct LabelRequest {
  std::string_view text;
  float size = 0;
  std::string_view font = "body";
};

constexpr auto kLabelParameters =
    parameters<LabelRequest>(required<&LabelRequest::text, extract_str>("text"),
                             required<&LabelRequest::size, extract_f32>("size"),
                             defaulted<&LabelRequest::font, extract_str>("font"));

PyObject* measure_math_body(SharedScene&, LabelRequest& request) {
  const CallFonts faces;
  const text::MathFonts fonts = text::build_math_fonts(faces.math, faces.body, request.font);
  const math::MathBox box = math::layout_label_with_math(fonts, request.text, request.size);
  return Py_BuildValue("(ddd)", double{box.width}, double{box.ascent}, double{box.depth});
}

PyObject* math_unknown_commands_body(SharedScene&, LabelRequest& request) {
  const CallFonts faces;
  const text::MathFonts fonts = text::build_math_fonts(faces.math, faces.body, request.font);
  return str_list_result(math::math_unknown_commands(fonts, request.text, request.size));
}

constexpr Function kAddMath{
    "Scene", "add_math",
    "add_math($self, x, y, text, size, color=..., font=\"body\")\n--\n\n"
    "Lay out `text` at `size` points, the parts between unescaped `$` signs as\n"
    "TeX-like math, and append its glyphs and rules with the left end of its\n"
    "baseline at `(x, y)`. `color` is `(r, g, b, a)`, opaque black when omitted;\n"
    "`font` selects the body face of the plain text.",
    kAddMathParameters, &add_math_body};

constexpr Function kMeasureMath{
    "Scene", "measure_math",
    "measure_math($self, text, size, font=\"body\")\n--\n\n"
    "`(width, ascent, depth)` in points of the label `add_math` would draw.",
    kLabelParameters, &measure_math_body};

constexpr Function kMathUnknownCommands{
    "Scene", "math_unknown_commands",
    "math_unknown_commands($self, text, size, font=\"body\")\n--\n\n"
    "The control words of the label's math that the typesetter does not know, in\n"
    "order of appearance (they are drawn as their own letters).",
    kLabelParameters, &math_unknown_commands_body};

PyMethodDef g_methods[] = {method_def<kAddMath>(), method_def<kMeasureMath>(),
                           method_def<kMathUnknownCommands>()};

}  // namespace

std::span<PyMethodDef> scene_math_methods() { return g_methods; }

}  // namespace tarnwick::py
