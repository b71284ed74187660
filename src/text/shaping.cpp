/*
 * Turns UTF-8 text into positioned glyphs with HarfBuzz, and answers two questions about text and
 * shaped runs. shape_run loads the face through cached_face and shapes the text in one
 * left-to-right buffer. It then scales font units to the requested size and stores the text and
 * face reference beside the glyphs. shape_with_fallback walks the characters with next_char and
 * picks a face for each from character maps. It calls shape_run once per maximal same-face
 * segment, shifting each run by the width of the runs before it. glyphs_follow_characters reopens
 * the run's face and checks every glyph against the face's character map.
 */
#include "text/shaping.h"

#include <hb.h>

#include <limits>
#include <memory>
#include <optional>

#include "common/fault.h"
#include "text/character_map.h"
#include "text/face.h"
#include "text/hb_handles.h"
#include "text/utf8.h"

namespace tarnwick::text {

namespace {

// The script of the first character whose script is not Common, Inherited or Unknown. Guessed
// here rather than by the shaper's own guess, which would also pick a language from the process
// locale.
hb_script_t guess_script(std::string_view text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  // next_char always moves pos forward by at least one byte, so the loop ends even on malformed
  // bytes. Neutral characters such as digits, spaces and combining marks are passed over until one
  // names a real script.
  for (std::size_t pos = 0; pos < text.size();) {
    const hb_script_t script = hb_unicode_script(unicode, next_char(text, pos));
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
        script != HB_SCRIPT_UNKNOWN) {
      return script;
    }
  }
  // Empty text, or text made only of neutral characters, gives HB_SCRIPT_INVALID, which is then
  // set as the buffer's script.
  return HB_SCRIPT_INVALID;
}

bool is_right_to_left(hb_unicode_funcs_t* unicode, char32_t c) {
  // The two marks are strong right-to-left characters of the Common script.
  constexpr char32_t kRightToLeftMark = 0x200F, kArabicLetterMark = 0x061C;
  if (c == kRightToLeftMark || c == kArabicLetterMark) return true;
  // Any other character counts when the default Unicode functions give it a script whose
  // horizontal direction is RTL, e.g. a Hebrew or Arabic letter.
  return hb_script_get_horizontal_direction(hb_unicode_script(unicode, c)) == HB_DIRECTION_RTL;
}

}  // namespace

bool has_right_to_left_characters(std::string_view text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (std::size_t pos = 0; pos < text.size();) {
    // Stops at the first right-to-left character; empty text gives false.
    if (is_right_to_left(unicode, next_char(text, pos))) return true;
  }
  return false;
}

bool glyphs_follow_characters(const ShapedRun& run) {
  // The face is looked up again from the run's stored bytes and index, so the check uses the same
  // face that shape_run shaped with.
  const std::shared_ptr<const Face> face = cached_face({run.font_bytes, run.face_index});
  if (!face) return false;
  std::size_t i = 0;
  // i counts glyphs while pos walks characters by byte offset, and glyph i must carry the offset
  // where character i starts. Example: "aé" needs exactly two glyphs, with clusters 0 and 1, since
  // é takes two bytes.
  for (std::size_t pos = 0; pos < run.text.size(); ++i) {
    // Running out of glyphs, or a cluster out of step (one glyph covering two characters, a
    // reordered mark), gives false at once.
    if (i == run.glyphs.size() || run.glyphs[i].cluster != pos) return false;
    hb_codepoint_t nominal = 0;
    // A character the map lacks is compared against glyph 0.
    if (!hb_font_get_nominal_glyph(face->font(), next_char(run.text, pos), &nominal)) {
      nominal = 0;
    }
    if (run.glyphs[i].glyph_id != nominal) return false;
  }
  // Glyphs left over after the last character also give false; empty text with no glyphs gives
  // true.
  return i == run.glyphs.size();
}

