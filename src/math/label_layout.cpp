/*
 * Lays out labels that mix plain text with math between dollar signs. layout_label_with_math opens
 * the call's faces only when a dollar sign is present. It splits the text, shapes the plain
 * segments with fallback, parses each math segment in a fresh MathContext, and joins the boxes on
 * one baseline. math_unknown_commands runs the same math parsing only to collect the unknown
 * control words. When the faces cannot be opened, the whole label is shaped as plain text, dollar
 * signs included.
 */
#include "math/label_layout.h"

#include <algorithm>

#include "math/list_parser.h"
#include "math/math_context.h"
#include "text/face_metrics.h"
#include "text/shaping.h"
#include "text/utf8.h"

namespace tarnwick::math {

namespace {

const FaceRef& body_face(const text::MathFonts& fonts) {
  // Picks among the four body faces by bold × 2 + italic, the same order as the math body slots.
  return *fonts.body[2 * std::size_t{fonts.bold} + std::size_t{fonts.italic}];
}

// The box of one math segment; the context's unknown names are handed to `unknown` when given.
MathBox math_segment_box(CallFaces& faces, std::string_view segment, float size,
                         std::vector<std::string>* unknown) {
  // Each segment gets its own context over the shared call faces, so unknown names are collected
  // per segment and then moved out.
  MathContext context = build_math_context(faces, segment);
  MathBox box = parse_and_pack(context, 0, context.size(), ListParams{MathStyle::Default, 0, false, size});
  if (unknown != nullptr) {
    unknown->insert(unknown->end(), std::make_move_iterator(context.unknown_names.begin()),
                    std::make_move_iterator(context.unknown_names.end()));
  }
  return box;
}

MathBox join_boxes(std::vector<MathBox>&& boxes) {
  // A single box is returned as it is. Two or more are laid end to end with no spacing between
  // them.
  if (boxes.size() == 1) return std::move(boxes.front());
  MathBox joined;
  if (boxes.empty()) return joined;
  joined.first = boxes.front().first;
  joined.last = boxes.back().last;
  // The joined box takes the last box's italic correction, since only that box's right edge is
  // exposed.
  joined.italic = boxes.back().italic;
  float x = 0;
  for (MathBox& box : boxes) {
    append_on_baseline(joined, std::move(box), x);
  }
  // The width is the x reached after the last box.
  joined.width = x;
  return joined;
}

}  // namespace

std::vector<MathSegment> split_math_segments(std::string_view text) {
  std::vector<MathSegment> segments;
  std::string buffer;
  bool in_math = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // "\$" adds a literal dollar. Any other backslash is kept, and the next character is handled
      // as usual, so math commands reach the parser unchanged.
      if (i + 1 < text.size() && text[i + 1] == '$') {
        buffer += '$';
        ++i;
      } else {
        buffer += '\\';
      }
    } else if (c == '$') {
      // Every unescaped dollar ends the current segment, even an empty one: "$x$" gives an empty
      // text segment, the math "x", and an empty final text segment.
      segments.push_back({in_math, std::move(buffer)});
      buffer.clear();
      in_math = !in_math;
    } else {
      buffer += c;
    }
  }
  segments.push_back({in_math, std::move(buffer)});
  return segments;
}

MathBox plain_text_box(const FaceRef& face, std::span<const FaceRef> fallbacks,
                       std::string_view text, float size) {
  MathBox box;
  for (ShapedRun& run : text::shape_with_fallback(face, fallbacks, text, size)) {
    for (const ShapedGlyph& glyph : run.glyphs) box.width += glyph.advance;
    // Ascent and depth are the maximum over the faces the runs used, so one run in a taller
    // fallback face raises the whole box.
    const text::FaceVMetrics metrics =
        text::face_vmetrics(FaceRef{run.font_bytes, run.face_index}, size);
    box.ascent = std::max(box.ascent, metrics.ascent);
    box.depth = std::max(box.depth, metrics.descent);
    box.items.push_back(GlyphRunItem{std::move(run), 0, 0, std::nullopt});
  }
  return box;
}

MathBox layout_label_with_math(const text::MathFonts& fonts, std::string_view text, float size) {
  const FaceRef& body = body_face(fonts);
  auto faces = text.find('$') == std::string_view::npos ? std::nullopt : open_call_faces(fonts);
  if (!faces) return plain_text_box(body, fonts.fallbacks, text, size);
  std::vector<MathBox> boxes;
  for (const MathSegment& segment : split_math_segments(text)) {
    // Empty segments, such as those around "$x$", add no box.
    if (segment.text.empty()) continue;
    boxes.push_back(segment.is_math ? math_segment_box(*faces, segment.text, size, nullptr)
                                    : plain_text_box(body, fonts.fallbacks, segment.text, size));
  }
  return join_boxes(std::move(boxes));
}

std::vector<std::string> math_unknown_commands(const text::MathFonts& fonts, std::string_view text,
                                               float size) {
  std::vector<std::string> unknown;
  auto faces = text.find('$') == std::string_view::npos ? std::nullopt : open_call_faces(fonts);
  if (!faces) return unknown;
  for (const MathSegment& segment : split_math_segments(text)) {
    if (segment.is_math && !segment.text.empty()) {
      // The box is thrown away; the call is made only for the unknown names it collects.
      math_segment_box(*faces, segment.text, size, &unknown);
    }
  }
  return unknown;
}

}  // namespace tarnwick::math
