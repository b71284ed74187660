#include "pdf/pdf_backend.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fault.h"
#include "common/number_text.h"
#include "core/embedded_image.h"
#include "core/scene_walk.h"

namespace tarnwick::pdf {

namespace {

Rgb rgb_of(Rgba8 color) { return {color.r, color.g, color.b}; }

float opacity_of(Rgba8 color) { return std::min(static_cast<float>(color.a) / 255.0f, 1.0f); }

std::optional<Fill> fill_of(const std::optional<Rgba8>& color, FillRule rule) {
  if (!color) return std::nullopt;
  return Fill{rgb_of(*color), opacity_of(*color), rule};
}

std::optional<Stroke> stroke_of(const std::optional<StrokeSpec>& spec) {
  if (!spec) return std::nullopt;
  return pdf_stroke_from_spec(*spec);
}

bool is_identity(const Affine& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

// A translation to a point, or none when the point is not finite in 32 bits.
std::optional<Transform> translation_to(double x, double y) {
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
  return Transform::translate(fx, fy);
}

// ---- leaf nodes -------------------------------------------------------------------------------

void draw_path_node(PdfDocument& document, const PathNode& node) {
  const std::optional<PdfPath> path = pdf_path_from_elements(node.path);
  if (!path) return;
  document.set_fill(fill_of(node.fill, node.fill_rule));
  document.set_stroke(stroke_of(node.stroke));
  document.draw_path(*path);
}

// One record per glyph; lengths in units of the run's size.
std::vector<GlyphRecord> glyph_records(const ShapedRun& run) {
  std::vector<GlyphRecord> records;
  records.reserve(run.glyphs.size());
  float pen = 0;
  const std::size_t length = run.text.size();
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    const ShapedGlyph& glyph = run.glyphs[i];
    std::size_t end = length;
    if (i + 1 < run.glyphs.size()) {
      end = std::min<std::size_t>(length, std::max(glyph.cluster, run.glyphs[i + 1].cluster));
    }
    records.push_back({glyph.glyph_id, glyph.cluster, end, glyph.advance / run.size,
                       (glyph.x - pen) / run.size, -glyph.y / run.size, 0.0f});
    pen += glyph.advance;
  }
  return records;
}

void draw_text_node(PdfRenderContext& context, PdfDocument& document, const TextNode& node) {
  document.set_fill(Fill{rgb_of(node.color), opacity_of(node.color), FillRule::NonZero});
  document.set_stroke(std::nullopt);
  const auto x = static_cast<float>(node.x), y = static_cast<float>(node.y);
  for (const ShapedRun& run : node.runs) {
    if (run.glyphs.empty()) continue;
    auto [cached, inserted] = context.font_cache.try_emplace(run.font_bytes.get());
    if (inserted) {
      const auto font = document.create_font(run.font_bytes, run.face_index);
      if (!font) raise_fault("invalid font data");
      cached->second = *font;
    }
    const std::vector<GlyphRecord> records = glyph_records(run);
    document.draw_glyphs(x, y, cached->second, run.size, records, run.text);
  }
}

void draw_image_node(PdfRenderContext& context, PdfDocument& document, const ImageNode& node) {
  const ImageDestination place = image_destination(node);
  const std::optional<Transform> placement = translation_to(place.left, place.top);
  const auto width = static_cast<float>(place.width), height = static_cast<float>(place.height);
  // An image that would not be drawn is not embedded either.
  if (!placement || !(width > 0) || !(height > 0) || !std::isfinite(width) ||
      !std::isfinite(height)) {
    return;
  }
  // Past the allocation limit nothing can be embedded.
  const auto image = embedded_image(node, place, context.transform.current(), context.dpi);
  if (!image || !image->pixels) return;
  // The writer refuses what it cannot encode (no pixels, a buffer of the wrong length).
  const auto handle = document.create_image(*image->pixels, image->width, image->height);
  if (!handle) return;
  document.push_transform(*placement);
  document.draw_image(*handle, width, height);
  document.pop();
}

void draw_markers_node(PdfDocument& document, const MarkersNode& node) {
  const std::optional<PdfPath> marker = pdf_path_from_elements(node.template_path);
  if (!marker) return;
  if (node.colors) {
    const std::size_t count = std::min(node.colors->size(), node.positions.size());
    document.set_stroke(stroke_of(node.stroke));
    for (std::size_t i = 0; i < count; ++i) {
      const auto placement = translation_to(node.positions[i].x, node.positions[i].y);
      if (!placement) continue;
      document.push_transform(*placement);
      document.set_fill(fill_of((*node.colors)[i], node.fill_rule));
      document.draw_path(*marker);
      document.pop();
    }
    return;
  }
  if (node.positions.empty()) return;
  // One form holds the marker; each position places it with a translation.
  document.begin_form();
  document.set_fill(fill_of(node.fill, node.fill_rule));
  document.set_stroke(stroke_of(node.stroke));
  document.draw_path(*marker);
  const FormHandle form = document.end_form();
  for (const Point& position : node.positions) {
    const auto placement = translation_to(position.x, position.y);
    if (!placement) continue;
    document.push_transform(*placement);
    document.draw_form(form);
    document.pop();
  }
}

// ---- the walk -------------------------------------------------------------------------------

// Draws the nodes in the walk's order. A group's entry makes its pushes (transform, clip,
// opacity) and its leaving pops them, the latest first.
struct PageDrawer {
  PdfRenderContext& context;
  PdfDocument& document;
  std::vector<int> pushes;  // per entered group, innermost last

