#include "svg/svg_writer.h"

#include <cmath>
#include <optional>
#include <utility>

#include "common/base64.h"
#include "common/number_text.h"
#include "core/drawable.h"
#include "core/embedded_image.h"
#include "core/image_nodes.h"
#include "core/scene_walk.h"
#include "png/png_file.h"
#include "svg/group_budget.h"
#include "svg/number_precision.h"
#include "text/shaping.h"
#include "text/utf8.h"

namespace tarnwick::svg {

namespace {

// ---- number and attribute forms -------------------------------------------------------------

void append_color(std::string& out, Rgba8 color) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '#';
  for (const std::uint8_t channel : {color.r, color.g, color.b}) {
    out += kHex[channel >> 4];
    out += kHex[channel & 15];
  }
}

void append_opacity(std::string& out, std::uint8_t alpha) {
  append_fixed(out, static_cast<double>(alpha) / 255.0, kDocumentDecimals);
}

void open_attribute(std::string& out, std::string_view name) {
  out += ' ';
  out += name;
  out += "=\"";
}

void attribute(std::string& out, std::string_view name, std::string_view value) {
  open_attribute(out, name);
  out += value;
  out += '"';
}

void decimal_attribute(std::string& out, std::string_view name, double value, int decimals) {
  open_attribute(out, name);
  append_fixed(out, value, decimals);
  out += '"';
}

void color_attribute(std::string& out, std::string_view name, Rgba8 color) {
  open_attribute(out, name);
  append_color(out, color);
  out += '"';
}

void opacity_attribute(std::string& out, std::string_view name, std::uint8_t alpha) {
  open_attribute(out, name);
  append_opacity(out, alpha);
  out += '"';
}

// fill, fill-opacity, fill-rule, then the stroke attributes or stroke="none": the paint of a
// path element and of a marker group. Lengths get `decimals`. A stroke of a width that cannot be
// drawn is none: a reader would draw its own default width.
void paint_attributes(std::string& out, const std::optional<Rgba8>& fill, FillRule fill_rule,
                      const std::optional<StrokeSpec>& stroke, int decimals) {
  if (fill) {
    color_attribute(out, "fill", *fill);
    if (fill->a != 255) opacity_attribute(out, "fill-opacity", fill->a);
  } else {
    attribute(out, "fill", "none");
  }
  if (fill_rule == FillRule::EvenOdd) attribute(out, "fill-rule", "evenodd");
  if (!stroke || !stroke_width_is_usable(stroke->width)) {
    attribute(out, "stroke", "none");
    return;
  }
  color_attribute(out, "stroke", stroke->color);
  decimal_attribute(out, "stroke-width", stroke->width, decimals);
  if (stroke->color.a != 255) opacity_attribute(out, "stroke-opacity", stroke->color.a);
  if (stroke->cap == LineCap::Round) attribute(out, "stroke-linecap", "round");
  if (stroke->cap == LineCap::Square) attribute(out, "stroke-linecap", "square");
  if (stroke->join == LineJoin::Round) attribute(out, "stroke-linejoin", "round");
  if (stroke->join == LineJoin::Bevel) attribute(out, "stroke-linejoin", "bevel");
  if (stroke->dash) {
    open_attribute(out, "stroke-dasharray");
    for (std::size_t i = 0; i < stroke->dash->size(); ++i) {
      if (i > 0) out += ',';
      append_fixed(out, static_cast<double>((*stroke->dash)[i]), decimals);
    }
    out += '"';
  }
}

// The length of the character at `i` when XML 1.0 does not allow it in a document (C0 controls
// other than tab, line feed and carriage return, and U+FFFE, U+FFFF), else 0. Such characters are
// left out of text content so that the document stays well-formed.
std::size_t disallowed_character_length(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20) return byte == '\t' || byte == '\n' || byte == '\r' ? 0 : 1;
  if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
    return 3;
  }
  return 0;
}

// Text content: the four markup characters become entity references, and the disallowed
// characters are left out.
void append_text_content(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::size_t skipped = disallowed_character_length(text, i)) {
      i += skipped - 1;
      continue;
    }
    const char c = text[i];
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
}

// ---- the writer -----------------------------------------------------------------------------

