#include "pdf/cff_cid.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "text/sfnt.h"

namespace tarnwick::pdf {

namespace {

using Bytes = std::span<const std::uint8_t>;

// DICT operators, escaped ones as 1200 + the second byte.
enum Op : std::uint16_t {
  kCharset = 15,
  kEncoding = 16,
  kCharStrings = 17,
  kPrivate = 18,
  kSubrs = 19,
  kRos = 1230,
  kCidCount = 1234,
  kFdArray = 1236,
  kFdSelect = 1237,
};

// An INDEX: a count, offsets and the items' data.
struct CffIndex {
  std::size_t start = 0;  // first byte of the INDEX
  std::size_t end = 0;    // one past its last byte
  std::vector<Bytes> items;

  static std::optional<CffIndex> read(Bytes font, std::size_t at) {
    if (at > font.size() || font.size() - at < 2) return std::nullopt;
    CffIndex index;
    index.start = at;
    const std::uint16_t count = text::read_u16(font, at);
    if (count == 0) {
      index.end = at + 2;
      return index;
    }
    if (font.size() - at < 3) return std::nullopt;
    const unsigned off_size = font[at + 2];
    if (off_size < 1 || off_size > 4) return std::nullopt;
    const std::size_t offsets_at = at + 3;
    const std::size_t offsets_bytes = (std::size_t{count} + 1) * off_size;
    if (font.size() - offsets_at < offsets_bytes) return std::nullopt;
    const std::size_t data_base = offsets_at + offsets_bytes - 1;  // offsets count from 1
    const auto offset = [&](std::size_t i) {
      std::size_t value = 0;
      for (unsigned k = 0; k < off_size; ++k)
        value = value << 8 | font[offsets_at + i * off_size + k];
      return value;
    };
    std::size_t previous = offset(0);
    if (previous != 1) return std::nullopt;
    for (std::size_t i = 1; i <= count; ++i) {
      const std::size_t next = offset(i);
      if (next < previous || next > font.size() - data_base) return std::nullopt;
      index.items.push_back(font.subspan(data_base + previous, next - previous));
      previous = next;
    }
    index.end = data_base + previous;
    return index;
  }

