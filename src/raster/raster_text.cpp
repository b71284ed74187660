#include "raster/raster_text.h"

#include <hb.h>

#include "common/fault.h"
#include "raster/raster_path.h"
#include "text/glyph_outline.h"
#include "text/hb_handles.h"

namespace tarnwick::raster {

namespace {

void draw_run(Canvas& canvas, const ShapedRun& run, const TextNode& node, const Paint& paint,
              const Affine& transform, const CoverageMask* mask) {
  if (!run.font_bytes) raise_fault("invalid font data: a text run without font bytes");
  const std::vector<std::uint8_t>& bytes = *run.font_bytes;
  text::HbBlob blob(hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr));
  text::HbFace face(hb_face_create(blob.get(), run.face_index));
  // HarfBuzz accepts any bytes and gives an empty face for those that are not a font.
  if (hb_face_get_glyph_count(face.get()) == 0) raise_fault("invalid font data");
  text::HbFont font(hb_font_create(face.get()));
  const float scale = run.size / static_cast<float>(hb_face_get_upem(face.get()));
  const float node_x = static_cast<float>(node.x), node_y = static_cast<float>(node.y);
  for (const ShapedGlyph& glyph : run.glyphs) {
    // The outline in font units, y up, becomes scene points, y down, at the glyph's origin.
    RasterPathBuilder builder;
    text::draw_glyph_outline(font.get(), glyph.glyph_id, builder, node_x + glyph.x,
                             node_y + glyph.y, scale);
    // A glyph without outline (a space) has no points and is refused here.
    if (auto path = builder.finish()) {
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
