/*
 * Wraps a face and the bytes under it, turning HarfBuzz values in font units into the thousandths
 * of an em that PDF font dictionaries use. Every metric divides by units_per_em, and a table or
 * metric the face lacks leaves its descriptor field at zero.
 */
#include "pdf/font_program.h"

#include <hb-ot.h>

#include <span>

#include "pdf/pdf_syntax.h"
#include "text/glyph_outline.h"
#include "text/sfnt.h"

namespace tarnwick::pdf {

namespace {

// The fields of the font header the descriptor needs.
struct HeadTable {
  static constexpr std::size_t kSize = 54;
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;

  static std::optional<HeadTable> read(std::span<const std::uint8_t> table) {
    // A head table shorter than kSize yields nothing, leaving the bounding box all zero.
    if (table.size() < kSize) return std::nullopt;
    return HeadTable{text::read_i16(table, 36), text::read_i16(table, 38),
                     text::read_i16(table, 40), text::read_i16(table, 42)};
  }
};

}  // namespace

std::optional<FontProgram> FontProgram::open(SharedBytes bytes, std::uint32_t face_index) {
  std::shared_ptr<const text::Face> face = text::cached_face({bytes, face_index});
  if (!face) return std::nullopt;
  return FontProgram(std::move(bytes), std::move(face));
}

float FontProgram::width_1000(std::uint32_t glyph) const {
  const hb_position_t advance = hb_font_get_glyph_h_advance(face_->font(), glyph);
  // Computed in double before narrowing: an advance of 1229 at 2048 units per em gives about
  // 600.1.
  return static_cast<float>(static_cast<double>(advance) * 1000.0 / units_per_em());
}

DescriptorMetrics FontProgram::descriptor_metrics() const {
  const double to_1000 = 1000.0 / units_per_em();
  const auto scaled = [&](double v) { return static_cast<float>(v * to_1000); };
  DescriptorMetrics metrics;
  HbBlob head_blob(hb_face_reference_table(face(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned length = 0;
  const char* data = hb_blob_get_data(head_blob.get(), &length);
  if (const auto head =
          HeadTable::read(std::span(reinterpret_cast<const std::uint8_t*>(data), length))) {
    metrics.bbox = {scaled(head->x_min), scaled(head->y_min), scaled(head->x_max),
                    scaled(head->y_max)};
  }
  hb_position_t value = 0;
  if (hb_ot_metrics_get_position(face_->font(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value)) {
    metrics.ascent = scaled(value);
  }
  if (hb_ot_metrics_get_position(face_->font(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value)) {
    metrics.descent = scaled(value);
  }
  // Cap height starts as the ascent and is replaced only by a positive cap-height metric.
  metrics.cap_height = metrics.ascent;
  if (hb_ot_metrics_get_position(face_->font(), HB_OT_METRICS_TAG_CAP_HEIGHT, &value) && value > 0) {
    metrics.cap_height = scaled(value);
  }
  // The post table's angle, counter-clockwise from vertical as PDF counts it.
  metrics.italic_angle = hb_style_get_value(face_->font(), HB_STYLE_TAG_SLANT_ANGLE);
  return metrics;
}

std::string FontProgram::postscript_name() const {
  char buffer[128];
  // size goes in as the buffer's capacity and comes back as the count of bytes written, which
  // bounds the loop; a longer name comes back shortened.
  unsigned size = sizeof buffer;
  hb_ot_name_get_utf8(face(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                      buffer);
  std::string name;
  for (unsigned i = 0; i < size; ++i) {
    if (is_regular_name_byte(static_cast<unsigned char>(buffer[i]))) name += buffer[i];
  }
  // A name left empty after filtering becomes "Font", so BaseFont never ends at the "+" of the
  // tag.
  return name.empty() ? "Font" : name;
}

void FontProgram::append_outline(PdfPath& path, std::uint32_t glyph, float size, float x,
                                 float y) const {
  // size / units_per_em turns font units into points: at 12 points and 1000 units per em each unit
  // becomes 0.012.
  text::draw_glyph_outline(face_->font(), glyph, path, x, y,
                           size / static_cast<float>(units_per_em()));
}

}  // namespace tarnwick::pdf
