#include "color/table_from_stops.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/fault.h"

namespace tarnwick::color {

namespace {

// A key whose unsigned order is the IEEE-754 total order of the doubles.
std::uint64_t total_order_key(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

Triple to_space(const Rgb8& c, InterpolationSpace space) {
  switch (space) {
    case InterpolationSpace::Oklab:
      return srgb_to_oklab(c);
    case InterpolationSpace::Lab:
      return srgb_to_lab(c);
    case InterpolationSpace::Linear:
      return srgb_to_linear(c);
    case InterpolationSpace::Srgb:
      return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
  }
  return {};
}

// An encoded component in [0, 1] to a byte with no transfer curve; NaN gives 0.
std::uint8_t unit_to_byte(double v) {
  if (!(v > 0)) return 0;
  const double scaled = std::round(std::min(v, 1.0) * 255.0);
  return scaled >= 255.0 ? 255 : static_cast<std::uint8_t>(scaled);
}

Rgb8 from_space(const Triple& c, InterpolationSpace space) {
  switch (space) {
    case InterpolationSpace::Oklab:
      return oklab_to_srgb(c);
    case InterpolationSpace::Lab:
      return lab_to_srgb(c);
    case InterpolationSpace::Linear:
      return encode_linear_srgb(c);
    case InterpolationSpace::Srgb:
      return {unit_to_byte(c[0]), unit_to_byte(c[1]), unit_to_byte(c[2])};
  }
  return {};
}

struct SpacePoint {
  double position;
  Triple components;
};

// Walks the segments once for the 256 ascending sample points: the first segment that reaches
// t never lies before the one that reached a smaller t, so the walk is linear in the stops.
class Interpolator {
 public:
  explicit Interpolator(std::span<const SpacePoint> points) : points_(points) {}

  // Call with ascending t.
  Triple at(double t) {
    if (t <= points_.front().position) return points_.front().components;
    if (t >= points_.back().position) return points_.back().components;
    while (segment_ + 1 < points_.size() && !(t <= points_[segment_ + 1].position)) ++segment_;
    // No segment reaches t only when NaN positions leave it outside all of them: such stops
    // cannot be placed, so the map holds the last stop's colour there.
    if (segment_ + 1 == points_.size()) return points_.back().components;
    const SpacePoint& low = points_[segment_];
    const SpacePoint& high = points_[segment_ + 1];
    const double f =
        high.position > low.position ? (t - low.position) / (high.position - low.position) : 0.0;
    Triple out;
    for (std::size_t c = 0; c < 3; ++c) {
      out[c] = low.components[c] + (high.components[c] - low.components[c]) * f;
    }
    return out;
  }

 private:
  std::span<const SpacePoint> points_;
  std::size_t segment_ = 0;
};

}  // namespace

InterpolationSpace parse_interpolation_space(std::string_view word) {
  if (word == "lab") return InterpolationSpace::Lab;
  if (word == "linear") return InterpolationSpace::Linear;
  if (word == "srgb") return InterpolationSpace::Srgb;
  return InterpolationSpace::Oklab;
}

void sort_color_stops(std::vector<ColorStop>& stops) {
  std::stable_sort(stops.begin(), stops.end(), [](const ColorStop& a, const ColorStop& b) {
    return total_order_key(a.position) < total_order_key(b.position);
  });
}

ColormapTable table_from_stops(std::span<const ColorStop> stops, InterpolationSpace space) {
  if (stops.empty()) raise_fault("table_from_stops needs at least one stop");
  std::vector<ColorStop> sorted(stops.begin(), stops.end());
  if (sorted.size() > 1) sort_color_stops(sorted);

  std::vector<SpacePoint> points;
  points.reserve(sorted.size());
  for (const ColorStop& stop : sorted) points.push_back({stop.position, to_space(stop.color, space)});

  Interpolator interpolator(points);
  ColormapTable table;
  for (std::size_t k = 0; k < table.size(); ++k) {
    table[k] = from_space(interpolator.at(static_cast<double>(k) / 255.0), space);
  }
  return table;
}

}  // namespace tarnwick::color
