// Scene text methods: add_text, measure_text, font_vmetrics, text_decorations, missing_glyphs.
#include <string>
#include <string_view>

#include "core/scene.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "text/character_map.h"
#include "text/face_metrics.h"
#include "text/face_resolution.h"
#include "text/font_sources.h"
#include "text/shaping.h"
#include "text/utf8.h"

namespace tarnwick::py {

namespace {

// The `font` selector at argument `i`: "body" when omitted.
std::optional<std::string_view> extract_font(const Arguments& args, std::size_t i) {
  if (!args.given(i)) return std::string_view("body");
  return extract_str(args[i], args.name(i));
}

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

PyObject* add_text_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  const auto x = extract_f64(args[0], args.name(0));
  if (!x) return nullptr;
  const auto y = extract_f64(args[1], args.name(1));
  if (!y) return nullptr;
  const auto text = extract_str(args[2], args.name(2));
  if (!text) return nullptr;
  const auto size = extract_f32(args[3], args.name(3));
  if (!size) return nullptr;
  Rgba8 color{0, 0, 0, 255};
  if (args.given(4)) {
    const auto given = extract_rgba(args[4], args.name(4));
    if (!given) return nullptr;
    color = *given;
  }
  const auto font = extract_font(args, 5);
  if (!font) return nullptr;

  const FaceRef face = text::face_for_selector(*font);
  TextNode node;
  node.runs = text::shape_with_fallback(face, text::text_fallback_chain(), *text, *size);
  node.x = *x;
  node.y = *y;
  node.color = color;
  append_node(**scene, std::move(node));
  return none();
}

PyObject* measure_text_body(PyObject* self, const Arguments& args) {
  auto scene = SharedScene::borrow(self);
  if (!scene) return nullptr;
  const auto text = extract_str(args[0], args.name(0));
  if (!text) return nullptr;
  const auto size = extract_f32(args[1], args.name(1));
  if (!size) return nullptr;
  const auto font = extract_font(args, 2);
  if (!font) return nullptr;

  // Without fallback: characters the face lacks are measured as its missing glyph.
  const ShapedRun run = text::shape_run(text::face_for_selector(*font), *text, *size);
  float advance = 0;
  for (const ShapedGlyph& glyph : run.glyphs) advance += glyph.advance;
  return PyFloat_FromDouble(advance);
}

// The metrics of the selected face at the size of argument 0, the font in argument 1.
std::optional<text::FaceVMetrics> vmetrics_for(const Arguments& args) {
  const auto size = extract_f32(args[0], args.name(0));
  if (!size) return std::nullopt;
  const auto font = extract_font(args, 1);
  if (!font) return std::nullopt;
  return text::face_vmetrics(text::face_for_selector(*font), *size);
}

PyObject* font_vmetrics_body(PyObject* self, const Arguments& args) {
  auto scene = SharedScene::borrow(self);
  if (!scene) return nullptr;
  const auto m = vmetrics_for(args);
  if (!m) return nullptr;
  return float_tuple({m->ascent, m->descent, m->line_gap});
}

PyObject* text_decorations_body(PyObject* self, const Arguments& args) {
  auto scene = SharedScene::borrow(self);
  if (!scene) return nullptr;
  const auto m = vmetrics_for(args);
  if (!m) return nullptr;
  return float_tuple(
      {m->underline_offset, m->underline_thickness, m->strikeout_offset, m->strikeout_thickness});
}

PyObject* missing_glyphs_body(PyObject* self, const Arguments& args) {
  auto scene = SharedScene::borrow(self);
  if (!scene) return nullptr;
  const auto text = extract_str(args[0], args.name(0));
  if (!text) return nullptr;
  const auto font = extract_font(args, 1);
  if (!font) return nullptr;

  std::vector<char32_t> missing = text::missing_chars(text::face_for_selector(*font), *text);
  // The chain is built only when the selected face lacks something.
  if (!missing.empty()) {
    missing = text::chars_missing_from_chain(missing, text::text_fallback_chain());
  }
  std::vector<std::string> characters;
  characters.reserve(missing.size());
  for (const char32_t c : missing) {
    std::string utf8;
    text::append_utf8(utf8, c);
    characters.push_back(std::move(utf8));
  }
  return str_list_result(characters);
}

constexpr FastFunction kAddText{
    "Scene", "add_text",
    "add_text($self, x, y, text, size, color=..., font=\"body\")\n--\n\n"
    "Shape `text` at `size` points with the face that `font` selects, falling back\n"
    "per character to the faces that have what it lacks, and append it with its\n"
    "baseline origin at `(x, y)`. `color` is `(r, g, b, a)`, opaque black when\n"
    "omitted.",
    &add_text_body};

constexpr FastFunction kMeasureText{
    "Scene", "measure_text",
    "measure_text($self, text, size, font=\"body\")\n--\n\n"
    "The advance of `text` in points, shaped with the selected face alone (no\n"
    "fallback).",
    &measure_text_body};

constexpr FastFunction kFontVmetrics{
    "Scene", "font_vmetrics",
    "font_vmetrics($self, size, font=\"body\")\n--\n\n"
    "`(ascent, descent, line_gap)` of the selected face at `size`, in points.",
    &font_vmetrics_body};

constexpr FastFunction kTextDecorations{
    "Scene", "text_decorations",
    "text_decorations($self, size, font=\"body\")\n--\n\n"
    "`(underline_offset, underline_thickness, strikeout_offset,\n"
    "strikeout_thickness)` of the selected face at `size`, in points; the offsets\n"
    "are relative to the baseline, positive downwards.",
    &text_decorations_body};

constexpr FastFunction kMissingGlyphs{
    "Scene", "missing_glyphs",
    "missing_glyphs($self, text, font=\"body\")\n--\n\n"
    "The characters of `text` that neither the selected face nor any fallback face\n"
    "can draw, each once, in order of first appearance.",
    &missing_glyphs_body};

PyMethodDef g_methods[] = {method_def<kAddText>(), method_def<kMeasureText>(),
                           method_def<kFontVmetrics>(), method_def<kTextDecorations>(),
                           method_def<kMissingGlyphs>()};

}  // namespace

std::span<PyMethodDef> scene_text_methods() { return g_methods; }

}  // namespace tarnwick::py