struct SvgWriter {
  SvgWriter(const SvgFontTable& font_table, double resolution, std::span<const SceneNode> root)
      : fonts(&font_table), dpi(resolution), budget(root) {}

  std::string body;
  std::string defs;
  const SvgFontTable* fonts = nullptr;
  std::uint64_t clip_counter = 0;
  std::uint64_t marker_counter = 0;
  double dpi = 200;
  // The decimals of every number, and the transform of the groups being written.
  GroupBudget budget;

  // Decimals of the coordinates and lengths of the nodes being written.
  int decimals() const { return budget.decimals(); }
  // The first image that could not be encoded for want of memory: the document fails with it.
  std::optional<Error> failure;
};

// "{prefix}{counter}", advancing the counter.
std::string counted_id(std::string_view prefix, std::uint64_t& counter) {
  std::string id(prefix);
  id += std::to_string(counter++);
  return id;
}

void write_path(SvgWriter& writer, const PathNode& node) {
  std::string& out = writer.body;
  out += "<path";
  open_attribute(out, "d");
  svg_path_data(out, node.path, writer.decimals());
  out += '"';
  paint_attributes(out, node.fill, node.fill_rule, node.stroke, writer.decimals());
  out += "/>\n";
}

// One coordinate per glyph whose character is in the text content: a reader hands the n-th
// position to the n-th character it reads, so the glyph of a character left out of the content
// gives up its position too.
void append_coordinate_list(std::string& out, double origin, const ShapedRun& run,
                            float ShapedGlyph::*coordinate, int decimals) {
  bool first = true;
  for (const ShapedGlyph& glyph : run.glyphs) {
    if (glyph.cluster < run.text.size() && disallowed_character_length(run.text, glyph.cluster)) {
      continue;
    }
    if (!first) out += ' ';
    first = false;
    append_fixed(out, origin + static_cast<double>(glyph.*coordinate), decimals);
  }
}

void glyph_position_attributes(std::string& out, const TextNode& node, const ShapedRun& run,
                               int decimals) {
  open_attribute(out, "x");
  append_coordinate_list(out, node.x, run, &ShapedGlyph::x, decimals);
  out += '"';
  open_attribute(out, "y");
  append_coordinate_list(out, node.y, run, &ShapedGlyph::y, decimals);
  out += '"';
}

// The run's origin and its width, for a reader that shapes the run itself.
void run_start_attributes(std::string& out, const TextNode& node, const ShapedRun& run,
                          int decimals) {
  // The first glyph's offset from the pen is not kept; the first glyph of a run is a base, which
  // the shaper does not move.
  decimal_attribute(out, "x", node.x + static_cast<double>(run.glyphs.front().x), decimals);
  decimal_attribute(out, "y", node.y, decimals);
  const float width = run_width(run);
  if (std::isfinite(width) && width > 0) decimal_attribute(out, "textLength", width, decimals);
}

// Where each glyph is the face's own glyph for one character, every character gets its glyph's
// position. Elsewhere (ligatures, joined or substituted forms, marks merged into their base's
// cluster, reordered or decomposed clusters) readers would hand the glyph positions to the wrong
// characters, and they break shaping at every absolutely placed character. Such a run gets its start only and is shaped by the reader, which
// draws the same glyphs from the embedded font; its length pins the reader's advances, which
// drift from ours at small sizes, to the run's width. Right-to-left text is shaped in logical
// order, left to right, so such a run must not be reordered by the reader either.
void write_text(SvgWriter& writer, const TextNode& node) {
  std::string& out = writer.body;
  for (const ShapedRun& run : node.runs) {
    if (run.glyphs.empty()) continue;
    const bool follows_characters = text::glyphs_follow_characters(run);
    out += "<text";
    if (follows_characters) {
      glyph_position_attributes(out, node, run, writer.decimals());
    } else {
      run_start_attributes(out, node, run, writer.decimals());
    }
    open_attribute(out, "font-family");
    out += '\'';
    out += writer.fonts->family_of(run.font_bytes);
    out += "', sans-serif\"";
    open_attribute(out, "font-size");
    append_shortest(out, run.size);
    out += '"';
    color_attribute(out, "fill", node.color);
    if (node.color.a != 255) opacity_attribute(out, "opacity", node.color.a);
    if (!follows_characters && text::has_right_to_left_characters(run.text)) {
      attribute(out, "direction", "ltr");
      attribute(out, "unicode-bidi", "bidi-override");
    }
    attribute(out, "xml:space", "preserve");
    out += '>';
    append_text_content(out, run.text);
    out += "</text>\n";
  }
}

