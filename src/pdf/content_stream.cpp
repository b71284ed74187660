/*
 * Writes PDF operator text for one content stream while keeping a stack of graphics states that
 * mirrors q/Q, so that colours, line style, opacities, font and rise are written only when they
 * differ from the state in force. save copies the innermost state and restore drops it, so
 * anything set inside a save is forgotten after its restore, just as the reader forgets it.
 * Opacities go through set_alphas, which gets a named graphics state from the ResourceTable. Path,
 * clip, text-matrix and marked-content calls append their operators without touching the tracked
 * state.
 */
#include "pdf/content_stream.h"

#include "common/fault.h"
#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

// Each value is followed by a space, so the caller can append the operator letter directly after
// the call.
void ContentStream::numbers(std::initializer_list<float> values) {
  for (const float v : values) {
    append_number(text_, v);
    text_ += ' ';
  }
}

void ContentStream::name(std::string_view resource) {
  text_ += '/';
  text_ += resource;
}

void ContentStream::save() {
  // Copying the innermost state means a nested level starts out knowing everything its enclosing
  // level has set.
  states_.push_back(state());
  text_ += "q\n";
}

void ContentStream::restore() {
  // states_ always holds the stream's base entry, so fewer than two entries means no save is open;
  // popping the base would leave state() with nothing to return.
  if (states_.size() < 2) raise_fault("PDF content restore without a matching save");
  states_.pop_back();
  text_ += "Q\n";
}

void ContentStream::concat(const Transform& m) {
  // Translations (one per marker of a scatter) skip formatting their constant entries.
  if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
    text_ += "1 0 0 1 ";
    numbers({m.e, m.f});
  } else {
    numbers({m.a, m.b, m.c, m.d, m.e, m.f});
  }
  text_ += "cm\n";
}

namespace {

void append_rgb(TextBuffer& out, Rgb color) {
  append_channel(out, color.r);
  out += ' ';
  append_channel(out, color.g);
  out += ' ';
  append_channel(out, color.b);
}

}  // namespace

void ContentStream::set_paint(const Fill* fill, const Stroke* stroke) {
  State& s = state();
  if (fill && s.fill_color != fill->color) {
    // An unset fill colour means this level has written no cs yet, so the colour space is named
    // once before the first sc; later colour changes write sc alone.
    if (!s.fill_color) {
      name(kColorSpaceName);
      text_ += " cs ";
    }
    append_rgb(text_, fill->color);
    text_ += " sc\n";
    s.fill_color = fill->color;
  }
  if (stroke) {
    if (s.stroke_color != stroke->color) {
      if (!s.stroke_color) {
        name(kColorSpaceName);
        text_ += " CS ";
      }
      append_rgb(text_, stroke->color);
      text_ += " SC\n";
      s.stroke_color = stroke->color;
    }
    if (s.line_width != stroke->width) {
      numbers({stroke->width});
      text_ += "w\n";
      s.line_width = stroke->width;
    }
    if (s.cap != stroke->cap) {
      text_ += stroke->cap == LineCap::Butt    ? "0 J\n"
               : stroke->cap == LineCap::Round ? "1 J\n"
                                               : "2 J\n";
      s.cap = stroke->cap;
    }
    if (s.join != stroke->join) {
      text_ += stroke->join == LineJoin::Miter   ? "0 j\n"
               : stroke->join == LineJoin::Round ? "1 j\n"
                                                 : "2 j\n";
      s.join = stroke->join;
    }
    if (s.miter_limit != stroke->miter_limit) {
      numbers({stroke->miter_limit});
      text_ += "M\n";
      s.miter_limit = stroke->miter_limit;
    }
    // A stroke without a dash compares as an empty array with phase 0. A solid stroke after a
    // dashed one therefore writes "[] 0 d", and two solid strokes in a row write nothing.
    auto dash = std::make_pair(stroke->dash.value_or(std::vector<float>{}),
                               stroke->dash ? stroke->dash_offset : 0.0f);
    if (s.dash != dash) {
      text_ += '[';
      for (std::size_t i = 0; i < dash.first.size(); ++i) {
        if (i > 0) text_ += ' ';
        append_number(text_, dash.first[i]);
      }
      text_ += "] ";
      numbers({dash.second});
      text_ += "d\n";
      s.dash = std::move(dash);
    }
  }
  // An opacity the operator does not use keeps its current value (1 when nothing is known).
  const float fill_alpha = fill ? fill->opacity : s.fill_alpha.value_or(1.0f);
  const float stroke_alpha = stroke ? stroke->opacity : s.stroke_alpha.value_or(1.0f);
  set_alphas(fill_alpha, stroke_alpha);
}

