#include "pdf/pdf_backend.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fault.h"
#include "common/number_text.h"
#include "core/drawable.h"
#include "core/embedded_image.h"
#include "core/scene_walk.h"
#include "core/stroke_dash.h"
#include "pdf/page_reach.h"
#include "text/face.h"

namespace tarnwick::pdf {

namespace {

Rgb rgb_of(Rgba8 color) { return {color.r, color.g, color.b}; }

float opacity_of(Rgba8 color) { return std::min(static_cast<float>(color.a) / 255.0f, 1.0f); }

std::optional<Fill> fill_of(const std::optional<Rgba8>& color, FillRule rule) {
  if (!color) return std::nullopt;
  return Fill{rgb_of(*color), opacity_of(*color), rule};
}

// A stroke of a width that cannot be drawn is no stroke: the fill is still drawn.
std::optional<Stroke> stroke_of(const std::optional<StrokeSpec>& spec) {
  if (!spec || !stroke_width_is_usable(spec->width)) return std::nullopt;
  return pdf_stroke_from_spec(*spec);
}

// A translation to a point, or none when the point is not finite in 32 bits.
std::optional<Transform> translation_to(double x, double y) {
  if (!finite_f32(x) || !finite_f32(y)) return std::nullopt;
  return Transform::translate(to_f32(x), to_f32(y));
}

// ---- leaf nodes -------------------------------------------------------------------------------

void draw_path_node(PdfRenderContext& context, PdfDocument& document, const PathNode& node) {
  const std::optional<Stroke> stroke = stroke_of(node.stroke);
  const Affine& m = context.transform.current();
  const auto path = prepare_path(node.path, m, context.page.cut_box(page_reach(stroke, m)),
                                 node.fill.has_value(), stroke);
  if (!path) return;
  draw_prepared(document, *path, fill_of(node.fill, node.fill_rule));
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

// The user-space box a text node's glyphs can cover: their pen positions grown by a few ems.
// None when a number is not finite (the writer leaves such runs out itself).
std::optional<CutBox> text_bounds(const TextNode& node) {
  std::optional<CutBox> box;
  for (const ShapedRun& run : node.runs) {
    const double em = 4.0 * std::abs(static_cast<double>(run.size));
    for (const ShapedGlyph& glyph : run.glyphs) {
      const double x = node.x + glyph.x, y = node.y + glyph.y, advance = glyph.advance;
      const CutBox around{std::min(x, x + advance) - em, y - em, std::max(x, x + advance) + em,
                          y + em};
      if (!box) box = around;
      box = CutBox{std::min(box->left, around.left), std::min(box->top, around.top),
                   std::max(box->right, around.right), std::max(box->bottom, around.bottom)};
    }
  }
  const bool finite = box && std::isfinite(box->left) && std::isfinite(box->top) &&
                      std::isfinite(box->right) && std::isfinite(box->bottom);
  return finite ? box : std::nullopt;
}

// Font bytes that do not parse are a fault wherever the text lies: the runs a node would write
// are checked even when it cannot reach the page, through the face cache the writer's fonts come
// from.
void check_run_face(const ShapedRun& run) {
  if (!run.glyphs.empty() && !text::cached_face({run.font_bytes, run.face_index})) {
    raise_fault("invalid font data");
  }
}

void check_run_faces(const TextNode& node) {
  for (const ShapedRun& run : node.runs) check_run_face(run);
}

void draw_text_node(PdfRenderContext& context, PdfDocument& document, const TextNode& node) {
  // Text that cannot reach the page is not written at all.
  const std::optional<CutBox> bounds = text_bounds(node);
  if (bounds && (!within_user_limit({node.x, node.y}) ||
                 !boxes_meet(mapped_bounds(context.transform.current(), *bounds),
                             context.page.cut_box()))) {
    check_run_faces(node);
    return;
  }
  document.set_fill(Fill{rgb_of(node.color), opacity_of(node.color), FillRule::NonZero});
  document.set_stroke(std::nullopt);
  const auto x = static_cast<float>(node.x), y = static_cast<float>(node.y);
  for (const ShapedRun& run : node.runs) {
    if (run.glyphs.empty()) continue;
    // A run that cannot be drawn brings no font into the document.
    if (!text_run_is_drawable(node, run)) {
      check_run_face(run);
      continue;
    }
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
  // An image that would not be drawn is not embedded either.
  if (!image_destination_is_drawable(place)) return;
  const std::optional<Transform> placement = translation_to(place.left, place.top);
  const auto width = to_f32(place.width), height = to_f32(place.height);
  if (!placement || !(width > 0) || !(height > 0)) return;
  const CutBox covered{place.left, place.top, place.left + place.width, place.top + place.height};
  if (!within_user_limit({place.left, place.top}) ||
      !within_user_limit({covered.right, covered.bottom}) ||
      !boxes_meet(mapped_bounds(context.transform.current(), covered), context.page.cut_box())) {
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

bool point_in(Point p, const CutBox& box) {
  return p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom;
}

// The markers drawn: those whose anchor lies in the placement box and whose template, placed
// there, reaches the cut box; and the box the template is cut to, which holds every part of it
// some placement brings into the cut box.
struct MarkerPlacements {
  std::vector<std::size_t> drawn;
  CutBox template_box;
};

MarkerPlacements place_markers(const PdfRenderContext& context, const MarkersNode& node,
                               std::size_t count, const CutBox& template_bounds, double reach) {
  const Affine& m = context.transform.current();
  const CutBox box = context.page.cut_box(reach), placement = context.page.placement_box(reach);
  // The template's page-space box around its anchor.
  const CutBox around = mapped_bounds({m.a, m.b, m.c, m.d, 0, 0}, template_bounds);
  MarkerPlacements placed;
  placed.drawn.reserve(count);
  // The range of page-space shifts the drawn placements give the template.
  CutBox shifts{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (std::size_t i = 0; i < count; ++i) {
    const Point anchor = m.apply(node.positions[i]);
    const CutBox covered{around.left + anchor.x, around.top + anchor.y, around.right + anchor.x,
                         around.bottom + anchor.y};
    if (!point_in(anchor, placement) || !within_user_limit(node.positions[i]) ||
        !boxes_meet(covered, box)) {
      continue;
    }
    placed.drawn.push_back(i);
    const Point shift{anchor.x - m.e, anchor.y - m.f};
    shifts = {std::min(shifts.left, shift.x), std::min(shifts.top, shift.y),
              std::max(shifts.right, shift.x), std::max(shifts.bottom, shift.y)};
  }
  placed.template_box = {box.left - shifts.right, box.top - shifts.bottom, box.right - shifts.left,
                         box.bottom - shifts.top};
  return placed;
}

void draw_markers_node(PdfRenderContext& context, PdfDocument& document,
                       const MarkersNode& node) {
  const std::optional<CutBox> bounds = path_bounds(node.template_path);
  if (!bounds) return;
  const std::optional<Stroke> stroke = stroke_of(node.stroke);
  const Affine& m = context.transform.current();
  const std::size_t count =
      node.colors ? std::min(node.colors->size(), node.positions.size()) : node.positions.size();
  const MarkerPlacements placed =
      place_markers(context, node, count, *bounds, page_reach(stroke, m));
  if (placed.drawn.empty()) return;
  const auto marker = prepare_path(node.template_path, m, placed.template_box,
                                   node.colors || node.fill, stroke);
  if (!marker) return;
  if (node.colors) {
    for (const std::size_t i : placed.drawn) {
      const auto placement = translation_to(node.positions[i].x, node.positions[i].y);
      if (!placement) continue;
      document.push_transform(*placement);
      draw_prepared(document, *marker, fill_of((*node.colors)[i], node.fill_rule));
      document.pop();
    }
    return;
  }
  // One form holds the marker; each position places it with a translation.
  document.begin_form();
  draw_prepared(document, *marker, fill_of(node.fill, node.fill_rule));
  const FormHandle form = document.end_form();
  for (const std::size_t i : placed.drawn) {
    const auto placement = translation_to(node.positions[i].x, node.positions[i].y);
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

  void operator()(const PathNode& node) { draw_path_node(context, document, node); }
  void operator()(const TextNode& node) { draw_text_node(context, document, node); }
  void operator()(const ImageNode& node) { draw_image_node(context, document, node); }
  void operator()(const MarkersNode& node) { draw_markers_node(context, document, node); }

  // A group that cannot be drawn (core/drawable.h) is skipped with its children.
  bool enter_group(const GroupNode& group) {
    const Affine& t = group.transform;
    if (!transform_is_drawable(t)) return false;
    std::optional<PdfPath> clip;
    if (group.clip) {
      clip = prepare_clip(group.clip->path, context.transform.current().then_after(t),
                          context.page.cut_box());
      // Nothing of a clip that holds nothing near the page shows on it.
      if (clip && !clip->has_segments()) return false;
    }
    int count = 0;
    if (!t.is_identity()) {
      document.push_transform(
          {to_f32(t.a), to_f32(t.b), to_f32(t.c), to_f32(t.d), to_f32(t.e), to_f32(t.f)});
      ++count;
    }
    if (clip) {
      document.push_clip_path(*clip, group.clip->fill_rule);
      ++count;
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
  replay_path(elements, path);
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
  if (spec.dash && dash_is_drawn(*spec.dash)) stroke.dash = spec.dash;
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
  context.page = {scene.width, scene.height};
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
