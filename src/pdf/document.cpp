#include "pdf/document.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "common/fault.h"
#include "core/geometry.h"
#include "core/stroke_dash.h"
#include "core/stroke_reach.h"
#include "pdf/icc_profile.h"
#include "pdf/text_show.h"

namespace tarnwick::pdf {

// One content stream being drawn: the page's, a transparency group's or a form's, with the
// transform its drawing is under. For the page and its groups the transform maps to default
// user space; a form's starts at the identity of its own space.
struct PdfDocument::Surface {
  Surface(ResourceTable& resources, StreamStart start) : content(resources, start) {}

  ContentStream content;
  Affine ctm;
  std::vector<Affine> saved_ctms;
  bool in_page_space = true;
  float group_opacity = 1;                     // groups only
  // Groups on the page: the page in the group's user space. Groups outside page space are
  // bounded by what they draw (group_box).
  std::optional<std::array<float, 4>> group_bbox;
  std::size_t pushes_at_start = 0;             // forms: pushes open when the form began
  // Outside page space (a form, or a group inside one): the bounds of what was drawn, in the
  // form's own space (for a group, that of the form it lies in), which the bounding box must
  // hold.
  std::optional<std::array<double, 4>> drawn;
};

// A form object as drawn: its resource name and the bounds of its content in its own space.
struct PdfDocument::FormRecord {
  std::string name;
  std::optional<std::array<double, 4>> drawn;
};

namespace {

bool stroke_is_finite(const Stroke& stroke) {
  return std::isfinite(stroke.width) && std::isfinite(stroke.opacity) &&
         std::isfinite(stroke.miter_limit) && std::isfinite(stroke.dash_offset);
}

float clamp_unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Widens `drawn` to hold the box (left, top, right, bottom) mapped by `m`.
void grow_bounds(std::optional<std::array<double, 4>>& drawn, const Affine& m,
                 const std::array<double, 4>& box) {
  std::array<double, 4> bounds =
      drawn.value_or(std::array<double, 4>{INFINITY, INFINITY, -INFINITY, -INFINITY});
  for (const double x : {box[0], box[2]}) {
    for (const double y : {box[1], box[3]}) {
      const Point p = m.apply({x, y});
      bounds = {std::min(bounds[0], p.x), std::min(bounds[1], p.y), std::max(bounds[2], p.x),
                std::max(bounds[3], p.y)};
    }
  }
  drawn = bounds;
}

// The control-point bounds of a path grown by `reach` on every side.
std::optional<std::array<double, 4>> path_box(const PdfPath& path, double reach) {
  const auto box = path.bounds();
  if (!box) return std::nullopt;
  return std::array<double, 4>{(*box)[0] - reach, (*box)[1] - reach, (*box)[2] + reach,
                               (*box)[3] + reach};
}

// The outlines of a run's glyphs where they are drawn: glyph i at the origin plus its pen
// position and offsets, on the y-down surface.
PdfPath glyph_outlines(float x, float y, const FontProgram& program, float size,
                       std::span<const GlyphRecord> glyphs) {
  PdfPath path;
  double pen = 0;
  for (const GlyphRecord& glyph : glyphs) {
    const auto gx = static_cast<float>(x + (pen + glyph.x_offset) * size);
    const float gy = y - glyph.y_offset * size;
    program.append_outline(path, glyph.glyph_id, size, gx, gy);
    pen += glyph.x_advance;
  }
  return path;
}

Affine to_affine(const Transform& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// The largest magnitude a box coordinate is given: far beyond any page, still a number every
// reader takes (written positionally, larger ones overflow readers' 64-bit integers).
constexpr double kBoxLimit = 1e18;

float box_coordinate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<float>(std::clamp(v, -kBoxLimit, kBoxLimit));
}

// The bounding box of a form that drew within `drawn`: its bounds grown to whole units and a unit
// beyond, which leaves room for the rounding of what readers draw. Nothing drawn: an empty box.
std::array<float, 4> bounding_box(const std::optional<std::array<double, 4>>& drawn) {
  if (!drawn) return {0, 0, 0, 0};
  const auto& d = *drawn;
  return {box_coordinate(std::floor(d[0]) - 1), box_coordinate(std::floor(d[1]) - 1),
          box_coordinate(std::ceil(d[2]) + 1), box_coordinate(std::ceil(d[3]) + 1)};
}

}  // namespace

bool page_side_fits(float side) { return side > 0 && side < FLT_MAX; }

PdfDocument::PdfDocument(DocumentSettings settings) : settings_(settings), file_("1.7") {
  catalog_ = file_.allocate();
  pages_ = file_.allocate();
  resources_id_ = file_.allocate();
  color_space_ = file_.allocate();
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::start_page(float width, float height) {
  if (page_size_) raise_fault("a PDF document holds one page");
  if (!page_side_fits(width) || !page_side_fits(height)) raise_fault("PDF page size out of range");
  page_size_ = {width, height};
  page_ = file_.allocate();
  page_content_ = file_.allocate();
  surfaces_.push_back(std::make_unique<Surface>(resources_, StreamStart::Initial));
  Surface& page = surface();
  // The drawing surface is y-down with its origin at the top-left corner.
  const Transform flip{1, 0, 0, -1, 0, height};
  page.content.concat(flip);
  page.ctm = to_affine(flip);
}

ContentId PdfDocument::start_tagged_content(std::string_view tag) {
  if (surfaces_.size() != 1) raise_fault("tagged content starts on the page");
  const ContentId id{next_mcid_++};
  surface().content.begin_marked_content(tag, id.mcid);
  return id;
}

void PdfDocument::end_tagged_content() { surface().content.end_marked_content(); }

void PdfDocument::set_fill(std::optional<Fill> fill) { fill_ = std::move(fill); }

void PdfDocument::set_stroke(std::optional<Stroke> stroke) { stroke_ = std::move(stroke); }

void PdfDocument::draw_path(const PdfPath& path) {
  if (drawing_suppressed() || !path.has_segments() || !path.is_finite()) return;
  if (fill_ && !std::isfinite(fill_->opacity)) return;
  if (stroke_ && !stroke_is_finite(*stroke_)) return;

  std::optional<Fill> fill = fill_;
  if (fill) fill->opacity = clamp_unit(fill->opacity);
  // A fill of a path that bounds no area draws nothing, as in the raster renderer; some readers
  // would paint a hairline along it.
  if (fill && !path.encloses_area()) fill.reset();
  std::optional<Stroke> stroke;
  // A line of no width draws nothing, as in the raster renderer.
  if (stroke_ && stroke_->width > 0) {
    stroke = stroke_;
    stroke->opacity = clamp_unit(stroke->opacity);
    // Dashes follow the raster renderer's rule (core/stroke_dash.h): a pattern it draws solid
    // (an odd count, a negative or non-finite entry, nothing to repeat, gaps too short to show)
    // is drawn solid here too, which also keeps out patterns a reader may refuse.
    if (stroke->dash && !dash_is_drawn(*stroke->dash)) stroke->dash.reset();
  }
  if (!fill && !stroke) return;

  if (!surface().in_page_space) {
    const double reach =
        stroke ? stroke_reach(stroke->width, stroke->join, stroke->cap, stroke->miter_limit)
               : 0.0;
    if (const auto box = path_box(path, reach)) note_drawn(*box);
  }

  ContentStream& out = surface().content;
  if (fill && stroke && stroke->opacity < 1) {
    // Filling and stroking in one operator would let the stroke knock the fill out beneath
    // it; a translucent stroke is painted over the fill instead.
    out.set_paint(&*fill, nullptr);
    out.append_path(path);
    out.fill(fill->rule);
    out.set_paint(nullptr, &*stroke);
    out.append_path(path);
    out.stroke();
    return;
  }
  out.set_paint(fill ? &*fill : nullptr, stroke ? &*stroke : nullptr);
  out.append_path(path);
  if (fill && stroke) {
    out.fill_and_stroke(fill->rule);
  } else if (fill) {
    out.fill(fill->rule);
  } else {
    out.stroke();
  }
}

void PdfDocument::push_transform(const Transform& m) {
  if (drawing_suppressed()) {
    pushes_.push_back(PushKind::Nothing);
    return;
  }
  if (!m.is_finite()) {
    // Nothing drawn under a transform a reader cannot apply reaches the page.
    ++suppressed_;
    pushes_.push_back(PushKind::Suppress);
    return;
  }
  Surface& s = surface();
  s.content.save();
  s.content.concat(m);
  s.saved_ctms.push_back(s.ctm);
  s.ctm = s.ctm.then_after(to_affine(m));
  pushes_.push_back(PushKind::Save);
}

void PdfDocument::push_clip_path(const PdfPath& path, FillRule rule) {
  // A path that cannot be written leaves the content unclipped (an empty clip would hide it).
  if (drawing_suppressed() || !path.has_segments() || !path.is_finite()) {
    pushes_.push_back(PushKind::Nothing);
    return;
  }
  Surface& s = surface();
  s.content.save();
  s.content.append_path(path);
  s.content.clip(rule);
  s.saved_ctms.push_back(s.ctm);
  pushes_.push_back(PushKind::Save);
}

void PdfDocument::push_opacity(float opacity) {
  if (drawing_suppressed() || !(opacity < 1)) {
    pushes_.push_back(PushKind::Nothing);
    return;
  }
  std::optional<std::array<float, 4>> bbox;
  if (surface().in_page_space) bbox = page_box_in_user_space();
  push_surface(true);
  Surface& group = surface();
  group.group_opacity = std::max(opacity, 0.0f);
  group.group_bbox = bbox;
  pushes_.push_back(PushKind::Group);
}

void PdfDocument::pop() {
  if (pushes_.empty()) raise_fault("PDF pop without a push");
  const PushKind kind = pushes_.back();
  pushes_.pop_back();
  switch (kind) {
    case PushKind::Nothing: return;
    case PushKind::Suppress: --suppressed_; return;
    case PushKind::Save: {
      Surface& s = surface();
      s.content.restore();
      s.ctm = s.saved_ctms.back();
      s.saved_ctms.pop_back();
      return;
    }
    case PushKind::Group: {
      const float opacity = surface().group_opacity;
      // Outside page space a group is bounded by what it drew, which its parent drew too.
      const std::optional<std::array<double, 4>> drawn = surface().drawn;
      const std::array<float, 4> bbox = surface().group_bbox.value_or(group_box(drawn));
      PdfDictionary group;
      group.key("Type").name("Group")
          .key("S").name("Transparency")
          .key("I").boolean(true)
          .key("CS").reference(color_space_);
      const ObjectId form =
          finish_form_surface(bbox, PdfDictionary().key("Group").dictionary(group));
      const std::string name = resources_.add_xobject(form);
      if (drawn) grow_bounds(surface().drawn, Affine{}, *drawn);
      ContentStream& out = surface().content;
      out.save();
      out.set_alphas(opacity, opacity);
      out.draw_xobject(name);
      out.restore();
      return;
    }
  }
}

void PdfDocument::push_surface(bool group) {
  const Surface* parent = surfaces_.empty() ? nullptr : surfaces_.back().get();
  auto next = std::make_unique<Surface>(
      resources_, group ? StreamStart::Initial : StreamStart::Inherited);
  next->pushes_at_start = pushes_.size() + (group ? 1 : 0);
  if (group && parent) {
    next->ctm = parent->ctm;
    next->in_page_space = parent->in_page_space;
  } else {
    next->in_page_space = false;
  }
  surfaces_.push_back(std::move(next));
}

ObjectId PdfDocument::finish_form_surface(std::array<float, 4> bbox,
                                          const PdfDictionary& extra_entries) {
  std::unique_ptr<Surface> finished = std::move(surfaces_.back());
  surfaces_.pop_back();
  const ObjectId id = file_.allocate();
  PdfDictionary entries;
  entries.key("Type").name("XObject")
      .key("Subtype").name("Form")
      .key("BBox").array(PdfArray().numbers(bbox))
      .key("Resources").reference(resources_id_)
      .entries_of(extra_entries);
  file_.write_stream(id, entries, finished->content.text(), settings_.compress_streams);
  return id;
}

void PdfDocument::note_drawn(const std::array<double, 4>& box) {
  Surface& s = surface();
  // On the page nothing is bounded; forms record what they draw so that their bounding box
  // holds it.
  if (!s.in_page_space) grow_bounds(s.drawn, s.ctm, box);
}

std::array<float, 4> PdfDocument::group_box(
    const std::optional<std::array<double, 4>>& drawn) const {
  if (!drawn) return bounding_box(drawn);
  // The bounds are in the space the group was pushed from, whose transform its own content
  // stream is drawn under: every push inside it has been popped, so the surface's transform is
  // that transform again.
  const std::optional<Affine> inverse = surfaces_.back()->ctm.inverted();
  if (!inverse) return {0, 0, 0, 0};
  std::optional<std::array<double, 4>> own;
  grow_bounds(own, *inverse, *drawn);
  return bounding_box(own);
}

std::array<float, 4> PdfDocument::page_box_in_user_space() const {
  const Affine& m = surfaces_.back()->ctm;
  // The inverse transform carries the page's corners into the current user space.
  const std::optional<Affine> inverse = m.inverted();
  if (!inverse) return {0, 0, 0, 0};
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const double x : {0.0, static_cast<double>(page_size_->first)}) {
    for (const double y : {0.0, static_cast<double>(page_size_->second)}) {
      const Point p = inverse->apply({x, y});
      left = std::min(left, p.x), right = std::max(right, p.x);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
  }
  return {box_coordinate(std::floor(left)), box_coordinate(std::floor(top)),
          box_coordinate(std::ceil(right)), box_coordinate(std::ceil(bottom))};
}

std::optional<FontHandle> PdfDocument::create_font(SharedBytes bytes, std::uint32_t face_index) {
  auto program = FontProgram::open(std::move(bytes), face_index);
  if (!program) return std::nullopt;
  const bool embeds = program->format() != OutlineFormat::Other;
  const ObjectId object = embeds ? file_.allocate() : ObjectId{};
  fonts_.emplace_back(std::move(*program), object);
  font_names_.push_back(embeds ? std::optional(resources_.add_font(object)) : std::nullopt);
  return FontHandle{fonts_.size() - 1};
}

namespace {

bool records_are_finite(std::span<const GlyphRecord> glyphs) {
  return std::all_of(glyphs.begin(), glyphs.end(), [](const GlyphRecord& g) {
    return std::isfinite(g.x_advance) && std::isfinite(g.x_offset) && std::isfinite(g.y_offset);
  });
}

}  // namespace

void PdfDocument::draw_glyphs(float x, float y, FontHandle handle, float size,
                              std::span<const GlyphRecord> glyphs, std::string_view text) {
  if (drawing_suppressed() || !fill_ || glyphs.empty()) return;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size) || size == 0 ||
      !std::isfinite(fill_->opacity) || !records_are_finite(glyphs)) {
    return;
  }
  DocumentFont& font = fonts_.at(handle.index);
  if (!font.embeds_glyphs()) {
    draw_glyph_outlines(x, y, font.program(), size, glyphs);
    return;
  }
  // Glyphs are shown in TJ arrays: the reader advances by each glyph's width, and a number
  // between glyphs moves its pen to where the run places the next one. A change of vertical
  // offset closes the array and sets the text rise. Everything is worked out before anything
  // is written, so that a run needing a number no reader takes is left out whole.
  std::vector<PlacedGlyph> placed;
  placed.reserve(glyphs.size());
  double reader_pen = 0;  // where the reader's pen stands, in ems
  double run_pen = 0;     // the run's own pen (the sum of the advances so far), in ems
  for (const GlyphRecord& glyph : glyphs) {
    // A glyph the face does not have draws nothing; the glyphs after it keep their places.
    if (!font.has_glyph(glyph.glyph_id)) {
      run_pen += glyph.x_advance;
      continue;
    }
    const auto id = static_cast<std::uint16_t>(glyph.glyph_id);
    const double target = run_pen + glyph.x_offset;
    // Three decimals of a thousandth of an em are far below anything visible, and the reader's
    // pen is followed exactly as written.
    const auto adjustment = static_cast<float>(std::round((reader_pen - target) * 1e6) / 1e3);
    const float rise = glyph.y_offset * size;
    if (!std::isfinite(adjustment) || !std::isfinite(rise)) return;
    placed.push_back({id, adjustment, rise, glyph.text_start, glyph.text_end});
    reader_pen += (static_cast<double>(font.program().width_1000(id)) - adjustment) / 1000.0;
    run_pen += glyph.x_advance;
  }