void write_image(SvgWriter& writer, const ImageNode& node) {
  if (writer.failure) return;
  const ImageDestination place = image_destination(node);
  // Past the allocation limit nothing can be embedded.
  const auto image = embedded_image(node, place, writer.budget.transform(), writer.dpi);
  if (!image) return;
  // A zero-sized image or a pixel buffer of the wrong length cannot be encoded; it is left out,
  // as the raster renderer leaves it out.
  if (!has_full_pixel_grid(*image)) return;
  const auto png = png::encode_rgba_png(*image->pixels, image->width, image->height);
  if (!png) {
    writer.failure = png.error();
    return;
  }

  std::string& out = writer.body;
  out += "<image";
  const int decimals = writer.decimals();
  decimal_attribute(out, "x", place.left, decimals);
  decimal_attribute(out, "y", place.top, decimals);
  decimal_attribute(out, "width", place.width, decimals);
  decimal_attribute(out, "height", place.height, decimals);
  attribute(out, "preserveAspectRatio", "none");
  open_attribute(out, "xlink:href");
  out += "data:image/png;base64,";
  append_base64(out, *png);
  out += "\"/>\n";
}

void write_markers(SvgWriter& writer, const MarkersNode& node) {
  if (node.positions.empty()) return;
  const std::string id = counted_id("m", writer.marker_counter);
  std::string& defs = writer.defs;
  defs += "<path";
  attribute(defs, "id", id);
  open_attribute(defs, "d");
  // The template is drawn in the space of the use elements that place it.
  svg_path_data(defs, node.template_path, writer.decimals());
  defs += "\"/>\n";

  std::string& out = writer.body;
  out += "<g";
  paint_attributes(out, node.fill, node.fill_rule, node.stroke, writer.decimals());
  out += ">\n";
  std::string href = "#";
  href += id;
  const std::size_t count =
      node.colors ? std::min(node.colors->size(), node.positions.size()) : node.positions.size();
  // A `use` without its own fill-opacity inherits the group's, so an opaque marker colour has to
  // say it is opaque where the group's fill is not.
  const bool group_fill_translucent = node.fill && node.fill->a != 255;
  for (std::size_t i = 0; i < count; ++i) {
    out += "<use";
    attribute(out, "xlink:href", href);
    decimal_attribute(out, "x", node.positions[i].x, writer.decimals());
    decimal_attribute(out, "y", node.positions[i].y, writer.decimals());
    if (node.colors) {
      const Rgba8 color = (*node.colors)[i];
      color_attribute(out, "fill", color);
      if (color.a != 255 || group_fill_translucent) {
        opacity_attribute(out, "fill-opacity", color.a);
      }
    }
    out += "/>\n";
  }
  out += "</g>\n";
}

// "matrix(a,b,c,d,e,f)": the entries of each axis with the decimals of that axis, the
// translation in the parent's units.
void append_matrix(std::string& out, const Affine& m, MatrixDecimals decimals) {
  const AxisDecimals axis = decimals.axis;
  const std::pair<double, int> entries[] = {{m.a, axis.x}, {m.b, axis.x}, {m.c, axis.y},
                                            {m.d, axis.y}, {m.e, decimals.translation},
                                            {m.f, decimals.translation}};
  out += "matrix(";
  for (const auto& [value, count] : entries) {
    append_fixed(out, value, count);
    out += ',';
  }
  out.back() = ')';
}

