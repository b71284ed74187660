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
    if (table.size() < kSize) return std::nullopt;
    return HeadTable{text::read_i16(table, 36), text::read_i16(table, 38),
                     text::read_i16(table, 40), text::read_i16(table, 42)};
  }
};

bool has_table(hb_face_t* face, hb_tag_t tag) {
  HbBlob table(hb_face_reference_table(face, tag));
  return hb_blob_get_length(table.get()) > 0;
}

}  // namespace

std::optional<FontProgram> FontProgram::open(SharedBytes bytes, std::uint32_t face_index) {
  if (!bytes) return std::nullopt;
  FontProgram program;
  program.blob_.reset(hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                                     static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr));
  program.face_.reset(hb_face_create(program.blob_.get(), face_index));
  // HarfBuzz accepts any bytes and gives an empty face for those that are not a font.
  program.glyph_count_ = hb_face_get_glyph_count(program.face_.get());
  if (program.glyph_count_ == 0) return std::nullopt;
  program.bytes_ = std::move(bytes);
  program.font_.reset(hb_font_create(program.face_.get()));
  program.units_per_em_ = static_cast<std::uint16_t>(hb_face_get_upem(program.face_.get()));
  hb_face_t* face = program.face_.get();
  if (has_table(face, HB_TAG('g', 'l', 'y', 'f')) && has_table(face, HB_TAG('l', 'o', 'c', 'a'))) {
    program.format_ = OutlineFormat::TrueType;
  } else if (has_table(face, HB_TAG('C', 'F', 'F', ' '))) {
    program.format_ = OutlineFormat::Cff;
  }
  return program;
}

float FontProgram::width_1000(std::uint32_t glyph) const {
  const hb_position_t advance = hb_font_get_glyph_h_advance(font_.get(), glyph);
  return static_cast<float>(static_cast<double>(advance) * 1000.0 / units_per_em_);
}

DescriptorMetrics FontProgram::descriptor_metrics() const {
  const double to_1000 = 1000.0 / units_per_em_;
  const auto scaled = [&](double v) { return static_cast<float>(v * to_1000); };
  DescriptorMetrics metrics;
  HbBlob head_blob(hb_face_reference_table(face_.get(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned length = 0;
  const char* data = hb_blob_get_data(head_blob.get(), &length);
  if (const auto head =
          HeadTable::read(std::span(reinterpret_cast<const std::uint8_t*>(data), length))) {
    metrics.bbox = {scaled(head->x_min), scaled(head->y_min), scaled(head->x_max),
                    scaled(head->y_max)};
  }
  hb_position_t value = 0;
  if (hb_ot_metrics_get_position(font_.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value)) {
    metrics.ascent = scaled(value);
  }
  if (hb_ot_metrics_get_position(font_.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value)) {
    metrics.descent = scaled(value);
  }
  metrics.cap_height = metrics.ascent;
  if (hb_ot_metrics_get_position(font_.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &value) && value > 0) {
    metrics.cap_height = scaled(value);
  }
  // The post table's angle, counter-clockwise from vertical as PDF counts it.
  metrics.italic_angle = hb_style_get_value(font_.get(), HB_STYLE_TAG_SLANT_ANGLE);
  return metrics;
}

std::string FontProgram::postscript_name() const {
  char buffer[128];
  unsigned size = sizeof buffer;
  hb_ot_name_get_utf8(face_.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                      buffer);
  std::string name;
  for (unsigned i = 0; i < size; ++i) {
    if (is_regular_name_byte(static_cast<unsigned char>(buffer[i]))) name += buffer[i];
  }
  return name.empty() ? "Font" : name;
}

void FontProgram::append_outline(PdfPath& path, std::uint32_t glyph, float size, float x,
                                 float y) const {
  text::draw_glyph_outline(font_.get(), glyph, path, x, y,
                           size / static_cast<float>(units_per_em_));
}

}  // namespace tarnwick::pdf