  if (!surface().in_page_space) {
    const auto box = path_box(glyph_outlines(x, y, font.program(), size, glyphs), 0);
    if (box) note_drawn(*box);
  }
  Fill fill = *fill_;
  fill.opacity = clamp_unit(fill.opacity);
  ContentStream& out = surface().content;
  out.set_paint(&fill, nullptr);
  out.begin_text();
  out.set_font(*font_names_[handle.index], size);
  // Text space is y-up; the surface is y-down, so the text matrix turns it back.
  out.set_text_matrix({1, 0, 0, -1, x, y});
  show_glyphs(out, font, placed, text);
  out.end_text();
}

void PdfDocument::draw_glyph_outlines(float x, float y, const FontProgram& program, float size,
                                      std::span<const GlyphRecord> glyphs) {
  const PdfPath path = glyph_outlines(x, y, program, size, glyphs);
  const std::optional<Stroke> stroke = std::exchange(stroke_, std::nullopt);
  const FillRule rule = fill_->rule;
  fill_->rule = FillRule::NonZero;
  draw_path(path);
  fill_->rule = rule;
  stroke_ = stroke;
}

std::optional<ImageHandle> PdfDocument::create_image(std::span<const std::uint8_t> rgba,
                                                     std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels == 0 || rgba.size() / 4 != pixels || rgba.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> rgb(pixels * 3), alpha(pixels);
  bool opaque = true;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
    alpha[i] = rgba[4 * i + 3];
    opaque = opaque && alpha[i] == 255;
  }
  const auto image_entries = [&] {
    PdfDictionary entries;
    entries.key("Type").name("XObject")
        .key("Subtype").name("Image")
        .key("Width").integer(width)
        .key("Height").integer(height)
        .key("BitsPerComponent").integer(8);
    return entries;
  };

  const ObjectId image = file_.allocate();
  PdfDictionary entries = image_entries();
  entries.key("ColorSpace").reference(color_space_);
  if (!opaque) {
    const ObjectId mask = file_.allocate();
    file_.write_stream(mask, image_entries().key("ColorSpace").name("DeviceGray"), alpha,
                       settings_.compress_streams);
    entries.key("SMask").reference(mask);
  }
  file_.write_stream(image, entries, rgb, settings_.compress_streams);
  image_names_.push_back(resources_.add_xobject(image));
  return ImageHandle{image_names_.size() - 1};
}

