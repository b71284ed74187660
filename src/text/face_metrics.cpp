/*
 * Reads a face's ascender, descender, line gap, underline and strikeout from its hhea, OS/2 and
 * post tables, and scales them to a point size. read_face_metrics does the table work in font
 * units. face_vmetrics gets those numbers through a cache keyed by the font buffer, parsing the
 * bytes only on a miss. It then multiplies by size over units per em and turns y-up positions into
 * y-down offsets.
 */
#include "text/face_metrics.h"

#include "common/fault.h"
#include "text/buffer_keyed_cache.h"

namespace tarnwick::text {

namespace {

constexpr std::uint16_t kUseTypoMetrics = 1 << 7;  // OS/2 fsSelection

// Offsets of the OS/2 fields read here. A field beyond the end of a short table reads as 0.
constexpr std::size_t kOs2Version = 0, kOs2StrikeoutSize = 26, kOs2StrikeoutPosition = 28,
                      kOs2Selection = 62, kOs2TypoAscender = 68, kOs2TypoDescender = 70,
                      kOs2TypoLineGap = 72, kOs2WinAscent = 74, kOs2WinDescent = 76;

// Parsed once per font buffer while it lives, until the cache is emptied.
BufferKeyedCache<FaceMetrics, kMetricsCacheCapacity>& metrics_cache() {
  static BufferKeyedCache<FaceMetrics, kMetricsCacheCapacity> cache;
  return cache;
}

}  // namespace

FaceMetrics read_face_metrics(const ParsedFace& face) {
  FaceMetrics m;
  const float upem = face.units_per_em;
  m.units_per_em = upem;

  const Bytes hhea = *face.tables.table(tag("hhea"));  // present in every parsed face
  const auto os2 = face.tables.table(tag("OS/2"));
  const auto post = face.tables.table(tag("post"));

  const float hhea_ascender = read_i16(hhea, 4);
  const float hhea_descender = read_i16(hhea, 6);
  const float hhea_line_gap = read_i16(hhea, 8);
  // Typographic metrics win only when OS/2 is version 4 or later and sets the use-typo bit.
  // Otherwise hhea is the base, and OS/2 only fills in the values hhea leaves at zero.
  if (os2 && read_u16(*os2, kOs2Version) >= 4 &&
      (read_u16(*os2, kOs2Selection) & kUseTypoMetrics) != 0) {
    m.ascender = read_i16(*os2, kOs2TypoAscender);
    m.descender = read_i16(*os2, kOs2TypoDescender);
    m.line_gap = read_i16(*os2, kOs2TypoLineGap);
  } else {
    m.ascender = hhea_ascender;
    m.descender = hhea_descender;
    m.line_gap = hhea_line_gap;
    if (os2) {
      const float typo_ascender = read_i16(*os2, kOs2TypoAscender);
      const float typo_descender = read_i16(*os2, kOs2TypoDescender);
      // A zero hhea ascender falls back to the typo ascender, and to the Windows ascent when that
      // is zero too.
      if (hhea_ascender == 0) {
        m.ascender = typo_ascender != 0 ? typo_ascender : float(read_u16(*os2, kOs2WinAscent));
      }
      if (hhea_descender == 0) {
        // The Windows descent is stored as a positive distance, so it is negated to match the y-up
        // descender.
        m.descender = typo_descender != 0 ? typo_descender : -float(read_u16(*os2, kOs2WinDescent));
      }
      if (hhea_ascender == 0 || hhea_descender == 0) {
        // When either hhea value was replaced, the hhea line gap is not kept. The typo line gap is
        // used if either typo value is non-zero; otherwise there is no gap.
        m.line_gap = (typo_ascender != 0 || typo_descender != 0)
                         ? float(read_i16(*os2, kOs2TypoLineGap))
                         : 0.0f;
      }
    }
  }

  // A post table too short to hold the underline fields counts as absent.
  if (post && post->size() >= 12) {
    m.underline_position = read_i16(*post, 8);
    m.underline_thickness = read_i16(*post, 10);
  } else {
    // Defaults when the post table is missing or short: at 1000 units per em, the underline sits
    // at -100 and is 50 thick.
    m.underline_position = upem * -0.1f;
    m.underline_thickness = upem * 0.05f;
  }
  if (os2) {
    m.strikeout_position = read_i16(*os2, kOs2StrikeoutPosition);
    m.strikeout_thickness = read_i16(*os2, kOs2StrikeoutSize);
  } else {
    // Defaults when there is no OS/2 table: at 1000 units per em, the strikeout sits 250 units
    // above the baseline and is 50 thick.
    m.strikeout_position = upem / 4;
    m.strikeout_thickness = upem * 0.05f;
  }
  return m;
}

FaceVMetrics face_vmetrics(const FaceRef& face, float size) {
  // The lambda runs only when the buffer has no cached entry. When the bytes do not parse, it
  // raises the fault from inside the lookup rather than returning numbers.
  const FaceMetrics m = metrics_cache().get(face, [](const FaceRef& face) {
    const auto parsed = face.bytes ? parse_face(*face.bytes, face.face_index) : std::nullopt;
    if (!parsed) raise_fault("invalid font data");
    return read_face_metrics(*parsed);
  });
  // Example: size 12 at 2048 units per em gives s = 12/2048, so an ascender of 1854 becomes about
  // 10.86 points.
  const float s = size / m.units_per_em;
  FaceVMetrics v;
  v.ascent = m.ascender * s;
  // The descender is negative in font units, so negating it gives a positive distance downward.
  v.descent = -m.descender * s;
  v.line_gap = m.line_gap * s;
  // Negating moves from y-up to y-down. An underline position of -100 becomes a positive offset
  // below the baseline.
  v.underline_offset = -m.underline_position * s;
  v.underline_thickness = m.underline_thickness * s;
  v.strikeout_offset = -(m.strikeout_position * s);
  v.strikeout_thickness = m.strikeout_thickness * s;
  return v;
}

std::size_t metrics_cache_size() { return metrics_cache().size(); }

}  // namespace tarnwick::text
