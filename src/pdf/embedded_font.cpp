/*
 * Collects the glyphs a document shows with this font, their advance widths and the first text
 * each stands for, then on write subsets the face to those glyphs and emits the Type0, CID font,
 * descriptor, program and ToUnicode objects. use_glyph may run any number of times before write;
 * the keys of widths_ drive both the subset and the /W array, and texts_ drives the ToUnicode map.
 */
#include "pdf/embedded_font.h"

#include <vector>

#include "pdf/font_subset.h"
#include "pdf/pdf_syntax.h"
#include "pdf/to_unicode.h"

namespace tarnwick::pdf {

namespace {

// Six upper-case letters, the same for the same font number and glyph set, so that two subsets
// of one face in different documents get different names and equal documents equal bytes.
std::string subset_tag(std::size_t ordinal, const std::map<std::uint16_t, float>& glyphs) {
  // Only the glyph ids enter the hash, visited in ascending map order, so the tag depends on the
  // set shown, not on the order of use or the widths.
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ ordinal;
  for (const auto& entry : glyphs) hash = (hash ^ entry.first) * 0x100000001b3ULL;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // Each letter takes the hash modulo 26 before it is divided down, so the six letters are its
    // lowest base-26 digits.
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

// "[first [w w …] first [w …] …]" with consecutive glyphs grouped.
std::string width_array(const std::map<std::uint16_t, float>& widths) {
  std::string out = "[";
  // Starting at -2 keeps the first glyph from looking consecutive. Example: {3: 500, 4: 600, 7:
  // 250} gives "[3 [500 600] 7 [250]]"; an empty map gives "[]".
  int previous = -2;
  for (const auto& [glyph, width] : widths) {
    if (glyph != previous + 1) {
      if (previous >= 0) out += "] ";
      append_integer(out, glyph);
      out += " [";
    } else {
      out += ' ';
    }
    append_number(out, width);
    previous = glyph;
  }
  if (previous >= 0) out += ']';
  out += ']';
  return out;
}

}  // namespace

void EmbeddedFont::use_glyph(std::uint16_t glyph, std::string_view text) {
  auto [it, inserted] = widths_.try_emplace(glyph, 0.0f);
  // The width is looked up only for a new glyph, so repeat calls cost one map probe.
  if (inserted) it->second = program_.width_1000(glyph);
  // Empty texts are never stored, and try_emplace keeps the first text, so later texts for the
  // glyph are ignored.
  if (!text.empty()) texts_.try_emplace(glyph, text);
}

Status EmbeddedFont::write(ObjectWriter& file, std::size_t ordinal, bool compress) const {
  std::vector<std::uint16_t> glyphs;
  for (const auto& entry : widths_) glyphs.push_back(entry.first);
  // On failure nothing of this font is written, not even the Type0 object.
  auto font_file = subset_font_program(program_, glyphs);
  if (!font_file) return std::move(font_file).error();

  const bool truetype = program_.format() == OutlineFormat::TrueType;
  const ObjectId cid_font = file.allocate(), descriptor = file.allocate(),
                 program_stream = file.allocate(), to_unicode = file.allocate();
  std::string base_font;
  append_name(base_font, subset_tag(ordinal, widths_) + "+" + program_.postscript_name());

  std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont " + base_font +
                      " /Encoding /Identity-H /DescendantFonts [";
  append_reference(type0, cid_font);
  type0 += "] /ToUnicode ";
  append_reference(type0, to_unicode);
  type0 += " >>";
  file.write_object(type0_, type0);

  std::string cid = truetype ? "<< /Type /Font /Subtype /CIDFontType2 /BaseFont "
                             : "<< /Type /Font /Subtype /CIDFontType0 /BaseFont ";
  cid += base_font;
  cid += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
  cid += " /FontDescriptor ";
  append_reference(cid, descriptor);
  cid += " /W ";
  cid += width_array(widths_);
  // Identity holds because the subset retains glyph ids, so each CID is the glyph id the content
  // stream shows.
  if (truetype) cid += " /CIDToGIDMap /Identity";
  cid += " >>";
  file.write_object(cid_font, cid);

  const DescriptorMetrics metrics = program_.descriptor_metrics();
  std::string desc = "<< /Type /FontDescriptor /FontName " + base_font;
  // Symbolic: the font's own glyphs, not a standard Latin character set.
  desc += metrics.italic_angle != 0 ? " /Flags 68 /FontBBox " : " /Flags 4 /FontBBox ";
  append_number_array(desc, metrics.bbox);
  desc += " /ItalicAngle ";
  append_number(desc, metrics.italic_angle);
  desc += " /Ascent ";
  append_number(desc, metrics.ascent);
  desc += " /Descent ";
  append_number(desc, metrics.descent);
  desc += " /CapHeight ";
  append_number(desc, metrics.cap_height);
  desc += " /StemV 80 ";
  desc += truetype ? "/FontFile2 " : "/FontFile3 ";
  append_reference(desc, program_stream);
  desc += " >>";
  file.write_object(descriptor, desc);

  std::string stream_entries;
  if (truetype) {
    stream_entries = "/Length1 ";
    // Length1 is the program's size before any deflate, which PDF asks of FontFile2 streams.
    append_integer(stream_entries, font_file->size());
  } else {
    stream_entries = "/Subtype /CIDFontType0C";
  }
  file.write_stream(program_stream, stream_entries, *font_file, compress);
  file.write_stream(to_unicode, "", to_unicode_cmap(texts_), compress);
  return Ok{};
}

}  // namespace tarnwick::pdf
