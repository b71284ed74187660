/*
 * Simulates protanopia, deuteranopia and tritanopia on sRGB colours with a 3×3 matrix in linear
 * light, and scores colour tables in CAM16-UCS. cvd_safety_ratio compares the closest pair among
 * up to 16 samples before and after simulation. perceptual_uniformity measures how evenly the
 * steps between neighbouring entries are spaced. Both rely on srgb_to_cam16ucs_jmh and
 * cam16ucs_jmh_distance from cam16.
 */
#include "color/cvd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "color/cam16.h"

namespace tarnwick::color {

namespace {

// Rows R', G', B' of each kind's matrix, applied to linear-light (R, G, B).
using CvdMatrix = std::array<Triple, 3>;
// Indexed by the numeric value of CvdKind at 840, so the matrices follow that enum's order.
constexpr std::array<CvdMatrix, 3> kCvdMatrices = {{
    {{{0.152286, 1.052583, -0.204868},
      {0.114503, 0.786281, 0.099216},
      {-0.003882, -0.048116, 1.051998}}},
    {{{0.367322, 0.860646, -0.227968},
      {0.280085, 0.672501, 0.047413},
      {-0.01182, 0.04294, 0.968881}}},
    {{{1.255528, -0.076749, -0.178779},
      {-0.078411, 0.930809, 0.147602},
      {0.004733, 0.691367, 0.3039}}},
}};

constexpr std::size_t kSafetySamples = 16;

// The smallest distance over all pairs; a NaN distance never wins.
double closest_pair_distance(std::span<const Triple> points) {
  // With fewer than two points, no pair exists and infinity is returned.
  double closest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      // fmin returns the other operand when one is NaN.
      closest = std::fmin(closest, cam16ucs_jmh_distance(points[i], points[j]));
    }
  }
  return closest;
}

}  // namespace

std::optional<CvdKind> parse_cvd_kind(std::string_view word) {
  if (word == "protanopia") return CvdKind::Protanopia;
  if (word == "deuteranopia") return CvdKind::Deuteranopia;
  if (word == "tritanopia") return CvdKind::Tritanopia;
  return std::nullopt;
}

Rgb8 simulate_cvd_rgb(const Rgb8& c, CvdKind kind) {
  const Triple linear = srgb_to_linear(c);
  const CvdMatrix& m = kCvdMatrices[static_cast<std::size_t>(kind)];
  const auto [r, g, b] = linear;
  // Summed in the order the coefficient table is laid out: R' from B, G, R; G' and B' from
  // R, G, B.
  return encode_linear_srgb({m[0][2] * b + m[0][1] * g + m[0][0] * r,
                             m[1][0] * r + m[1][1] * g + m[1][2] * b,
                             m[2][0] * r + m[2][1] * g + m[2][2] * b});
}

double cvd_safety_ratio(std::span<const Rgb8> table, CvdKind kind) {
  const std::size_t n = table.size();
  // An empty table has no score and gives NaN.
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  std::vector<Rgb8> samples;
  if (n > kSafetySamples) {
    for (std::size_t k = 0; k < kSafetySamples; ++k) {
      // Integer division spreads 16 indices over both ends: n = 256 gives 0, 17, 34, …, 255.
      samples.push_back(table[k * (n - 1) / (kSafetySamples - 1)]);
    }
  } else {
    samples.assign(table.begin(), table.end());
  }

  std::vector<Triple> seen, simulated;
  for (const Rgb8& sample : samples) {
    seen.push_back(srgb_to_cam16ucs_jmh(sample));
    simulated.push_back(srgb_to_cam16ucs_jmh(simulate_cvd_rgb(sample, kind)));
  }
  const double normal = closest_pair_distance(seen);
  // When the sampled colours are already indistinguishable, the score is 1, and the division below
  // is never by zero.
  if (normal <= 1e-9) return 1.0;
  const double deficient = closest_pair_distance(simulated);
  // A simulation that spreads the colours further apart still scores at most 1.
  return std::clamp(deficient / normal, 0.0, 1.0);
}

double perceptual_uniformity(std::span<const Rgb8> table) {
  const std::size_t n = table.size();
  // Fewer than three entries give fewer than two steps, and the score is 0.
  if (n < 3) return 0.0;
  std::vector<Triple> points;
  points.reserve(n);
  for (const Rgb8& colour : table) points.push_back(srgb_to_cam16ucs_jmh(colour));
  std::vector<double> steps(n - 1);
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    steps[i] = cam16ucs_jmh_distance(points[i], points[i + 1]);
    sum += steps[i];
  }
  const double count = static_cast<double>(n - 1);
  const double mean = sum / count;
  // A constant table has a mean step near zero and scores 0 rather than dividing by it.
  if (mean <= 1e-9) return 0.0;
  double squares = 0.0;
  for (const double step : steps) squares += (step - mean) * (step - mean);
  // The standard deviation of the step sizes over their mean, so 0 is perfectly even: steps 1 and
  // 3 have mean 2 and deviation 1, which gives 0.5.
  return std::sqrt(squares / count) / mean;
}

}  // namespace tarnwick::color
