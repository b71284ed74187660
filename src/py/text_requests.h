#pragma once
// The parameters shared by the text and math methods of Scene: a label placed at a baseline
// origin (add_text, add_math), and a text measured at a size (measure_text, measure_math,
// math_unknown_commands), each with the font selector.

#include <string_view>

#include "core/scene.h"
#include "py/binding/convert.h"
#include "py/binding/parameters.h"

namespace tarnwick::py {

struct AddTextRequest {
  double x = 0, y = 0;
  std::string_view text;
  float size = 0;
  Rgba8 color{0, 0, 0, 255};
  std::string_view font = "body";
};

inline constexpr auto kAddTextParameters = parameters<AddTextRequest>(
    required<&AddTextRequest::x, extract_f64>("x"), required<&AddTextRequest::y, extract_f64>("y"),
    required<&AddTextRequest::text, extract_str>("text"),
    required<&AddTextRequest::size, extract_f32>("size"),
    defaulted<&AddTextRequest::color, extract_rgba>("color", "..."),
    defaulted<&AddTextRequest::font, extract_str>("font", "\"body\""));

// Text and size in points, with the face a `font` selector names.
struct TextRequest {
  std::string_view text;
  float size = 0;
  std::string_view font = "body";
};

inline constexpr auto kMeasureTextParameters =
    parameters<TextRequest>(required<&TextRequest::text, extract_str>("text"),
                            required<&TextRequest::size, extract_f32>("size"),
                            defaulted<&TextRequest::font, extract_str>("font", "\"body\""));

}  // namespace tarnwick::py
