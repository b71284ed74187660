#pragma once
// The payloads that text and image nodes carry: shared font bytes with a face index, shaped
// glyph runs and image pixels. Every buffer is shared, reference-counted and never changed after
// it is built; the address of a font buffer identifies its face wherever faces are cached or
// de-duplicated.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using SharedFloats = std::shared_ptr<const std::vector<float>>;

// One font face: the whole font file (or collection) and the face's index inside it. Each
// buffer is created for exactly one face and only ever paired with that index.
struct FaceRef {
  SharedBytes bytes;
  std::uint32_t face_index = 0;

  bool operator==(const FaceRef& other) const {
    return bytes == other.bytes && face_index == other.face_index;
  }
};

// One positioned glyph, in points relative to the origin of the text it belongs to. y is in the
// scene's y-down sense (the shaper's upward offset with its sign turned).
struct ShapedGlyph {
  float x = 0;
  float y = 0;
  float advance = 0;
  std::uint32_t cluster = 0;  // UTF-8 byte offset of the glyph's cluster in the run's text
  std::uint16_t glyph_id = 0;
  bool operator==(const ShapedGlyph&) const = default;
};

// Glyphs shaped with one face at one size. A run has no origin of its own: its glyph x values
// are already placed, and its width is the sum of the advances.
struct ShapedRun {
  std::vector<ShapedGlyph> glyphs;
  std::string text;
  SharedBytes font_bytes;
  std::uint32_t face_index = 0;
  float size = 0;  // points per em
};

// The advances summed in glyph order, in 32-bit floats as the shaper places runs one after another.
inline float run_width(const ShapedRun& run) {
  float width = 0;
  for (const ShapedGlyph& glyph : run.glyphs) width += glyph.advance;
  return width;
}

// The image of an image node: straight-alpha RGBA8 rows from the top, normally
// width × height × 4 bytes. Colormapped images also keep their normalised values (NaN where a
// source value did not map) and the drawing lookup table as passed.
struct ImageData {
  SharedBytes pixels;
  SharedFloats values;
  SharedBytes lut;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline void attach_value_grid(ImageData& image, SharedFloats values, SharedBytes lut) {
  image.values = std::move(values);
  image.lut = std::move(lut);
}

}  // namespace tarnwick
