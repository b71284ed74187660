// Scene text methods: add_text, measure_text, font_vmetrics, text_decorations, missing_glyphs.
#include <array>
#include <string>
#include <string_view>

#include "core/scene.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "py/text_requests.h"
#include "text/character_map.h"
#include "text/face_metrics.h"
#include "text/face_resolution.h"
#include "text/font_sources.h"
#include "text/shaping.h"
#include "text/utf8.h"

namespace tarnwick::py {

namespace {

// Builds a tuple of Python floats, one per value, in order; for example {1.5f, 2.0f} gives (1.5,
// 2.0). PyTuple_SET_ITEM takes over each item's reference. If a float cannot be made, the Ref
// still owns the partly filled tuple and nullptr reports the error.
PyObject* float_tuple(std::initializer_list<float> values) {
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
  if (!tuple) return nullptr;
  Py_ssize_t i = 0;
  for (const float value : values) {
    PyObject* item = PyFloat_FromDouble(value);
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), i++, item);
  }
  return tuple.release();
}

// Runs under an exclusive borrow, because append_node changes the scene. Shaping uses the selected
// face plus the fallback chain, so characters the face lacks come from later faces. The shaped
// runs, origin and colour form one TextNode, and the method returns None.
PyObject* add_text_body(MutableScene& scene, AddTextRequest& request) {
  const FaceRef face = text::face_for_selector(request.font);
  TextNode node;
  node.runs =
      text::shape_with_fallback(face, text::text_fallback_chain(), request.text, request.size);
  node.x = request.x;
  node.y = request.y;
  node.color = request.color;
  append_node(*scene, std::move(node));
  return none();
}

PyObject* measure_text_body(SharedScene&, TextRequest& request) {
  // Without fallback: characters the face lacks are measured as its missing glyph.
  const ShapedRun run =
      text::shape_run(text::face_for_selector(request.font), request.text, request.size);
  // The width of the single unfallen-back run, as a Python float in points.
  return PyFloat_FromDouble(run_width(run));
}

// Fills only text and font; size keeps its initial 0, which missing_glyphs_body never reads.
constexpr auto kMissingGlyphsParameters =
    parameters<TextRequest>(required<&TextRequest::text, extract_str>("text"),
                            defaulted<&TextRequest::font, extract_str>("font", "\"body\""));

// A character is reported only if it is missing from the selected face and again from every face
// in the fallback chain.
PyObject* missing_glyphs_body(SharedScene&, TextRequest& request) {
  const FaceRef face = text::face_for_selector(request.font);
  std::vector<char32_t> missing = text::missing_chars(face, request.text);
  // The chain is built only when the selected face lacks something.
  if (!missing.empty()) {
    missing = text::chars_missing_from_chain(missing, text::text_fallback_chain());
  }
  // Each code point is re-encoded as its own UTF-8 string, so Python gets a list of one-character
  // str values; for example, U+00E9 becomes a two-byte string.
  std::vector<std::string> characters;
  characters.reserve(missing.size());
  for (const char32_t c : missing) {
    std::string utf8;
    text::append_utf8(utf8, c);
    characters.push_back(std::move(utf8));
  }
  return str_list_result(characters);
}

// The vertical metrics of the selected face at a size.
constexpr auto kFaceMetricsParameters =
    parameters<TextRequest>(required<&TextRequest::size, extract_f32>("size"),
                            defaulted<&TextRequest::font, extract_str>("font", "\"body\""));

text::FaceVMetrics vmetrics_for(const TextRequest& request) {
  return text::face_vmetrics(text::face_for_selector(request.font), request.size);
}

// Tuple order is ascent, descent, line_gap, as documented in kFontVmetrics.
PyObject* font_vmetrics_body(SharedScene&, TextRequest& request) {
  const text::FaceVMetrics m = vmetrics_for(request);
  return float_tuple({m.ascent, m.descent, m.line_gap});
}

// Four values, in the order kTextDecorations documents.
PyObject* text_decorations_body(SharedScene&, TextRequest& request) {
  const text::FaceVMetrics m = vmetrics_for(request);
  return float_tuple(
      {m.underline_offset, m.underline_thickness, m.strikeout_offset, m.strikeout_thickness});
}

// kAddTextParameters comes from text_requests.h and is shared with the math methods. Color
// defaults to opaque black there.
constexpr Function kAddText{
    "Scene", "add_text",
    "add_text($self, x, y, text, size, color=..., font=\"body\")\n--\n\n"
    "Shape `text` at `size` points with the face that `font` selects, falling back\n"
    "per character to the faces that have what it lacks, and append it with its\n"
    "baseline origin at `(x, y)`. `color` is `(r, g, b, a)`, opaque black when\n"
    "omitted.",
    kAddTextParameters, &add_text_body};

constexpr Function kMeasureText{
    "Scene", "measure_text",
    "measure_text($self, text, size, font=\"body\")\n--\n\n"
    "The advance of `text` in points, shaped with the selected face alone (no\n"
    "fallback).",
    kMeasureTextParameters, &measure_text_body};

// font_vmetrics and text_decorations share one parameter table (size, then font) and differ only
// in their bodies.
constexpr Function kFontVmetrics{
    "Scene", "font_vmetrics",
    "font_vmetrics($self, size, font=\"body\")\n--\n\n"
    "`(ascent, descent, line_gap)` of the selected face at `size`, in points.",
    kFaceMetricsParameters, &font_vmetrics_body};

constexpr Function kTextDecorations{
    "Scene", "text_decorations",
    "text_decorations($self, size, font=\"body\")\n--\n\n"
    "`(underline_offset, underline_thickness, strikeout_offset,\n"
    "strikeout_thickness)` of the selected face at `size`, in points; the offsets\n"
    "are relative to the baseline, positive downwards.",
    kFaceMetricsParameters, &text_decorations_body};

constexpr Function kMissingGlyphs{
    "Scene", "missing_glyphs",
    "missing_glyphs($self, text, font=\"body\")\n--\n\n"
    "The characters of `text` that neither the selected face nor any fallback face\n"
    "can draw, each once, in order of first appearance.",
    kMissingGlyphsParameters, &missing_glyphs_body};

// Five methods, in the order registered here; scene_text_methods hands out this static table.
PyMethodDef g_methods[] = {method_def<kAddText>(), method_def<kMeasureText>(),
                           method_def<kFontVmetrics>(), method_def<kTextDecorations>(),
                           method_def<kMissingGlyphs>()};

}  // namespace

std::span<PyMethodDef> scene_text_methods() { return g_methods; }

}  // namespace tarnwick::py
