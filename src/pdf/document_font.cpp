/*
 * Records the glyphs a page shows in one font and writes that font as a PDF Type0 font with an
 * embedded subset. code_for is called once per shown glyph and gives the code to put in the
 * content stream: the glyph id itself, or, when the same glyph must carry a different text, an
 * added code from first_added_code() upward that maps back to it. write reads that state, so it
 * comes after every code_for call. It emits the Type0 font, its CID font, descriptor, subset
 * program, ToUnicode CMap and, for TrueType with added codes, a CIDToGIDMap.
 */
#include "pdf/document_font.h"

#include <algorithm>
#include <vector>

#include "common/fault.h"
#include "pdf/font_subset.h"
#include "pdf/to_unicode.h"

namespace tarnwick::pdf {

namespace {

// Six upper-case letters, the same for the same font number and glyph set, so that two subsets
// of one face in different documents get different names and equal documents equal bytes.
std::string subset_tag(std::size_t ordinal, const std::vector<std::uint16_t>& glyphs) {
  // The ordinal is mixed in before the glyph ids, so equal glyph sets in fonts with different
  // ordinals get different tags.
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ ordinal;
  for (const std::uint16_t glyph : glyphs) hash = (hash ^ glyph) * 0x100000001b3ULL;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // Each step takes one base-26 digit of the hash, so the tag depends only on the ordinal and
    // the glyph list.
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

// "[first [w w …] first [w …] …]" with consecutive glyphs grouped.
PdfArray width_array(const std::map<std::uint16_t, float>& widths) {
  PdfArray out;
  PdfArray group;
  // Starting at -2 means glyph 0 still opens a group, since 0 is not -2 + 1. For example, widths
  // {3: 500, 4: 600, 9: 250} give [3 [500 600] 9 [250]].
  int previous = -2;
  for (const auto& [glyph, width] : widths) {
    if (glyph != previous + 1) {
      if (previous >= 0) out.array(group);
      out.integer(glyph);
      group = PdfArray();
    }
    group.number(width);
    previous = glyph;
  }
  if (previous >= 0) out.array(group);
  return out;
}

// The texts compared are a few bytes long: a loop costs less than a call to memcmp.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

GlyphCode DocumentFont::code_for(std::uint16_t glyph, std::string_view text) {
  // Text that cannot go into a ToUnicode entry is treated as empty, so the glyph still shows but
  // carries no meaning.
  const bool fits = text.empty() || fits_unicode_entry(text);
  const std::string_view meaning = fits ? text : std::string_view{};
  // The table is sized to the face on first use. Zero means not shown yet; otherwise the entry is
  // a 1-based index into shown_.
  if (place_of_glyph_.empty()) place_of_glyph_.assign(program_.glyph_count(), 0);
  if (glyph >= place_of_glyph_.size()) raise_fault("PDF font shows a glyph its face lacks");
  std::uint32_t& place = place_of_glyph_[glyph];
  if (place == 0) {
    shown_.push_back({glyph, program_.width_1000(glyph), std::string(meaning)});
    place = static_cast<std::uint32_t>(shown_.size());
    return {glyph, fits};
  }
  // The same glyph with the same meaning reuses its own id. A different meaning needs a separate
  // code, because one code has one ToUnicode entry.
  if (same_text(shown_[place - 1].text, meaning)) return {glyph, fits};
  const std::optional<std::uint16_t> added = added_code(glyph, meaning);
  // With no code left, the glyph is shown under its own id and reported as not fitting, so its
  // text is not mapped.
  if (!added) return {glyph, false};
  return {*added, fits};
}

std::optional<std::uint16_t> DocumentFont::added_code(std::uint16_t glyph, std::string_view text) {
  std::pair<std::uint16_t, std::string> key{glyph, text};
  // A glyph and text pair already given a code keeps it, so repeats do not use up codes.
  if (const auto found = added_codes_.find(key); found != added_codes_.end()) return found->second;
  // The last code stays unused: a CFF program holds a copy of the glyph per added code, and its
  // glyph count must stay within 16 bits.
  const std::uint32_t next = first_added_code() + added_glyphs_.size();
  // For example, with first_added_code() at 500 and three codes added, the next is 503. Codes stop
  // before 0xFFFF.
  if (next >= 0xFFFF) return std::nullopt;
  const auto code = static_cast<std::uint16_t>(next);
  added_glyphs_.push_back(glyph);
  added_texts_.emplace_back(text);
  added_codes_.emplace(std::move(key), code);
  return code;
}

// The pointers point into shown_ and are valid only until code_for adds another glyph.
std::vector<const DocumentFont::ShownGlyph*> DocumentFont::shown_by_id() const {
  std::vector<const ShownGlyph*> sorted;
  sorted.reserve(shown_.size());
  for (const ShownGlyph& shown : shown_) sorted.push_back(&shown);
  std::sort(sorted.begin(), sorted.end(),
            [](const ShownGlyph* a, const ShownGlyph* b) { return a->glyph < b->glyph; });
  return sorted;
}

std::map<std::uint16_t, float> DocumentFont::code_widths() const {
  std::map<std::uint16_t, float> widths;
  for (const ShownGlyph* shown : shown_by_id()) {
    // The ids come in ascending order, so the end hint places each one without a search.
    widths.emplace_hint(widths.end(), shown->glyph, shown->width);
  }
  for (std::size_t i = 0; i < added_glyphs_.size(); ++i) {
    widths.emplace_hint(widths.end(), static_cast<std::uint16_t>(first_added_code() + i),
                        shown_[place_of_glyph_[added_glyphs_[i]] - 1].width);
  }
  return widths;
}

std::map<std::uint16_t, std::string> DocumentFont::code_texts() const {
  std::map<std::uint16_t, std::string> texts;
  for (const ShownGlyph* shown : shown_by_id()) {
    texts.emplace_hint(texts.end(), shown->glyph, shown->text);
  }
  for (std::size_t i = 0; i < added_texts_.size(); ++i) {
    texts.emplace_hint(texts.end(), static_cast<std::uint16_t>(first_added_code() + i),
                       added_texts_[i]);
  }
  return texts;
}

// Two bytes per code from 0: the glyph ids for themselves, then the added codes' glyphs.
std::vector<std::uint8_t> DocumentFont::cid_to_gid_map() const {
  // For example, with first_added_code() at 3 and one added code for glyph 7, the bytes are 00 00
  // 00 01 00 02 00 07.
  std::vector<std::uint8_t> map;
  map.reserve(2 * (first_added_code() + added_glyphs_.size()));
  const auto put = [&](std::uint32_t glyph) {
    map.push_back(static_cast<std::uint8_t>(glyph >> 8));
    map.push_back(static_cast<std::uint8_t>(glyph));
  };
  for (std::uint32_t glyph = 0; glyph < first_added_code(); ++glyph) put(glyph);
  for (const std::uint16_t glyph : added_glyphs_) put(glyph);
  return map;
}

Status DocumentFont::write(ObjectWriter& file, std::size_t ordinal, bool compress) const {
  std::vector<std::uint16_t> glyphs;
  for (const ShownGlyph* shown : shown_by_id()) glyphs.push_back(shown->glyph);
  auto font_file =
      subset_font_program(program_, glyphs, AddedCids{first_added_code(), added_glyphs_});
  // A failed subset returns before any object id is allocated, so nothing of this font is written.
  if (!font_file) return std::move(font_file).error();

  const bool truetype = program_.format() == OutlineFormat::TrueType;
  const ObjectId cid_font = file.allocate(), descriptor = file.allocate(),
                 program_stream = file.allocate(), to_unicode = file.allocate();
  // A CFF program holds the added codes' glyphs itself; TrueType ones are mapped to theirs.
  const bool maps_codes = truetype && !added_glyphs_.empty();
  const ObjectId cid_to_gid = maps_codes ? file.allocate() : ObjectId{};
  const std::string base_font = subset_tag(ordinal, glyphs) + "+" + program_.postscript_name();

  file.write_object(type0_, PdfDictionary()
                                .key("Type").name("Font")
                                .key("Subtype").name("Type0")
                                .key("BaseFont").name(base_font)
                                .key("Encoding").name("Identity-H")
                                .key("DescendantFonts").array(PdfArray().reference(cid_font))
                                .key("ToUnicode").reference(to_unicode));

  PdfDictionary cid;
  cid.key("Type").name("Font")
      .key("Subtype").name(truetype ? "CIDFontType2" : "CIDFontType0")
      .key("BaseFont").name(base_font)
      .key("CIDSystemInfo").dictionary(PdfDictionary()
                                           .key("Registry").text_string("Adobe")
                                           .key("Ordering").text_string("Identity")
                                           .key("Supplement").integer(0))
      .key("FontDescriptor").reference(descriptor)
      .key("W").array(width_array(code_widths()));
  if (maps_codes) {
    cid.key("CIDToGIDMap").reference(cid_to_gid);
  } else if (truetype) {
    cid.key("CIDToGIDMap").name("Identity");
  }
  file.write_object(cid_font, cid);

  const DescriptorMetrics metrics = program_.descriptor_metrics();
  file.write_object(descriptor,
                    PdfDictionary()
                        .key("Type").name("FontDescriptor")
                        .key("FontName").name(base_font)
                        // Symbolic: the font's own glyphs, not a standard Latin character set.
                        .key("Flags").integer(metrics.italic_angle != 0 ? 68 : 4)
                        .key("FontBBox").array(PdfArray().numbers(metrics.bbox))
                        .key("ItalicAngle").number(metrics.italic_angle)
                        .key("Ascent").number(metrics.ascent)
                        .key("Descent").number(metrics.descent)
                        .key("CapHeight").number(metrics.cap_height)
                        .key("StemV").integer(80)
                        .key(truetype ? "FontFile2" : "FontFile3").reference(program_stream));

  PdfDictionary program_entries;
  if (truetype) {
    // Length1 is the size of the TrueType program before any compression of the stream.
    program_entries.key("Length1").integer(font_file->size());
  } else {
    program_entries.key("Subtype").name("CIDFontType0C");
  }
  file.write_stream(program_stream, program_entries, *font_file, compress);
  file.write_stream(to_unicode, {}, to_unicode_cmap(code_texts()), compress);
  if (maps_codes) file.write_stream(cid_to_gid, {}, cid_to_gid_map(), compress);
  return Ok{};
}

}  // namespace tarnwick::pdf