ShapedRun shape_run(const FaceRef& face, std::string_view text, float size) {
  const std::shared_ptr<const Face> shaper = cached_face(face);
  // Unparseable font data raises a fault instead of returning an empty run.
  if (!shaper) raise_fault("invalid font data");
  // The shaper counts in int; no real label comes near that.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    raise_fault("text too long to shape");
  }
  HbBuffer buffer(hb_buffer_create());
  // Clusters are the characters' UTF-8 byte offsets within the text.
  hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  // Left-to-right is set for every script, keeping glyphs in the text's logical order.
  hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer.get(), guess_script(text));
  hb_shape(shaper->font(), buffer.get(), nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
  // Both getters write the same count; the two arrays are parallel and owned by the buffer, so
  // they are read before the buffer goes out of scope.
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
  // Example: a 2048-unit em at size 12 gives a scale of about 0.00586, so a 1024-unit advance
  // becomes 6.
  const float scale = size / static_cast<float>(shaper->units_per_em());

  ShapedRun run;
  run.glyphs.reserve(count);
  float pen_x = 0, pen_y = 0;
  // Each glyph sits at the running pen plus its own offset, and only the advance moves the pen, so
  // an offset shifts just its own glyph.
  for (unsigned i = 0; i < count; ++i) {
    const hb_glyph_position_t& p = positions[i];
    ShapedGlyph glyph;
    glyph.x = pen_x + static_cast<float>(p.x_offset) * scale;
    // The sign flip turns the shaper's upward y into downward y.
    glyph.y = -(pen_y + static_cast<float>(p.y_offset) * scale);
    glyph.advance = static_cast<float>(p.x_advance) * scale;
    glyph.cluster = infos[i].cluster;
    // After hb_shape the info's codepoint field holds the glyph index, narrowed here to 16 bits.
    glyph.glyph_id = static_cast<std::uint16_t>(infos[i].codepoint);
    run.glyphs.push_back(glyph);
    pen_x += static_cast<float>(p.x_advance) * scale;
    pen_y += static_cast<float>(p.y_advance) * scale;
  }
  // Keeping the text and face reference lets glyphs_follow_characters check the run later without
  // any other input.
  run.text = std::string(text);
  run.font_bytes = face.bytes;
  run.face_index = face.face_index;
  run.size = size;
  return run;
}

std::vector<ShapedRun> shape_with_fallback(const FaceRef& primary,
                                           std::span<const FaceRef> fallbacks,
                                           std::string_view text, float size) {
  std::vector<ShapedRun> runs;
  const CharacterMap primary_map(primary);
  bool primary_covers_all = true;
  // First pass: stops at the first character the primary lacks; spaces and controls never count as
  // missing.
  for (std::size_t pos = 0; pos < text.size() && primary_covers_all;) {
    const char32_t c = next_char(text, pos);
    primary_covers_all = is_space_or_control(c) || primary_map.covers(c);
  }
  if (primary_covers_all) {  // the empty text included
    runs.push_back(shape_run(primary, text, size));
    return runs;
  }

  // Each fallback's character map is read on its first use within this call.
  std::vector<std::optional<CharacterMap>> fallback_maps(fallbacks.size());
  // Returns 0 for the primary or k + 1 for fallback k. Maps are built in list order, so fallbacks
  // after the first that covers c stay unopened for that character.
  const auto slot_of = [&](char32_t c) -> std::size_t {
    if (primary_map.covers(c)) return 0;
    for (std::size_t k = 0; k < fallbacks.size(); ++k) {
      if (!fallback_maps[k]) fallback_maps[k].emplace(fallbacks[k]);
      if (fallback_maps[k]->covers(c)) return k + 1;
    }
    return 0;  // no face has it: the primary draws its missing glyph
  };

  float pen = 0;
  // pen holds the summed width of the runs shaped so far, and each new run's glyph x values are
  // shifted by it. Example: after a run 30 wide, a glyph at 0 moves to 30. Only the first segment
  // can be empty, when the text starts outside slot 0.
  const auto shape_segment = [&](std::size_t start, std::size_t end, std::size_t slot) {
    if (start >= end) return;
    ShapedRun run =
        shape_run(slot == 0 ? primary : fallbacks[slot - 1], text.substr(start, end - start), size);
    for (ShapedGlyph& glyph : run.glyphs) glyph.x = pen + glyph.x;
    pen = pen + run_width(run);
    runs.push_back(std::move(run));
  };

  std::size_t segment_start = 0;
  std::size_t segment_slot = 0;
  // Trace, with a primary lacking Greek and one fallback that has it: "ab αβ c" gives "ab " in
  // slot 0, then "αβ " in slot 1 (the space stays with the Greek), then "c" in slot 0.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t char_start = pos;
    const char32_t c = next_char(text, pos);
    // White space and controls continue the current segment (slot 0 at the very start).
    const std::size_t slot = is_space_or_control(c) ? segment_slot : slot_of(c);
    if (slot != segment_slot) {
      shape_segment(segment_start, char_start, segment_slot);
      segment_start = char_start;
      segment_slot = slot;
    }
  }
  // The last segment begins at a character inside the text, so it is never empty here.
  shape_segment(segment_start, text.size(), segment_slot);
  return runs;
}

}  // namespace tarnwick::text
