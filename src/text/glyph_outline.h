#pragma once
// A glyph's unhinted outline as HarfBuzz draws it, and the pens that receive it: the box of its
// points, and a path builder that places it on a y-down surface. Every pen goes through one
// table of draw callbacks.

#include <hb.h>

#include <cstddef>
#include <limits>

namespace tarnwick::text {

// Receives an outline in font units at the font's own scale, y up.
class OutlineSink {
 public:
  virtual void move_to(float x, float y) = 0;
  virtual void line_to(float x, float y) = 0;
  virtual void quad_to(float cx, float cy, float x, float y) = 0;
  virtual void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
  virtual void close() = 0;

 protected:
  ~OutlineSink() = default;
};

// Draws the glyph's unhinted outline into the sink; a glyph without outline draws nothing.
void draw_outline(hb_font_t* font, hb_codepoint_t glyph, OutlineSink& sink);

// The box of every point an outline gives, control points included: font units, y up.
class OutlineBounds final : public OutlineSink {
 public:
  void move_to(float x, float y) override { add(x, y); }
  void line_to(float x, float y) override { add(x, y); }
  void quad_to(float cx, float cy, float x, float y) override {
    add(cx, cy);
    add(x, y);
  }
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
    add(c1x, c1y);
    add(c2x, c2y);
    add(x, y);
  }
  void close() override {}

  bool empty() const { return points_ == 0; }
  bool finite() const { return finite_; }
  float x_min() const { return x_min_; }
  float y_min() const { return y_min_; }
  float x_max() const { return x_max_; }
  float y_max() const { return y_max_; }

 private:
  void add(float x, float y);

  static constexpr float kInf = std::numeric_limits<float>::infinity();
  std::size_t points_ = 0;
  bool finite_ = true;
  float x_min_ = kInf, y_min_ = kInf, x_max_ = -kInf, y_max_ = -kInf;
};

// Where the back ends put an outline: font-unit point (u, v), y up, lands at
// (x + u·scale, y − v·scale) on a y-down surface, in 32-bit floats.
struct SurfacePlacement {
  float x, y, scale;
  float px(float u) const { return x + u * scale; }
  float py(float v) const { return y - v * scale; }
};

// Feeds an outline to a path builder (move_to, line_to, quad_to, cubic_to and close on the
// placement's coordinates), each point mapped by the placement (px, py).
template <class Builder, class Placement = SurfacePlacement>
class GlyphPen final : public OutlineSink {
 public:
  GlyphPen(Builder& builder, Placement placement) : builder_(builder), place_(placement) {}

  void move_to(float x, float y) override { builder_.move_to(place_.px(x), place_.py(y)); }
  void line_to(float x, float y) override { builder_.line_to(place_.px(x), place_.py(y)); }
  void quad_to(float cx, float cy, float x, float y) override {
    builder_.quad_to(place_.px(cx), place_.py(cy), place_.px(x), place_.py(y));
  }
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
    builder_.cubic_to(place_.px(c1x), place_.py(c1y), place_.px(c2x), place_.py(c2y),
                      place_.px(x), place_.py(y));
  }
  void close() override { builder_.close(); }

 private:
  Builder& builder_;
  Placement place_;
};

// Draws the outline of `glyph` through `builder`, placed with its origin at (x, y) on a y-down
// surface and scaled by `scale` points per font unit.
template <class Builder>
void draw_glyph_outline(hb_font_t* font, hb_codepoint_t glyph, Builder& builder, float x, float y,
                        float scale) {
  GlyphPen<Builder> pen(builder, SurfacePlacement{x, y, scale});
  draw_outline(font, glyph, pen);
}

}  // namespace tarnwick::text