  void operator()(const PathNode& node) { draw_path_node(document, node); }
  void operator()(const TextNode& node) { draw_text_node(context, document, node); }
  void operator()(const ImageNode& node) { draw_image_node(context, document, node); }
  void operator()(const MarkersNode& node) { draw_markers_node(document, node); }

  // A group whose transform is not finite in 32 bits cannot be drawn at all: it is skipped with
  // its children.
  bool enter_group(const GroupNode& group) {
    const Affine& t = group.transform;
    int count = 0;
    if (!is_identity(t)) {
      const Transform m{static_cast<float>(t.a), static_cast<float>(t.b), static_cast<float>(t.c),
                        static_cast<float>(t.d), static_cast<float>(t.e), static_cast<float>(t.f)};
      if (!m.is_finite()) return false;
      document.push_transform(m);
      ++count;
    }
    if (group.clip) {
      if (const auto clip = pdf_path_from_elements(group.clip->path)) {
        document.push_clip_path(*clip, group.clip->fill_rule);
        ++count;
      }
    }
    if (group.opacity < 1.0f) {
      document.push_opacity(group.opacity >= 0 ? group.opacity : 1.0f);
      ++count;
    }
    pushes.push_back(count);
    context.transform.enter(group);
    return true;
  }

  void leave_group(const GroupNode&) {
    for (int i = 0; i < pushes.back(); ++i) document.pop();
    pushes.pop_back();
    context.transform.leave();
  }
};

}  // namespace

std::optional<PdfPath> pdf_path_from_elements(const Path& elements) {
  PdfPath path;
  const auto f = [](double v) { return static_cast<float>(v); };
  for (const PathElement& element : elements) {
    const auto& p = element.points;
    switch (element.verb) {
      case PathVerb::MoveTo: path.move_to(f(p[0].x), f(p[0].y)); break;
      case PathVerb::LineTo: path.line_to(f(p[0].x), f(p[0].y)); break;
      case PathVerb::QuadTo: path.quad_to(f(p[0].x), f(p[0].y), f(p[1].x), f(p[1].y)); break;
      case PathVerb::CurveTo:
        path.cubic_to(f(p[0].x), f(p[0].y), f(p[1].x), f(p[1].y), f(p[2].x), f(p[2].y));
        break;
      case PathVerb::Close: path.close(); break;
    }
  }
  if (!path.has_segments() || !path.is_finite()) return std::nullopt;
  return path;
}

Stroke pdf_stroke_from_spec(const StrokeSpec& spec) {
  Stroke stroke;
  stroke.width = static_cast<float>(spec.width);
  stroke.color = rgb_of(spec.color);
  stroke.opacity = opacity_of(spec.color);
  stroke.cap = spec.cap;
  stroke.join = spec.join;
  stroke.miter_limit = 10;
  stroke.dash = spec.dash;
  stroke.dash_offset = 0;
  return stroke;
}

Status render_pdf_page(PdfDocument& document, const Scene& scene,
                       std::optional<std::string_view> alt, double dpi) {
  const auto width = static_cast<float>(scene.width), height = static_cast<float>(scene.height);
  if (!page_side_fits(width) || !page_side_fits(height)) {
    return Error::value("figure size must be positive, got " + format_shortest(scene.width) +
                        " x " + format_shortest(scene.height) + " pt");
  }
  document.start_page(width, height);
  PdfRenderContext context;
  context.dpi = dpi;
  std::optional<ContentId> content;
  if (alt) content = document.start_tagged_content("P");
  PageDrawer drawer{context, document, {}};
  walk_scene(scene.root, drawer);
  if (content) document.end_tagged_content();
  document.finish_page();
  if (alt && content) document.set_tag_tree(*alt, *content);
  return Ok{};
}

Result<std::vector<std::uint8_t>> export_scene_pdf(const Scene& scene, bool tagged,
                                                   std::optional<std::string_view> title,
                                                   std::optional<std::string_view> alt, double dpi,
                                                   DocumentSettings settings) {
  PdfDocument document(settings);
  std::optional<std::string_view> alternative;
  if (tagged) alternative = alt.value_or("figure");
  if (Status drawn = render_pdf_page(document, scene, alternative, dpi); !drawn) {
    return std::move(drawn).error();
  }
  if (tagged) {
    document.set_metadata(
        {"en", "tarnwick", title ? std::optional<std::string>(*title) : std::nullopt});
  }
  auto bytes = document.finish();
  if (!bytes) return Error::value("PDF serialization failed: " + bytes.error().message);
  return bytes;
}

}  // namespace tarnwick::pdf
