/*
 * Converts sRGB bytes to and from CAM16-UCS J'M'h under the fixed viewing conditions and measures
 * colour distances there. Each conversion first derives the conditions and goes through CIE XYZ
 * from colorspace. Forward, the colour passes through CAT16 with per-channel adaptation, the
 * compressive response, opponent signals, lightness and colourfulness, and then the UCS
 * compression. cam16ucs_to_srgb undoes these steps in reverse order. The distances turn hue into
 * Cartesian a', b' so that hues near 0 and 360 compare as close.
 */
#include "color/cam16.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::color {

namespace {

constexpr double kAdaptingLuminance = 40.0;
constexpr double kBackgroundRatio = 0.2;
constexpr double kSurroundC = 0.69;
constexpr double kSurroundF = 1.0;
// 100 / 0.026: the eccentricity scale of the colourfulness correlate.
constexpr double kChromaScale = 3846.153846153846;

// The white point × 100 through M16.
constexpr double kWhiteR = 97.555292473;
constexpr double kWhiteG = 101.64689848600003;
constexpr double kWhiteB = 108.47692442799999;

// A NaN stays NaN instead of becoming ±1, so it carries through response and unadapt.
double sign_of(double x) { return std::isnan(x) ? x : std::copysign(1.0, x); }

// The post-adaptation response, without the usual +0.1 offset (the 0.305 of the achromatic
// signal is dropped to match, so J is unchanged).
double response(double x, double f_l) {
  // fabs with sign_of makes the response odd: a negative adapted channel, which saturated colours
  // can give after CAT16, yields a negative response of the same size.
  const double p = std::pow(f_l * std::fabs(x) / 100.0, 0.42);
  return 400.0 * sign_of(x) * p / (p + 27.13);
}

// Both directions use this same factor, so chroma inverts exactly. With n fixed at 0.2, it is the
// same on every call.
double chroma_factor(const ViewingConditions& vc) {
  return std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
}

}  // namespace