void PdfDocument::draw_image(ImageHandle image, float width, float height) {
  if (drawing_suppressed()) return;
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return;
  note_drawn({0, 0, width, height});
  ContentStream& out = surface().content;
  out.save();
  // The image's unit square, first row at the top of the y-down surface.
  out.concat({width, 0, 0, -height, 0, height});
  out.draw_image(image_names_.at(image.index));
  out.restore();
}

void PdfDocument::begin_form() { push_surface(false); }

FormHandle PdfDocument::end_form() {
  const Surface& form = surface();
  if (surfaces_.size() < 2 || form.pushes_at_start != pushes_.size()) {
    raise_fault("PDF form ended with pushes still open");
  }
  const std::optional<std::array<double, 4>> drawn = form.drawn;
  const ObjectId id = finish_form_surface(bounding_box(drawn), {});
  forms_.push_back({resources_.add_xobject(id), drawn});
  return FormHandle{forms_.size() - 1};
}

void PdfDocument::draw_form(FormHandle form) {
  if (drawing_suppressed()) return;
  const FormRecord& record = forms_.at(form.index);
  if (record.drawn) note_drawn(*record.drawn);
  surface().content.draw_xobject(record.name);
}

void PdfDocument::finish_page() {
  if (!page_size_ || surfaces_.size() != 1 || !pushes_.empty()) {
    raise_fault("PDF page finished with pushes or forms still open");
  }
  file_.write_stream(*page_content_, {}, surface().content.text(), settings_.compress_streams);
  surfaces_.clear();
}

