/*
 * Connects HarfBuzz glyph drawing to OutlineSink. One immutable table of draw callbacks forwards
 * each move, line, quadratic, cubic and close to the sink passed as draw data, and OutlineBounds
 * folds the points it receives into a box.
 */
#include "text/glyph_outline.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::text {

namespace {

// The cast is sound only because draw_outline passes the address as an OutlineSink*, never as a
// pointer to a derived pen.
OutlineSink& sink_of(void* data) { return *static_cast<OutlineSink*>(data); }

// Made once and shared by every thread: the table is immutable.
hb_draw_funcs_t* sink_funcs() {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    // The lambdas capture nothing, so they convert to plain function pointers; each is registered
    // with no user data and no destroy callback.
    hb_draw_funcs_set_move_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          sink_of(data).move_to(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          sink_of(data).line_to(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
           void*) { sink_of(data).quad_to(cx, cy, x, y); },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
           float c2y, float x, float y, void*) { sink_of(data).cubic_to(c1x, c1y, c2x, c2y, x, y); },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        f, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { sink_of(data).close(); },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

void draw_outline(hb_font_t* font, hb_codepoint_t glyph, OutlineSink& sink) {
  hb_font_get_glyph_shape(font, glyph, sink_funcs(), &sink);
}

void OutlineBounds::add(float x, float y) {
  ++points_;
  // Once a non-finite coordinate is seen, finite_ stays false. A NaN leaves the box unchanged,
  // because std::min and std::max return their first argument when compared with NaN; an infinity
  // widens the box.
  finite_ = finite_ && std::isfinite(x) && std::isfinite(y);
  x_min_ = std::min(x_min_, x);
  x_max_ = std::max(x_max_, x);
  y_min_ = std::min(y_min_, y);
  y_max_ = std::max(y_max_, y);
}

}  // namespace tarnwick::text
