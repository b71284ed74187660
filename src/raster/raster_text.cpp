#include "raster/raster_text.h"

#include <hb.h>

#include <memory>

#include "common/fault.h"
#include "raster/raster_path.h"

namespace tarnwick::raster {

namespace {

struct BlobDeleter {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct FaceDeleter {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct FontDeleter {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};

// Receives one glyph's outline in font units (y up) and builds its path in scene points (y
// down) at the glyph's origin.
struct RasterGlyphPen {
  RasterPathBuilder path;
  float origin_x = 0;
  float origin_y = 0;
  float scale = 0;  // points per font unit

  float x(float u) const { return origin_x + u * scale; }
  float y(float v) const { return origin_y - v * scale; }
};

RasterGlyphPen& pen_of(void* draw_data) { return *static_cast<RasterGlyphPen*>(draw_data); }

void pen_move_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  RasterGlyphPen& pen = pen_of(data);
  pen.path.move_to(pen.x(x), pen.y(y));
}

void pen_line_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  RasterGlyphPen& pen = pen_of(data);
  pen.path.line_to(pen.x(x), pen.y(y));
}

void pen_quad_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x,
                 float y, void*) {
  RasterGlyphPen& pen = pen_of(data);
  pen.path.quad_to(pen.x(cx), pen.y(cy), pen.x(x), pen.y(y));
}

void pen_cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
                  float c2y, float x, float y, void*) {
  RasterGlyphPen& pen = pen_of(data);
  pen.path.cubic_to(pen.x(c1x), pen.y(c1y), pen.x(c2x), pen.y(c2y), pen.x(x), pen.y(y));
}

void pen_close(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { pen_of(data).path.close(); }

hb_draw_funcs_t* glyph_pen_funcs() {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, pen_move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, pen_line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, pen_quad_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, pen_cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, pen_close, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

void draw_run(Canvas& canvas, const ShapedRun& run, const TextNode& node, const Paint& paint,
              const Affine& transform, const CoverageMask* mask) {
  if (!run.font_bytes) raise_fault("invalid font data: a text run without font bytes");
  const std::vector<std::uint8_t>& bytes = *run.font_bytes;
  std::unique_ptr<hb_blob_t, BlobDeleter> blob(hb_blob_create(
      reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
      HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  std::unique_ptr<hb_face_t, FaceDeleter> face(hb_face_create(blob.get(), run.face_index));
  // HarfBuzz accepts any bytes and gives an empty face for those that are not a font.
  if (hb_face_get_glyph_count(face.get()) == 0) raise_fault("invalid font data");
  std::unique_ptr<hb_font_t, FontDeleter> font(hb_font_create(face.get()));
  const float scale = run.size / static_cast<float>(hb_face_get_upem(face.get()));
  const float node_x = static_cast<float>(node.x), node_y = static_cast<float>(node.y);
  for (const ShapedGlyph& glyph : run.glyphs) {
    RasterGlyphPen pen{{}, node_x + glyph.x, node_y + glyph.y, scale};
    hb_font_get_glyph_shape(font.get(), glyph.glyph_id, glyph_pen_funcs(), &pen);
    // A glyph without outline (a space) has no points and is refused here.
    if (auto path = pen.path.finish()) {
      fill_path(canvas, *path, paint, FillRule::NonZero, transform, mask);
    }
  }
}

}  // namespace

void draw_text_raster(Canvas& canvas, const TextNode& node, const Affine& transform,
                      const CoverageMask* mask) {
  const Paint paint = paint_from(node.color);
  for (const ShapedRun& run : node.runs) draw_run(canvas, run, node, paint, transform, mask);
}

}  // namespace tarnwick::raster