void PdfDocument::set_tag_tree(std::string_view alt, ContentId content) {
  tag_tree_ = {std::string(alt), content};
}

void PdfDocument::set_metadata(DocumentMetadata metadata) { metadata_ = std::move(metadata); }

Status PdfDocument::write_document_objects() {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (!fonts_[i].embeds_glyphs()) continue;
    if (Status written = fonts_[i].write(file_, i, settings_.compress_streams); !written) {
      return written;
    }
  }

  const ObjectId profile = file_.allocate();
  file_.write_stream(profile,
                     PdfDictionary().key("N").integer(3).key("Alternate").name("DeviceRGB"),
                     srgb_icc_profile(), settings_.compress_streams);
  file_.write_object(color_space_, PdfArray().name("ICCBased").reference(profile));
  file_.write_object(resources_id_, resources_.dictionary(color_space_));

  std::optional<ObjectId> struct_root;
  if (tag_tree_ && page_size_) struct_root = write_structure_tree();

  PdfArray kids;
  if (page_size_) {
    kids.reference(page_);
    PdfDictionary page;
    page.key("Type").name("Page")
        .key("Parent").reference(pages_)
        .key("MediaBox").array(PdfArray().numbers({{0, 0, page_size_->first, page_size_->second}}))
        .key("Resources").reference(resources_id_)
        .key("Contents").reference(*page_content_);
    if (struct_root) page.key("StructParents").integer(0);
    file_.write_object(page_, page);
  }
  file_.write_object(pages_, PdfDictionary()
                                 .key("Type").name("Pages")
                                 .key("Kids").array(kids)
                                 .key("Count").integer(page_size_ ? 1 : 0));

  const ObjectId xmp = file_.allocate();
  // The packet stays uncompressed so that tools that do not parse PDF can still find it.
  file_.write_stream(xmp, PdfDictionary().key("Type").name("Metadata").key("Subtype").name("XML"),
                     xmp_packet(metadata_), false);

  PdfDictionary catalog;
  catalog.key("Type").name("Catalog").key("Pages").reference(pages_).key("Metadata").reference(xmp);
  if (metadata_) {
    catalog.key("Lang").text_string(metadata_->language);
    if (metadata_->title) {
      catalog.key("ViewerPreferences")
          .dictionary(PdfDictionary().key("DisplayDocTitle").boolean(true));
    }
  }
  if (struct_root) {
    catalog.key("MarkInfo").dictionary(PdfDictionary().key("Marked").boolean(true))
        .key("StructTreeRoot").reference(*struct_root);
  }
  file_.write_object(catalog_, catalog);
  return Ok{};
}

