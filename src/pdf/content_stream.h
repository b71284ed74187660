#pragma once
// One content stream (the page's or a form's) as operator text, with the graphics state the
// stream has set so far, so that a colour, opacity or line style is written only when it
// changes. Paths and text set everything they use from a stream's first paint on; an image sets
// its opacity only where the one in force is not its own (see StreamStart).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_path.h"
#include "pdf/resource_table.h"
#include "pdf/text_buffer.h"

namespace tarnwick::pdf {

// The graphics state a stream's drawing starts from. The page starts from the initial state,
// and so does a transparency group, whose opacities readers reset when they paint it; a form
// that is no group runs in whatever state its caller left.
enum class StreamStart : std::uint8_t { Initial, Inherited };

class ContentStream {
 public:
  ContentStream(ResourceTable& resources, StreamStart start)
      : resources_(&resources), start_(start), states_(1) {}

  std::string_view text() const { return text_.view(); }

  void save();                      // q
  void restore();                   // Q
  void concat(const Transform& m);  // cm

  // The colours, opacities and line style the next painting operator uses: the fill's when
  // `fill` is given, the stroke's when `stroke` is (the opacities through one graphics state).
  void set_paint(const Fill* fill, const Stroke* stroke);

  void append_path(const PdfPath& path);
  void fill(FillRule rule);             // f, f*
  void stroke();                        // S
  void fill_and_stroke(FillRule rule);  // B, B*
  void clip(FillRule rule);             // W n, W* n

  // /name Do of a form, which states its own opacities, or of a transparency group, which is
  // painted at the opacities set for it.
  void draw_xobject(std::string_view name);
  // /name Do of an image, at full opacity whatever an earlier fill left in force.
  void draw_image(std::string_view name);
  // Sets both constant opacities through a named graphics state.
  void set_alphas(float fill_alpha, float stroke_alpha);

  void begin_text();                                 // BT
  void end_text();                                   // ET
  void set_font(std::string_view name, float size);  // Tf
  void set_text_matrix(const Transform& m);          // Tm
  void set_rise(float rise);                         // Ts
  // Raw operator text (a TJ array) appended as it is.
  TextBuffer& raw() { return text_; }

  void begin_marked_content(std::string_view tag, std::uint32_t mcid);  // /tag <</MCID n>> BDC
  // /Span <</ActualText (…)>> BDC: what is drawn up to the matching EMC reads as `utf8`.
  void begin_actual_text(std::string_view utf8);
  void end_marked_content();  // EMC

 private:
  struct State {
    std::optional<Rgb> fill_color, stroke_color;
    std::optional<float> fill_alpha, stroke_alpha;
    std::optional<float> line_width, miter_limit, rise;
    std::optional<LineCap> cap;
    std::optional<LineJoin> join;
    std::optional<std::pair<std::vector<float>, float>> dash;  // array and phase; empty: solid
    std::optional<std::string> font;
    std::optional<float> font_size;
  };
  State& state() { return states_.back(); }
  void numbers(std::initializer_list<float> values);
  void name(std::string_view resource);  // "/" and one of the document's own resource names

  ResourceTable* resources_;
  StreamStart start_;
  TextBuffer text_;
  std::vector<State> states_;  // innermost save last
};

}  // namespace tarnwick::pdf