  Bytes bytes(Bytes font) const { return font.subspan(start, end - start); }
};

// One operator of a DICT with its operands; `raw` holds the encoded operands and operator.
struct DictEntry {
  std::uint16_t op = 0;
  std::vector<double> operands;  // reals are kept only as NaN: no offset is ever a real
  Bytes raw;
};

std::optional<std::vector<DictEntry>> parse_dict(Bytes dict) {
  std::vector<DictEntry> entries;
  DictEntry entry;
  std::size_t entry_start = 0;
  std::size_t i = 0;
  while (i < dict.size()) {
    const std::uint8_t b0 = dict[i];
    const std::size_t left = dict.size() - i;
    if (b0 <= 21) {
      std::uint16_t op = b0;
      if (b0 == 12) {
        if (left < 2) return std::nullopt;
        op = static_cast<std::uint16_t>(1200 + dict[i + 1]);
        i += 2;
      } else {
        i += 1;
      }
      entry.op = op;
      entry.raw = dict.subspan(entry_start, i - entry_start);
      entries.push_back(std::move(entry));
      entry = DictEntry{};
      entry_start = i;
    } else if (b0 == 28) {
      if (left < 3) return std::nullopt;
      entry.operands.push_back(static_cast<std::int16_t>(dict[i + 1] << 8 | dict[i + 2]));
      i += 3;
    } else if (b0 == 29) {
      if (left < 5) return std::nullopt;
      entry.operands.push_back(static_cast<std::int32_t>(text::read_u32(dict, i + 1)));
      i += 5;
    } else if (b0 == 30) {
      // A real: nibbles up to the end-of-number nibble 0xf.
      ++i;
      bool done = false;
      while (i < dict.size() && !done) {
        done = (dict[i] & 0x0F) == 0x0F || (dict[i] >> 4) == 0x0F;
        ++i;
      }
      if (!done) return std::nullopt;
      entry.operands.push_back(NAN);
    } else if (b0 >= 32 && b0 <= 246) {
      entry.operands.push_back(b0 - 139);
      i += 1;
    } else if (b0 >= 247 && b0 <= 250) {
      if (left < 2) return std::nullopt;
      entry.operands.push_back((b0 - 247) * 256 + dict[i + 1] + 108);
      i += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      if (left < 2) return std::nullopt;
      entry.operands.push_back(-(b0 - 251) * 256 - dict[i + 1] - 108);
      i += 2;
    } else {
      return std::nullopt;  // reserved byte
    }
  }
  if (!entry.operands.empty()) return std::nullopt;  // operands without an operator
  return entries;
}

const DictEntry* find(const std::vector<DictEntry>& entries, std::uint16_t op) {
  for (const DictEntry& entry : entries) {
    if (entry.op == op) return &entry;
  }
  return nullptr;
}

// An operand that must be a non-negative integer offset or size within the font.
std::optional<std::size_t> offset_operand(const DictEntry* entry, std::size_t which,
                                          std::size_t limit) {
  if (!entry || entry->operands.size() <= which) return std::nullopt;
  const double v = entry->operands[which];
  if (!(v >= 0) || v > static_cast<double>(limit) || v != std::floor(v)) return std::nullopt;
  return static_cast<std::size_t>(v);
}

// ---- writing ----------------------------------------------------------------------------------

using Out = std::vector<std::uint8_t>;

void put_u16(Out& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_op(Out& out, std::uint16_t op) {
  if (op >= 1200) {
    out.push_back(12);
    out.push_back(static_cast<std::uint8_t>(op - 1200));
  } else {
    out.push_back(static_cast<std::uint8_t>(op));
  }
}

// Offsets are always written in the five-byte form so that a DICT's size does not depend on
// the values it will finally hold.
void put_fixed_int(Out& out, std::size_t v) {
  out.push_back(29);
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_raw(Out& out, Bytes bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void put_index(Out& out, const std::vector<Bytes>& items) {
  put_u16(out, items.size());
  if (items.empty()) return;
  std::size_t total = 1;
  for (const Bytes item : items) total += item.size();
  const unsigned off_size = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
  out.push_back(static_cast<std::uint8_t>(off_size));
  std::size_t offset = 1;
  const auto put_offset = [&](std::size_t v) {
    for (unsigned k = off_size; k-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  put_offset(offset);
  for (const Bytes item : items) {
    offset += item.size();
    put_offset(offset);
  }
  for (const Bytes item : items) put_raw(out, item);
}

std::size_t index_size(const std::vector<Bytes>& items) {
  Out scratch;
  put_index(scratch, items);
  return scratch.size();
}

// One font dict of the result: its own entries (without Private) and its private dict entries
// (without Subrs), with the local subroutines that follow the private dict.
struct FontDict {
  std::vector<DictEntry> own;
  std::vector<DictEntry> private_entries;
  Bytes local_subrs;  // a whole INDEX, or empty
};

Out private_dict_bytes(const FontDict& fd) {
  Out out;
  for (const DictEntry& entry : fd.private_entries) {
    if (entry.op != kSubrs) put_raw(out, entry.raw);
  }
  if (!fd.local_subrs.empty()) {
    // The subroutines follow the dict directly: their offset is the dict's own size.
    put_fixed_int(out, out.size() + 6);
    put_op(out, kSubrs);
  }
  return out;
}

Out font_dict_bytes(const FontDict& fd, std::size_t private_size, std::size_t private_offset) {
  Out out;
  for (const DictEntry& entry : fd.own) {
    if (entry.op != kPrivate) put_raw(out, entry.raw);
  }
  put_fixed_int(out, private_size);
  put_fixed_int(out, private_offset);
  put_op(out, kPrivate);
  return out;
}

Error malformed(std::string_view what) {
  return Error::value("CFF font program: " + std::string(what));
}

// The font dict of a private dict at (size, offset), with its local subroutines.
std::optional<FontDict> read_font_dict(Bytes font, std::vector<DictEntry> own) {
  const DictEntry* private_entry = find(own, kPrivate);
  const auto size = offset_operand(private_entry, 0, font.size());
  const auto offset = offset_operand(private_entry, 1, font.size());
  if (!size || !offset || *size > font.size() - *offset) return std::nullopt;
  auto private_entries = parse_dict(font.subspan(*offset, *size));
  if (!private_entries) return std::nullopt;
  FontDict fd{std::move(own), std::move(*private_entries), {}};
  if (const DictEntry* subrs = find(fd.private_entries, kSubrs)) {
    const auto relative = offset_operand(subrs, 0, font.size() - *offset);
    if (!relative) return std::nullopt;
    const auto index = CffIndex::read(font, *offset + *relative);
    if (!index) return std::nullopt;
    fd.local_subrs = index->bytes(font);
  }
  return fd;
}

// The font dict index of each glyph from an FDSelect of format 0 or 3.
std::optional<std::vector<std::uint8_t>> read_fd_select(Bytes font, std::size_t at,
                                                        std::size_t glyphs, std::size_t fds) {
  if (at >= font.size()) return std::nullopt;
  std::vector<std::uint8_t> select(glyphs, 0);
  const std::uint8_t format = font[at];
  if (format == 0) {
    if (font.size() - at - 1 < glyphs) return std::nullopt;
    for (std::size_t g = 0; g < glyphs; ++g) select[g] = font[at + 1 + g];
  } else if (format == 3) {
    const std::size_t ranges = text::read_u16(font, at + 1);
    if (font.size() - at < 3 + ranges * 3 + 2) return std::nullopt;
    for (std::size_t r = 0; r < ranges; ++r) {
      const std::size_t first = text::read_u16(font, at + 3 + r * 3);
      const std::uint8_t fd = font[at + 3 + r * 3 + 2];
      const std::size_t next = text::read_u16(font, at + 3 + (r + 1) * 3);
      for (std::size_t g = first; g < next && g < glyphs; ++g) select[g] = fd;
    }
  } else {
    return std::nullopt;
  }
  for (const std::uint8_t fd : select) {
    if (fd >= fds) return std::nullopt;
  }
  return select;
}

// ---- the conversion, step by step -------------------------------------------------------------

// The parts of the source font program that the conversion reads.
struct SourceCff {
  CffIndex names, strings, global_subrs, charstrings;
  std::vector<DictEntry> top;
  std::optional<DictEntry> ros;  // present in a font that is CID-keyed already
  std::size_t glyphs = 0;
};

Result<SourceCff> read_source_cff(Bytes font) {
  if (font.size() < 4 || font[0] != 1) return malformed("no CFF header");
  const auto names = CffIndex::read(font, font[2]);
  if (!names || names->items.empty()) return malformed("bad Name INDEX");
  const auto top_dicts = CffIndex::read(font, names->end);
  if (!top_dicts || top_dicts->items.empty()) return malformed("bad Top DICT INDEX");
  const auto strings = CffIndex::read(font, top_dicts->end);
  if (!strings) return malformed("bad String INDEX");
  const auto global_subrs = CffIndex::read(font, strings->end);
  if (!global_subrs) return malformed("bad Global Subr INDEX");
  auto top = parse_dict(top_dicts->items[0]);
  if (!top) return malformed("bad Top DICT");
  const auto charstrings_at = offset_operand(find(*top, kCharStrings), 0, font.size());
  const auto charstrings = charstrings_at ? CffIndex::read(font, *charstrings_at) : std::nullopt;
  if (!charstrings || charstrings->items.empty()) return malformed("bad CharStrings INDEX");

  SourceCff source{*names, *strings, *global_subrs, *charstrings, std::move(*top), {}, 0};
  if (const DictEntry* ros = find(source.top, kRos)) source.ros = *ros;
  source.glyphs = charstrings->items.size();
  return source;
}

// The font dicts and which one each glyph uses. A name-keyed font has one, made of its Private
// DICT; a CID-keyed font keeps its FDArray and FDSelect.
struct FontDicts {
  std::vector<FontDict> dicts;
  std::vector<std::uint8_t> of_glyph;
};

Result<FontDicts> read_font_dicts(Bytes font, const SourceCff& source) {
  FontDicts fds{{}, std::vector<std::uint8_t>(source.glyphs, 0)};
  if (!source.ros) {
    const DictEntry* private_entry = find(source.top, kPrivate);
    if (!private_entry) return malformed("no Private DICT");
    auto fd = read_font_dict(font, {*private_entry});
    if (!fd) return malformed("bad Private DICT");
    fds.dicts.push_back(std::move(*fd));
    return fds;
  }
  const auto fd_array_at = offset_operand(find(source.top, kFdArray), 0, font.size());
  const auto fd_array = fd_array_at ? CffIndex::read(font, *fd_array_at) : std::nullopt;
  if (!fd_array || fd_array->items.empty() || fd_array->items.size() > 256) {
    return malformed("bad FDArray");
  }
  for (const Bytes item : fd_array->items) {
    auto own = parse_dict(item);
    auto fd = own ? read_font_dict(font, std::move(*own)) : std::nullopt;
    if (!fd) return malformed("bad font dict");
    fds.dicts.push_back(std::move(*fd));
  }
  const auto select_at = offset_operand(find(source.top, kFdSelect), 0, font.size());
  auto select =
      select_at ? read_fd_select(font, *select_at, source.glyphs, fds.dicts.size()) : std::nullopt;
  if (!select) return malformed("bad FDSelect");
  fds.of_glyph = std::move(*select);
  return fds;
}

// Added CIDs must lie beyond every glyph id and draw glyphs the font has.
std::optional<Error> check_added_cids(const SourceCff& source, const AddedCids& added) {
  const std::size_t count = added.glyphs.size();
  if (count > 0 && added.first_cid < source.glyphs) {
    return malformed("added CIDs overlap the glyphs");
  }
  if (added.first_cid + count > 0x10000) return malformed("added CIDs beyond the last CID");
  for (const std::uint16_t glyph : added.glyphs) {
    if (glyph >= source.glyphs) return malformed("an added CID's glyph is not in the font");
  }
  if (source.glyphs + count > 0xFFFF) return malformed("too many glyphs with the added CIDs");
  return std::nullopt;
}

// The String INDEX items: a name-keyed font gains the registry and ordering of its new ROS, whose
// string ids start at `registry_sid`.
std::vector<Bytes> cid_strings(const SourceCff& source, std::size_t& registry_sid) {
  std::vector<Bytes> items = source.strings.items;
  registry_sid = 391 + items.size();  // the first id after the standard strings
  if (!source.ros) {
    static constexpr std::string_view kRegistry = "Adobe", kOrdering = "Identity";
    items.push_back(Bytes(reinterpret_cast<const std::uint8_t*>(kRegistry.data()), kRegistry.size()));
    items.push_back(Bytes(reinterpret_cast<const std::uint8_t*>(kOrdering.data()), kOrdering.size()));
  }
  return items;
}

// CID i for glyph i (one range covering glyphs 1 to the last), then the added CIDs in order for
// the copies that follow the font's own glyphs.
Out identity_charset(std::size_t glyphs, const AddedCids& added) {
  const std::size_t added_count = added.glyphs.size();
  Out charset;
  if (glyphs <= 1 && added_count == 0) {
    charset.push_back(0);
    return charset;
  }
  charset.push_back(2);
  if (glyphs > 1) {
    put_u16(charset, 1);
    put_u16(charset, glyphs - 2);
  }
  if (added_count > 0) {
    put_u16(charset, added.first_cid);
    put_u16(charset, added_count - 1);
  }
  return charset;
}

// The CharStrings INDEX: the font's own, copied whole unless added CIDs append copies of some.
Out charstrings_with_copies(const SourceCff& source, const AddedCids& added) {
  std::vector<Bytes> items = source.charstrings.items;
  for (const std::uint16_t glyph : added.glyphs) items.push_back(source.charstrings.items[glyph]);
  Out out;
  put_index(out, items);
  return out;
}

// An FDSelect of format 3: one range per run of glyphs with the same font dict.
Out fd_select_ranges(const std::vector<std::uint8_t>& fd_of_glyph) {
  std::vector<std::pair<std::size_t, std::uint8_t>> ranges;
  for (std::size_t g = 0; g < fd_of_glyph.size(); ++g) {
    if (ranges.empty() || ranges.back().second != fd_of_glyph[g]) {
      ranges.emplace_back(g, fd_of_glyph[g]);
    }
  }
  Out select{3};
  put_u16(select, ranges.size());
  for (const auto& [first, fd] : ranges) {
    put_u16(select, first);
    select.push_back(fd);
  }
  put_u16(select, fd_of_glyph.size());
  return select;
}

// The CID count and where the parts that the Top DICT points to start in the result.
struct CidOffsets {
  std::size_t cid_count = 0;
  std::size_t charset = 0, fd_select = 0, charstrings = 0, fd_array = 0;
};

// The Top DICT of the result: the source's entries but those the conversion rewrites, with the
// ROS, the CID count and the offsets in the fixed-size form (so its size does not depend on them).
Out cid_top_dict(const SourceCff& source, std::size_t registry_sid, const CidOffsets& at) {
  Out out;
  if (source.ros) {
    put_raw(out, source.ros->raw);
  } else {
    put_fixed_int(out, registry_sid);
    put_fixed_int(out, registry_sid + 1);
    put_fixed_int(out, 0);
    put_op(out, kRos);
  }
  for (const DictEntry& entry : source.top) {
    switch (entry.op) {
      case kCharset:
      case kEncoding:
      case kCharStrings:
      case kPrivate:
      case kRos:
      case kCidCount:
      case kFdArray:
      case kFdSelect: break;
      default: put_raw(out, entry.raw);
    }
  }
  put_fixed_int(out, at.cid_count);
  put_op(out, kCidCount);
  put_fixed_int(out, at.charset);
  put_op(out, kCharset);
  put_fixed_int(out, at.fd_select);
  put_op(out, kFdSelect);
  put_fixed_int(out, at.charstrings);
  put_op(out, kCharStrings);
  put_fixed_int(out, at.fd_array);
  put_op(out, kFdArray);
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> cid_keyed_cff(std::span<const std::uint8_t> font,
                                                const AddedCids& added) {
  auto source = read_source_cff(font);
  if (!source) return std::move(source).error();
  if (auto refused = check_added_cids(*source, added)) return std::move(*refused);
  auto fds = read_font_dicts(font, *source);
  if (!fds) return std::move(fds).error();
  // A copy draws with its glyph's font dict.
  for (const std::uint16_t glyph : added.glyphs) fds->of_glyph.push_back(fds->of_glyph[glyph]);
  std::size_t registry_sid = 0;
  const std::vector<Bytes> string_items = cid_strings(*source, registry_sid);
  const Out charset = identity_charset(source->glyphs, added);
  const Out fd_select = fd_select_ranges(fds->of_glyph);
  const bool copies = !added.glyphs.empty();
  const Out charstring_copies = copies ? charstrings_with_copies(*source, added) : Out{};
  std::vector<Out> private_dicts;
  for (const FontDict& fd : fds->dicts) private_dicts.push_back(private_dict_bytes(fd));

  // In file order after the header: Name INDEX, Top DICT INDEX, String INDEX, Global Subr INDEX,
  // charset, FDSelect, CharStrings, FDArray, then each private dict with its subroutines.
  const Bytes name_index = source->names.bytes(font);
  const Bytes global_subr_index = source->global_subrs.bytes(font);
  const Bytes charstring_index =
      copies ? Bytes(charstring_copies) : source->charstrings.bytes(font);
  const std::size_t header_size = 4;
  const std::size_t top_index_at = header_size + name_index.size();
  const std::size_t strings_at =
      top_index_at + index_size({Bytes(cid_top_dict(*source, registry_sid, {}))});
  CidOffsets at;
  at.cid_count = copies ? added.first_cid + added.glyphs.size() : source->glyphs;
  at.charset = strings_at + index_size(string_items) + global_subr_index.size();
  at.fd_select = at.charset + charset.size();
  at.charstrings = at.fd_select + fd_select.size();
  at.fd_array = at.charstrings + charstring_index.size();

  // Font dicts hold fixed-size private offsets, so their sizes are known before the offsets.
  const std::vector<FontDict>& dicts = fds->dicts;
  std::vector<Out> font_dicts;
  for (const FontDict& fd : dicts) font_dicts.push_back(font_dict_bytes(fd, 0, 0));
  std::vector<Bytes> font_dict_items(font_dicts.begin(), font_dicts.end());
  std::size_t private_at = at.fd_array + index_size(font_dict_items);
  for (std::size_t i = 0; i < dicts.size(); ++i) {
    font_dicts[i] = font_dict_bytes(dicts[i], private_dicts[i].size(), private_at);
    private_at += private_dicts[i].size() + dicts[i].local_subrs.size();
  }
  font_dict_items.assign(font_dicts.begin(), font_dicts.end());

  Out out{1, 0, static_cast<std::uint8_t>(header_size), 4};
  put_raw(out, name_index);
  const Out top_dict = cid_top_dict(*source, registry_sid, at);
  put_index(out, {Bytes(top_dict)});
  put_index(out, string_items);
  put_raw(out, global_subr_index);
  put_raw(out, charset);
  put_raw(out, fd_select);
  put_raw(out, charstring_index);
  put_index(out, font_dict_items);
  for (std::size_t i = 0; i < dicts.size(); ++i) {
    put_raw(out, private_dicts[i]);
    put_raw(out, dicts[i].local_subrs);
  }
  if (out.size() != private_at) return malformed("layout mismatch");
  return out;
}

}  // namespace tarnwick::pdf
