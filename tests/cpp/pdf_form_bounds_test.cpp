// The bounding box of a form object holds everything drawn into it (paths, glyphs, images,
// transparency groups and other forms), whatever the transform: readers clip a form to its box,
// so a box that misses a drawing hides it. Checked by the numbers written and by the pictures of
// poppler, MuPDF and Ghostscript, which must show a form's drawing as they show the same drawing
// made on the page itself.
#include <cairo.h>
#include <gtest/gtest.h>
#include <hb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "text/embedded_fonts.h"
#include "text/face.h"
#include "text/shaping.h"

namespace tarnwick::pdf {
namespace {

using Box = std::array<double, 4>;  // left, top, right, bottom

SharedBytes dejavu_bytes() {
  const auto bytes = text::embedded_font_bytes(text::EmbeddedFont::DejaVuSans);
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

const ShapedRun& sample_run() {
  static const ShapedRun run = text::shape_run({dejavu_bytes(), 0}, "Hgj{", 24);
  return run;
}

std::vector<GlyphRecord> records_of(const ShapedRun& run) {
  std::vector<GlyphRecord> records;
  float pen = 0;
  for (const ShapedGlyph& g : run.glyphs) {
    records.push_back({g.glyph_id, g.cluster, g.cluster + 1, g.advance / run.size,
                       (g.x - pen) / run.size, -g.y / run.size, 0});
    pen += g.advance;
  }
  return records;
}

// The ink of the run drawn at (x, y) on the y-down surface, from HarfBuzz's glyph extents.
Box ink_of(const ShapedRun& run, double x, double y) {
  const std::shared_ptr<const text::Face> face = text::pinned_face({run.font_bytes, run.face_index});
  hb_font_t* font = face->font();
  const double scale = run.size / hb_face_get_upem(hb_font_get_face(font));
  Box ink{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const ShapedGlyph& g : run.glyphs) {
    hb_glyph_extents_t e{};
    if (!hb_font_get_glyph_extents(font, g.glyph_id, &e)) continue;
    const double left = x + g.x + e.x_bearing * scale, top = y + g.y - e.y_bearing * scale;
    ink = {std::min(ink[0], left), std::min(ink[1], top), std::max(ink[2], left + e.width * scale),
           std::max(ink[3], top - e.height * scale)};
  }
  return ink;
}

// 4 × 2 opaque pixels of different colours.
std::vector<std::uint8_t> sample_pixels() {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 8; ++i) {
    rgba.insert(rgba.end(),
                {static_cast<std::uint8_t>(30 * i), static_cast<std::uint8_t>(200 - 20 * i),
                 static_cast<std::uint8_t>(i % 2 ? 255 : 0), 255});
  }
  return rgba;
}

const Fill kInk{{20, 40, 160}, 1, FillRule::NonZero};

// The drawings placed on the page, each either straight onto the page under its placement or
// into a form that the placement then draws.
enum class Drawing { Glyphs, Image, GroupOfGlyphs, FormOfImage };

struct Placed {
  Drawing drawing;
  Transform placement;
};

const Transform kGroupPlacement{0.8f, 0, 0, 0.8f, 6, -4};

const Placed kPlaced[] = {
    {Drawing::Glyphs, Transform::translate(20, 40)},
    {Drawing::Image, Transform::translate(120, 5)},
    {Drawing::GroupOfGlyphs, {0.8f, 0.3f, -0.3f, 0.8f, 30, 80}},
    {Drawing::FormOfImage, Transform::translate(140, 60)},
};

struct Handles {
  FontHandle font;
  ImageHandle image;
  std::optional<FormHandle> image_form;  // a form holding the image, for FormOfImage
};

void draw_image_at(PdfDocument& document, const Handles& handles) {
  document.push_transform(Transform::translate(5, 7));
  document.draw_image(handles.image, 30, 20);
  document.pop();
}

void draw(PdfDocument& document, const Handles& handles, Drawing drawing) {
  const std::vector<GlyphRecord> records = records_of(sample_run());
  document.set_fill(kInk);
  document.set_stroke(std::nullopt);
  switch (drawing) {
    case Drawing::Glyphs:
      document.draw_glyphs(0, 0, handles.font, sample_run().size, records, sample_run().text);
      return;
    case Drawing::Image: draw_image_at(document, handles); return;
    case Drawing::GroupOfGlyphs:
      // The group is pushed under a transform of its own.
      document.push_transform(kGroupPlacement);
      document.push_opacity(0.5f);
      document.draw_glyphs(0, 0, handles.font, sample_run().size, records, sample_run().text);
      document.pop();
      document.pop();
      return;
    case Drawing::FormOfImage:
      document.push_transform(Transform::translate(-20, 0));
      if (handles.image_form) {
        document.draw_form(*handles.image_form);
      } else {
        draw_image_at(document, handles);
      }
      document.pop();
      return;
  }
}

// The document of every drawing, through forms or straight onto the page.
std::string document_of(bool through_forms) {
  PdfDocument document(DocumentSettings{false});
  document.start_page(200, 120);
  Handles handles{*document.create_font(dejavu_bytes(), 0),
                  *document.create_image(sample_pixels(), 4, 2), std::nullopt};
  if (through_forms) {
    document.begin_form();
    draw_image_at(document, handles);
    handles.image_form = document.end_form();
  }
  for (const Placed& placed : kPlaced) {
    std::optional<FormHandle> form;
    if (through_forms) {
      document.begin_form();
      draw(document, handles, placed.drawing);
      form = document.end_form();
    }
    document.push_transform(placed.placement);
    if (form) {
      document.draw_form(*form);
    } else {
      draw(document, handles, placed.drawing);
    }
    document.pop();
  }
  document.finish_page();
  auto bytes = document.finish();
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The /BBox of every form in the order the forms were finished.
std::vector<Box> form_boxes(const std::string& pdf) {
  std::vector<Box> boxes;
  const std::string key = "/Subtype /Form /BBox [";
  for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    char* p = const_cast<char*>(pdf.c_str()) + at + key.size();
    Box box{};
    for (double& v : box) v = std::strtod(p, &p);
    boxes.push_back(box);
  }
  return boxes;
}

bool holds(const Box& outer, const Box& inner) {
  return outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] &&
         outer[3] >= inner[3];
}

Box grown(const Box& box, double by) {
  return {box[0] - by, box[1] - by, box[2] + by, box[3] + by};
}

TEST(PdfFormBounds, FormsHoldTheirGlyphsImagesGroupsAndForms) {
  const std::vector<Box> boxes = form_boxes(document_of(true));
  // The image form, the glyph form, the form of the placed image, the group inside the third
  // form, the third form, the form of the image form.
  ASSERT_EQ(boxes.size(), 6u);
  // The image fills (5, 7) to (35, 27), and the box is the drawing's grown by a point.
  EXPECT_EQ(boxes[0], (Box{4, 6, 36, 28}));
  EXPECT_EQ(boxes[2], (Box{4, 6, 36, 28}));
  // Placed 20 points left inside another form.
  EXPECT_EQ(boxes[5], (Box{-16, 6, 16, 28}));
  // The glyphs reach above the origin (H) and below it (g, j); the box holds their ink with at
  // most two points to spare on each side.
  const Box ink = ink_of(sample_run(), 0, 0);
  ASSERT_LT(ink[1], -15);
  ASSERT_GT(ink[3], 3);
  // The group's box is in its own space; the form holding it sees the ink placed.
  const Box placed_ink{0.8 * ink[0] + 6, 0.8 * ink[1] - 4, 0.8 * ink[2] + 6, 0.8 * ink[3] - 4};
  for (const auto& [i, drawn] : {std::pair{1, ink}, {3, ink}, {4, placed_ink}}) {
    EXPECT_TRUE(holds(boxes[i], drawn)) << i;
    EXPECT_TRUE(holds(grown(drawn, 2), boxes[i])) << i;
  }
}

// The page rendered by a reader as ARGB32 pixels; empty when the reader fails or is missing.
std::vector<std::uint32_t> render(const std::string& pdf, const std::string& tool) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarnwick_pdf_form_" + tool + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto in = dir / "page.pdf", out = dir / "page.png";
  std::ofstream(in, std::ios::binary) << pdf;
  std::string command;
  if (tool == "pdftoppm") {
    command = "pdftoppm -r 144 -png -singlefile " + in.string() + " " + (dir / "page").string();
  } else if (tool == "mutool") {
    command = "mutool draw -q -r 144 -o " + out.string() + " " + in.string();
  } else {
    command =
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r144 -dTextAlphaBits=4 "
        "-dGraphicsAlphaBits=4 -o " +
        out.string() + " " + in.string();
  }
  std::vector<std::uint32_t> pixels;
  if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(out.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      const int width = cairo_image_surface_get_width(surface);
      const int height = cairo_image_surface_get_height(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        pixels.insert(pixels.end(), row, row + width);
      }
    }
    cairo_surface_destroy(surface);
  }
  std::filesystem::remove_all(dir);
  return pixels;
}

int channel_difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 255) -
                                   static_cast<int>((b >> shift) & 255)));
  }
  return most;
}

TEST(PdfFormBounds, ReadersDrawFormsAsTheSameDrawingOnThePage) {
  const std::string forms = document_of(true), page = document_of(false);
  for (const std::string tool : {"pdftoppm", "mutool", "gs"}) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) continue;
    const std::vector<std::uint32_t> expected = render(page, tool);
    const std::vector<std::uint32_t> actual = render(forms, tool);
    ASSERT_FALSE(expected.empty()) << tool;
    ASSERT_EQ(actual.size(), expected.size()) << tool;
    std::size_t inked = 0, differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (channel_difference(expected[i], 0xFFFFFFFF) > 64) ++inked;
      if (channel_difference(actual[i], expected[i]) > 64) ++differing;
    }
    // Four drawings at 144 dpi cover several thousand pixels; a clipped one differs in
    // hundreds. Anti-aliasing may differ on a few edge pixels.
    EXPECT_GT(inked, 4000u) << tool;
    EXPECT_LT(differing, 20u) << tool << ": " << differing << " of " << inked << " inked";
  }
}

}  // namespace
}  // namespace tarnwick::pdf
