#pragma once
// The scale vocabulary shared by the data-mapped builders, colormapped images and map_colors:
// axis scales read from a keyword, their forward transforms, and the colour mapper that turns a
// value into a position in [0, 1] and a lookup-table colour.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/scene.h"

namespace tarnwick {

struct AxisScale {
  enum class Kind : std::uint8_t { Linear, Log, SymLog, Logit };
  Kind kind = Kind::Linear;
  double threshold = 1.0;  // SymLog's linear threshold: finite and > 0

  // The forward transform T(v); NaN outside the scale's domain.
  double forward(double v) const;
  bool operator==(const AxisScale&) const = default;
};

// "log", "logit", "symlog", "symlog:{t}"; everything else is Linear. Never fails.
AxisScale parse_scale(std::string_view keyword);

// A value-to-colour rule over a drawing lookup table (4 bytes per entry). Borrows the table.
struct ColorMapper {
  std::span<const std::uint8_t> lut;
  AxisScale scale;
  double tvmin = 0;
  double span = 1;
};

ColorMapper make_color_mapper(std::span<const std::uint8_t> lut, std::string_view norm,
                              double vmin, double vmax);

struct MappedColor {
  float position;  // in [0, 1], or NaN
  Rgba8 color;
};

// No colour when the transformed value is not finite. A table too short for the index it needs
// is the caller's fault (an internal fault).
std::optional<MappedColor> map_value(const ColorMapper& mapper, double value);

// The internal fault of a lookup table of `lut_size` bytes too short for entry `index`.
[[noreturn]] void raise_missing_lut_entry(std::size_t lut_size, std::uint32_t index);

// The lookup-table index of a normalised position: round half away from zero of p·255 in
// single precision, at most 255; NaN gives 0.
std::uint32_t lut_index(float position);

}  // namespace tarnwick
