#pragma once
// Vertical metrics and decoration lines of a face, from its hhea, OS/2 and post tables, with a
// small process-wide cache of the per-face numbers keyed by the identity of the font buffer.

#include <cstddef>

#include "core/payload.h"
#include "text/sfnt.h"

namespace tarnwick::text {

// One face's numbers in font units, y up.
struct FaceMetrics {
  float units_per_em = 0;
  float ascender = 0;
  float descender = 0;  // normally negative
  float line_gap = 0;
  float underline_position = 0;  // normally negative: below the baseline
  float underline_thickness = 0;
  float strikeout_position = 0;  // normally positive: above the baseline
  float strikeout_thickness = 0;
};

// The same at a size, in points. Offsets are baseline-relative in the scene's y-down sense.
struct FaceVMetrics {
  float ascent = 0;   // up
  float descent = 0;  // down
  float line_gap = 0;
  float underline_offset = 0;  // positive below the baseline
  float underline_thickness = 0;
  float strikeout_offset = 0;  // negative above the baseline
  float strikeout_thickness = 0;
};

// Reads the numbers from a parsed face. Where HarfBuzz's own rules differ (ascender and
// descender fallbacks, short OS/2 tables) these are the module's: see face_metrics.cpp.
FaceMetrics read_face_metrics(const ParsedFace& face);

// The face's metrics at `size` points, through the cache. Internal fault "invalid font data"
// when the face is not cached and its bytes do not parse.
FaceVMetrics face_vmetrics(const FaceRef& face, float size);

// The cache holds at most this many faces; asking for one more while all of them are alive
// empties it first.
inline constexpr std::size_t kMetricsCacheCapacity = 64;

// How many faces the cache holds now, released ones not yet dropped included (for tests).
std::size_t metrics_cache_size();

}  // namespace tarnwick::text