// The start tag of a group, and its clip path in the definitions. The writer is already in the
// group's own space, where its clip lies; `matrix` are the decimals of its transform.
void open_group(SvgWriter& writer, const GroupNode& group, MatrixDecimals matrix) {
  std::string attributes;
  if (!group.transform.is_identity()) {
    open_attribute(attributes, "transform");
    append_matrix(attributes, group.transform, matrix);
    attributes += '"';
  }
  if (group.opacity < 1.0f) {
    decimal_attribute(attributes, "opacity", static_cast<double>(group.opacity),
                      kDocumentDecimals);
  }
  // A clip path that cannot be drawn leaves the group unclipped; a reader would hide it all.
  if (group.clip && path_shape(group.clip->path).drawable()) {
    const std::string id = counted_id("clip", writer.clip_counter);
    std::string& defs = writer.defs;
    defs += "<clipPath";
    attribute(defs, "id", id);
    attribute(defs, "clipPathUnits", "userSpaceOnUse");
    defs += "><path";
    open_attribute(defs, "d");
    svg_path_data(defs, group.clip->path, writer.decimals());
    defs += '"';
    if (group.clip->fill_rule == FillRule::EvenOdd) attribute(defs, "clip-rule", "evenodd");
    defs += "/></clipPath>\n";
    open_attribute(attributes, "clip-path");
    attributes += "url(#";
    attributes += id;
    attributes += ")\"";
  }
  writer.body += "<g";
  writer.body += attributes;
  writer.body += ">\n";
}

// The nodes in document order; a group's children go between its start and end tags, written
// under its transform.
class NodeWriting {
 public:
  explicit NodeWriting(SvgWriter& writer) : writer_(writer) {}

  void operator()(const PathNode& node) { write_path(writer_, node); }
  void operator()(const TextNode& node) { write_text(writer_, node); }
  void operator()(const ImageNode& node) { write_image(writer_, node); }
  void operator()(const MarkersNode& node) { write_markers(writer_, node); }
  // A group whose transform cannot be drawn is left out with its children; a reader would draw
  // them untransformed.
  bool enter_group(const GroupNode& group) {
    if (!transform_is_drawable(group.transform)) return false;
    open_group(writer_, group, writer_.budget.enter(group));
    return true;
  }
  void leave_group(const GroupNode& group) {
    writer_.budget.leave(group);
    writer_.body += "</g>\n";
  }

 private:
  SvgWriter& writer_;
};

}  // namespace

void svg_path_data(std::string& out, const Path& path, int decimals) {
  const std::size_t start = out.size();
  for (const PathElement& element : path) {
    switch (element.verb) {
      case PathVerb::MoveTo: out += 'M'; break;
      case PathVerb::LineTo: out += 'L'; break;
      case PathVerb::QuadTo: out += 'Q'; break;
      case PathVerb::CurveTo: out += 'C'; break;
      case PathVerb::Close: out += 'Z'; break;
    }
    for (int k = 0; k < element.point_count(); ++k) {
      if (k > 0) out += ' ';
      append_fixed(out, element.points[k].x, decimals);
      out += ' ';
      append_fixed(out, element.points[k].y, decimals);
    }
    out += ' ';
  }
  if (out.size() > start) out.pop_back();
}

Result<std::string> write_svg_document(const Scene& scene, double dpi) {
  const SvgFontTable fonts = collect_font_faces(scene.root);
  SvgWriter writer(fonts, dpi, scene.root);
  NodeWriting writing(writer);
  walk_scene(scene.root, writing);
  if (writer.failure) return std::move(*writer.failure);

  std::string document;
  document.reserve(writer.body.size() + writer.defs.size() + fonts.style.size() + 512);
  document += "<?xml";
  attribute(document, "version", "1.0");
  attribute(document, "encoding", "UTF-8");
  document += "?>\n<svg";
  attribute(document, "xmlns", "http://www.w3.org/2000/svg");
  attribute(document, "xmlns:xlink", "http://www.w3.org/1999/xlink");
  open_attribute(document, "width");
  append_shortest(document, scene.width);
  document += "pt\"";
  open_attribute(document, "height");
  append_shortest(document, scene.height);
  document += "pt\"";
  open_attribute(document, "viewBox");
  document += "0 0 ";
  append_shortest(document, scene.width);
  document += ' ';
  append_shortest(document, scene.height);
  document += "\">\n";
  if (!fonts.style.empty() || !writer.defs.empty()) {
    document += "<defs>";
    if (!fonts.style.empty()) {
      document += "<style>\n";
      document += fonts.style;
      document += "</style>";
    }
    document += writer.defs;
    document += "</defs>\n";
  }
  document += writer.body;
  document += "</svg>\n";
  return document;
}

}  // namespace tarnwick::svg