ObjectId PdfDocument::write_structure_tree() {
  const ObjectId root = file_.allocate(), figure = file_.allocate(),
                 parent_tree = file_.allocate();
  const auto& [alt, content] = *tag_tree_;
  file_.write_object(root, PdfDictionary()
                               .key("Type").name("StructTreeRoot")
                               .key("K").reference(figure)
                               .key("ParentTree").reference(parent_tree)
                               .key("ParentTreeNextKey").integer(1));
  file_.write_object(figure, PdfDictionary()
                                 .key("Type").name("StructElem")
                                 .key("S").name("Figure")
                                 .key("P").reference(root)
                                 .key("Pg").reference(page_)
                                 .key("K").integer(content.mcid)
                                 .key("Alt").text_string(alt)
                                 // The same text as the element's title, which structure views
                                 // (pdfinfo -struct) show.
                                 .key("T").text_string(alt));
  file_.write_object(parent_tree, PdfDictionary().key("Nums").array(
                                      PdfArray().integer(0).array(PdfArray().reference(figure))));
  return root;
}

Result<std::vector<std::uint8_t>> PdfDocument::finish() {
  if (!surfaces_.empty()) raise_fault("PDF document finished with its page still open");
  if (Status written = write_document_objects(); !written) return std::move(written).error();
  std::optional<ObjectId> info;
  if (metadata_) {
    info = file_.allocate();
    PdfDictionary dictionary;
    dictionary.key("Producer").text_string(metadata_->producer);
    if (metadata_->title) dictionary.key("Title").text_string(*metadata_->title);
    file_.write_object(*info, dictionary);
  }
  return file_.finish(catalog_, info);
}

}  // namespace tarnwick::pdf
