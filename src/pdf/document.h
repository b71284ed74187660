#pragma once
// The PDF document writer: one-page PDF 1.7 documents with a y-down drawing surface, drawn
// through the operations below in drawing order. Colours and images are ICC-based sRGB; text is
// embedded as subsetted CID fonts with ToUnicode maps; group opacity becomes transparency
// groups; reusable drawings become form objects; the tagged form has one marked-content
// sequence under a structure tree with one Figure.
//
// The writer never writes a number a reader cannot take: whatever would need a non-finite
// number (a path, stroke, transform, text or image placement) is left out, and the rest is
// drawn.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "core/payload.h"
#include "pdf/content_stream.h"
#include "pdf/document_font.h"
#include "pdf/object_writer.h"
#include "pdf/pdf_path.h"
#include "pdf/resource_table.h"
#include "pdf/xmp_packet.h"

namespace tarnwick::pdf {

struct DocumentSettings {
  bool compress_streams = true;  // deflate every stream but the XMP packet
};

// True for a page side the writer sets up: positive, finite and less than the largest 32-bit
// float. The writer's numbers are 32-bit floats; a page box at the very end of their range
// leaves none for what is drawn on it.
bool page_side_fits(float side);

// One glyph as the writer takes it, lengths in units of the font size.
struct GlyphRecord {
  std::uint32_t glyph_id = 0;
  std::size_t text_start = 0;  // byte range of the run's text the glyph stands for
  std::size_t text_end = 0;
  float x_advance = 0;
  float x_offset = 0;  // from the pen position
  float y_offset = 0;  // positive moves the glyph up the page
  float y_advance = 0;
};

struct FontHandle {
  std::size_t index = 0;
};
struct ImageHandle {
  std::size_t index = 0;
};
struct FormHandle {
  std::size_t index = 0;
};
// The marked-content identifier of a tagged sequence.
struct ContentId {
  std::uint32_t mcid = 0;
};

class PdfDocument {
 public:
  explicit PdfDocument(DocumentSettings settings = {});
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Starts the page; the sides must pass page_side_fits (internal fault otherwise).
  void start_page(float width, float height);

  ContentId start_tagged_content(std::string_view tag);
  void end_tagged_content();

  void set_fill(std::optional<Fill> fill);
  void set_stroke(std::optional<Stroke> stroke);
  // Fills the path with the current fill, then strokes it with the current stroke.
  void draw_path(const PdfPath& path);

  // Each applies until the matching pop. An opacity below 1 draws the enclosed content as one
  // transparency group with that constant opacity; 1 or more changes nothing.
  void push_transform(const Transform& m);
  void push_clip_path(const PdfPath& path, FillRule rule);
  void push_opacity(float opacity);
  void pop();

  // Nothing when the bytes do not hold a face at that index.
  std::optional<FontHandle> create_font(SharedBytes bytes, std::uint32_t face_index);
  // Shows the glyphs with the current fill at (x, y): glyph i at the origin plus its pen
  // position and offsets, scaled by `size`; each glyph's text range indexes `text`.
  void draw_glyphs(float x, float y, FontHandle font, float size,
                   std::span<const GlyphRecord> glyphs, std::string_view text);

  // RGBA rows from the top, straight alpha; the alpha becomes a soft mask. Nothing when the
  // image cannot be encoded (no pixels, or a buffer that is not width × height × 4 bytes).
  std::optional<ImageHandle> create_image(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height);
  // Fills (0, 0) to (width, height) of the current coordinates, first row at the top, with the
  // image's own alpha (and any group opacity) whatever fill opacity was set before.
  void draw_image(ImageHandle image, float width, float height);

  // Drawing between begin_form and end_form goes into a separate stream, which becomes a form
  // object that draw_form places under the transform then current. Its bounding box holds
  // whatever was drawn into it: paths, glyphs, images, groups and other forms.
  void begin_form();
  FormHandle end_form();
  void draw_form(FormHandle form);

  void finish_page();
  // One Figure with the alternative text whose only child is the tagged content.
  void set_tag_tree(std::string_view alt, ContentId content);
  void set_metadata(DocumentMetadata metadata);
  // The PDF bytes, or a description of what could not be written.
  Result<std::vector<std::uint8_t>> finish();

 private:
  struct Surface;
  struct FormRecord;
  enum class PushKind : std::uint8_t { Save, Group, Nothing, Suppress };

  Surface& surface() { return *surfaces_.back(); }
  bool drawing_suppressed() const { return suppressed_ > 0; }
  void push_surface(bool group);
  ObjectId finish_form_surface(std::array<float, 4> bbox, const PdfDictionary& extra_entries);
  // Widens the bounds of what the current form draws by a box (left, top, right, bottom) of the
  // current user space; nothing on the page.
  void note_drawn(const std::array<double, 4>& box);
  // The bounding box of a group outside page space that drew within `drawn`, in its own space.
  std::array<float, 4> group_box(const std::optional<std::array<double, 4>>& drawn) const;
  std::array<float, 4> page_box_in_user_space() const;
  void draw_glyph_outlines(float x, float y, const FontProgram& program, float size,
                           std::span<const GlyphRecord> glyphs);
  Status write_document_objects();
  // The structure tree of the tagged form: its root, which holds the one Figure.
  ObjectId write_structure_tree();

  DocumentSettings settings_;
  ObjectWriter file_;
  ResourceTable resources_;
  ObjectId catalog_, pages_, page_, resources_id_, color_space_;
  std::optional<std::pair<float, float>> page_size_;
  std::optional<ObjectId> page_content_;
  std::vector<std::unique_ptr<Surface>> surfaces_;  // the page's (or a form's) stream last
  std::vector<PushKind> pushes_;
  int suppressed_ = 0;
  std::optional<Fill> fill_;
  std::optional<Stroke> stroke_;
  std::vector<DocumentFont> fonts_;
  std::vector<std::optional<std::string>> font_names_;  // resource name, none for path fonts
  std::vector<std::string> image_names_;
  std::vector<FormRecord> forms_;
  std::uint32_t next_mcid_ = 0;
  std::optional<std::pair<std::string, ContentId>> tag_tree_;
  std::optional<DocumentMetadata> metadata_;
};

}  // namespace tarnwick::pdf
