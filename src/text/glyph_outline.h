#pragma once
// A glyph's unhinted outline drawn through a path builder onto a y-down surface: the pen the
// back ends that draw glyphs as paths share.

#include <hb.h>

namespace tarnwick::text {

namespace glyph_outline_detail {

// The builder and the placement of one glyph: outline point (u, v) in font units, y up, lands at
// (x + u·scale, y − v·scale).
template <class Builder>
struct Pen {
  Builder* builder;
  float x, y, scale;
  float px(float u) const { return x + u * scale; }
  float py(float v) const { return y - v * scale; }
};

template <class Builder>
Pen<Builder>& pen_of(void* data) {
  return *static_cast<Pen<Builder>*>(data);
}

template <class Builder>
hb_draw_funcs_t* pen_funcs() {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          auto& pen = pen_of<Builder>(data);
          pen.builder->move_to(pen.px(x), pen.py(y));
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          auto& pen = pen_of<Builder>(data);
          pen.builder->line_to(pen.px(x), pen.py(y));
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
           void*) {
          auto& pen = pen_of<Builder>(data);
          pen.builder->quad_to(pen.px(cx), pen.py(cy), pen.px(x), pen.py(y));
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
           float c2y, float x, float y, void*) {
          auto& pen = pen_of<Builder>(data);
          pen.builder->cubic_to(pen.px(c1x), pen.py(c1y), pen.px(c2x), pen.py(c2y), pen.px(x),
                                pen.py(y));
        },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
          pen_of<Builder>(data).builder->close();
        },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace glyph_outline_detail

// Draws the outline of `glyph` (at the font's own scale, font units) through `builder`
// (move_to, line_to, quad_to, cubic_to and close on floats), placed with its origin at (x, y) on
// a y-down surface and scaled by `scale` points per font unit.
template <class Builder>
void draw_glyph_outline(hb_font_t* font, hb_codepoint_t glyph, Builder& builder, float x, float y,
                        float scale) {
  glyph_outline_detail::Pen<Builder> pen{&builder, x, y, scale};
  hb_font_get_glyph_shape(font, glyph, glyph_outline_detail::pen_funcs<Builder>(), &pen);
}

}  // namespace tarnwick::text