void ContentStream::set_alphas(float fill_alpha, float stroke_alpha) {
  State& s = state();
  // An unknown alpha never equals a float, so the first call at a state level with nothing known
  // always writes a gs.
  if (s.fill_alpha == fill_alpha && s.stroke_alpha == stroke_alpha) return;
  name(resources_->ext_gstate(fill_alpha, stroke_alpha));
  text_ += " gs\n";
  s.fill_alpha = fill_alpha;
  s.stroke_alpha = stroke_alpha;
}

void ContentStream::append_path(const PdfPath& path) {
  const std::vector<float>& c = path.coords();
  std::size_t k = 0;
  // Each verb consumes its coordinates from c in order: two for m and l, six for c, none for h. k
  // is the index of the next unread coordinate.
  for (const PdfPath::Verb verb : path.verbs()) {
    switch (verb) {
      case PdfPath::Verb::Move:
        numbers({c[k], c[k + 1]});
        text_ += "m\n";
        k += 2;
        break;
      case PdfPath::Verb::Line:
        numbers({c[k], c[k + 1]});
        text_ += "l\n";
        k += 2;
        break;
      case PdfPath::Verb::Cubic:
        numbers({c[k], c[k + 1], c[k + 2], c[k + 3], c[k + 4], c[k + 5]});
        text_ += "c\n";
        k += 6;
        break;
      case PdfPath::Verb::Close: text_ += "h\n"; break;
    }
  }
}

void ContentStream::fill(FillRule rule) { text_ += rule == FillRule::EvenOdd ? "f*\n" : "f\n"; }

void ContentStream::stroke() { text_ += "S\n"; }

void ContentStream::fill_and_stroke(FillRule rule) {
  text_ += rule == FillRule::EvenOdd ? "B*\n" : "B\n";
}

void ContentStream::clip(FillRule rule) { text_ += rule == FillRule::EvenOdd ? "W* n\n" : "W n\n"; }

void ContentStream::draw_xobject(std::string_view name) {
  this->name(name);
  text_ += " Do\n";
}

void ContentStream::draw_image(std::string_view name) {
  // Readers paint images with the fill opacity (ca). Until the stream's first gs that is the
  // starting state's: 1, or unknown in a form.
  const State& s = state();
  // With a fill alpha tracked, its value decides. Without one, only a stream that starts from the
  // initial state is known to be at 1; an inherited stream may not be, so it gets a gs.
  const bool opaque = s.fill_alpha ? *s.fill_alpha == 1.0f : start_ == StreamStart::Initial;
  // The stroke alpha keeps its tracked value, or 1 when nothing is known, because the named state
  // always sets both opacities.
  if (!opaque) set_alphas(1.0f, s.stroke_alpha.value_or(1.0f));
  draw_xobject(name);
}

void ContentStream::begin_text() { text_ += "BT\n"; }

void ContentStream::end_text() { text_ += "ET\n"; }

void ContentStream::set_font(std::string_view name, float size) {
  State& s = state();
  // Tf is skipped only when both the name and the size are known and equal to the requested ones.
  if (s.font == name && s.font_size == size) return;
  this->name(name);
  text_ += ' ';
  numbers({size});
  text_ += "Tf\n";
  s.font = std::string(name);
  s.font_size = size;
}

void ContentStream::set_text_matrix(const Transform& m) {
  numbers({m.a, m.b, m.c, m.d, m.e, m.f});
  text_ += "Tm\n";
}

void ContentStream::set_rise(float rise) {
  State& s = state();
  if (s.rise == rise) return;
  numbers({rise});
  text_ += "Ts\n";
  s.rise = rise;
}

void ContentStream::begin_marked_content(std::string_view tag, std::uint32_t mcid) {
  name(tag);
  text_ += " <</MCID ";
  // The MCID is written as a plain integer in an inline property list.
  append_integer(text_, mcid);
  text_ += ">> BDC\n";
}

void ContentStream::begin_actual_text(std::string_view utf8) {
  std::string properties = "/Span <</ActualText ";
  // append_text_string writes the UTF-8 text into the property list as a PDF text string before
  // the whole BDC line is appended.
  append_text_string(properties, utf8);
  properties += ">> BDC\n";
  text_ += properties;
}

void ContentStream::end_marked_content() { text_ += "EMC\n"; }

}  // namespace tarnwick::pdf