ViewingConditions derive_viewing_conditions() {
  ViewingConditions vc{};
  vc.c = kSurroundC;
  vc.nc = kSurroundF;
  // Degree of adaptation D, kept within [0, 1]. With F = 1 and L_A = 40, the exponent is -82 / 92.
  const double d = std::clamp(
      kSurroundF * (1.0 - (1.0 / 3.6) * std::exp((-kAdaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
  // k = 1 / 201 for L_A = 40.
  const double k = 1.0 / (5.0 * kAdaptingLuminance + 1.0);
  const double k4 = (k * k) * (k * k);
  const double one_minus_k4 = 1.0 - k4;
  vc.f_l = k4 * kAdaptingLuminance +
           0.1 * (one_minus_k4 * one_minus_k4) * std::cbrt(5.0 * kAdaptingLuminance);
  vc.f_l_root4 = std::pow(vc.f_l, 0.25);
  vc.n = kBackgroundRatio;
  vc.n_bb = 0.725 * std::pow(vc.n, -0.2);
  vc.z = 1.48 + std::sqrt(vc.n);
  // 100 / RGB_w per channel.
  vc.d_r = d * 1.0250597119338924 + 1.0 - d;
  vc.d_g = d * 0.9837978481337839 + 1.0 - d;
  vc.d_b = d * 0.9218550445387449 + 1.0 - d;
  vc.d_r_inv = 1.0 / vc.d_r;
  vc.d_g_inv = 1.0 / vc.d_g;
  vc.d_b_inv = 1.0 / vc.d_b;
  // White's achromatic signal, formed the same way as a colour's at 304, so white gets A / A_w = 1
  // and J = 100.
  vc.a_w = vc.n_bb * (2.0 * response(vc.d_r * kWhiteR, vc.f_l) +
                      response(vc.d_g * kWhiteG, vc.f_l) +
                      0.05 * response(vc.d_b * kWhiteB, vc.f_l));
  vc.inv_042 = 1.0 / 0.42;
  return vc;
}

Triple srgb_to_cam16ucs_jmh(const Rgb8& c) {
  const ViewingConditions vc = derive_viewing_conditions();
  const Triple xyz = srgb_to_xyz(c);
  const double x = xyz[0] * 100.0;
  const double y = xyz[1] * 100.0;
  const double z = xyz[2] * 100.0;

  // CAT16, then the per-channel adaptation.
  const double r = (0.401288 * x + 0.650173 * y - 0.051461 * z) * vc.d_r;
  const double g = (-0.250268 * x + 1.204414 * y + 0.045854 * z) * vc.d_g;
  const double b = (-0.002079 * x + 0.048952 * y + 0.953127 * z) * vc.d_b;
  const double ra = response(r, vc.f_l);
  const double ga = response(g, vc.f_l);
  const double ba = response(b, vc.f_l);

  const double opponent_a = ra - 12.0 * ga / 11.0 + ba / 11.0;
  const double opponent_b = (ra + ga - 2.0 * ba) / 9.0;
  // Radians in (-π, π]; converted to degrees in [0, 360) only at 317.
  const double h = std::atan2(opponent_b, opponent_a);

  const double achromatic = vc.n_bb * (2.0 * ra + ga + 0.05 * ba);
  // Squaring (A / A_w)^(c z / 2) gives (A / A_w)^(c z), so J = 100 (A / A_w)^(c z).
  const double root = std::pow(achromatic / vc.a_w, vc.c * vc.z / 2.0);
  const double j = 100.0 * (root * root);

  const double e_t = 0.25 * (std::cos(h + 2.0) + 3.8);
  const double t = kChromaScale * vc.nc * vc.n_bb * e_t *
                   std::sqrt(opponent_a * opponent_a + opponent_b * opponent_b) /
                   (ra + ga + 1.05 * ba + 0.305);
  const double chroma = std::pow(t, 0.9) * std::sqrt(j / 100.0) * chroma_factor(vc);
  const double colourfulness = chroma * vc.f_l_root4;

  // J' = 1.7 J / (1 + 0.007 J): J = 100 gives 170 / 1.7 = 100. The result is kept within [0, 100].
  const double j_ucs = std::clamp(1.7 * j / (1.0 + 0.007 * j), 0.0, 100.0);
  // fmax also turns a NaN colourfulness into M' = 0.
  const double m_ucs = std::fmax(std::log(1.0 + 0.0228 * colourfulness) / 0.0228, 0.0);
  return {j_ucs, m_ucs, reduce_degrees(h * kDegreesPerRadian)};
}

Rgb8 cam16ucs_to_srgb(const Triple& jmh) {
  const ViewingConditions vc = derive_viewing_conditions();
  const auto [j_ucs, m_ucs, hue] = jmh;
  // Inverse of the J' formula: J' = 100 gives 100 / 1.0 = 100.
  const double j = std::fmax(j_ucs / (1.7 - 0.007 * j_ucs), 0.0);
  const double colourfulness = std::fmax((std::exp(0.0228 * m_ucs) - 1.0) / 0.0228, 0.0);
  // Puts the hue in (-180, 180] before converting to radians: 270 gives -90, 180 stays 180, and
  // -180 gives 180.
  const double h = (hue - 360.0 * std::ceil((hue + 180.0) / 360.0 - 1.0)) * kRadiansPerDegree;
  // Black returns early; with J = 0, the division at 329 would be by zero.
  if (j == 0.0) return {0, 0, 0};

  const double chroma = colourfulness / vc.f_l_root4;
  // Recovers t by inverting C = t^0.9 · sqrt(J / 100) · chroma_factor.
  const double t = std::pow(chroma / (std::sqrt(j / 100.0) * chroma_factor(vc)), 1.0 / 0.9);
  const double e_t = (std::cos(h + 2.0) + 3.8) / 4.0;
  // The achromatic signal recovered from J, divided by N_bb.
  const double p2 = vc.a_w * std::pow(j / 100.0, 1.0 / (vc.c * vc.z)) / vc.n_bb;

  const double cos_h = std::cos(h);
  const double sin_h = std::sin(h);
  // Solves the forward t formula for the opponent magnitude, given p2 and t; the 0.305 matches the
  // offset in the forward denominator at 311.
  const double gamma = 23.0 * (p2 + 0.305) * t /
                       (23.0 * kChromaScale * vc.nc * vc.n_bb * e_t +
                        t * (11.0 * cos_h + 108.0 * sin_h));
  const double a = gamma * cos_h;
  const double b = gamma * sin_h;

  // Recovers the three adapted responses from p2 and the opponent pair; for a = b = 0, all three
  // equal 460 p2 / 1403.
  const double ra = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
  const double ga = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
  const double ba = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
  // Inverts response for one channel, then divides out that channel's adaptation factor through
  // d_inv.
  auto unadapt = [&](double response_value, double d_inv) {
    const double magnitude = std::fabs(response_value);
    return sign_of(response_value) * (100.0 / vc.f_l) *
           std::pow(27.13 * magnitude / (400.0 - magnitude), vc.inv_042) * d_inv;
  };
  const double r = unadapt(ra, vc.d_r_inv);
  const double g = unadapt(ga, vc.d_g_inv);
  const double bl = unadapt(ba, vc.d_b_inv);

  // M16 inverse.
  const Triple xyz = {
      (1.862067855087233 * r - 1.011254630531685 * g + 0.1491867754444518 * bl) / 100.0,
      (0.3875265432361372 * r + 0.6214474419314753 * g - 0.008973985167612518 * bl) / 100.0,
      (-0.01584149884933386 * r - 0.03412293802851557 * g + 1.04996443687785 * bl) / 100.0};
  // xyz_to_srgb clips each channel separately, through srgb_encode_byte.
  return xyz_to_srgb(xyz);
}

// Hues become radians, and M'·cos h, M'·sin h serve as the Cartesian a' and b'; J' enters
// unchanged.
double cam16ucs_jmh_distance(const Triple& first, const Triple& second) {
  const double h1 = first[2] * kRadiansPerDegree;
  const double h2 = second[2] * kRadiansPerDegree;
  const double dj = first[0] - second[0];
  const double da = first[1] * std::cos(h1) - second[1] * std::cos(h2);
  const double db = first[1] * std::sin(h1) - second[1] * std::sin(h2);
  return std::sqrt((dj * dj + da * da) + db * db);
}

// Each conversion derives its own viewing conditions, so one call derives them twice.
double cam16ucs_distance(const Rgb8& first, const Rgb8& second) {
  return cam16ucs_jmh_distance(srgb_to_cam16ucs_jmh(first), srgb_to_cam16ucs_jmh(second));
}

}  // namespace tarnwick::color
