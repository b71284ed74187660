/*
 * Implements colorspace.h over one shared chain. Bytes decode through the sRGB transfer curve to
 * linear light, and a fixed matrix takes linear light to XYZ. CIELAB comes from XYZ through lab_f,
 * and Oklab comes from linear light through cube roots of a mixing matrix; Oklch is Oklab in polar
 * form. Every route back to bytes ends in encode_linear_srgb, so clipping and rounding to bytes
 * happen only in srgb_encode_byte, while each function chooses its own clamping of the results.
 */
#include "color/colorspace.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::color {

namespace {

// D65 white, Y = 1.
constexpr double kWhiteX = 0.95047;
// White's Y is 1, so y needs no scaling in the CIELAB functions.
constexpr double kWhiteZ = 1.08883;

// The transfer curve on an encoded value in [0, 1]; the inner expression of the power branch is
// one fused multiply-add (1 / 1.055 and 0.055 / 1.055).
double decode_unit(double x) {
  // Below the threshold, the curve is the linear segment, a division by 12.92.
  if (x <= 0.04045) return x * 0.07739938080495357;
  return std::pow(std::fma(x, 0.9478672985781991, 0.05213270142180095), 2.4);
}

// Rust-style f64::max: a NaN operand yields the other one.
double max_ignoring_nan(double a, double b) { return std::fmax(a, b); }

// Below the threshold, the cube root is replaced by a straight line that meets it, which keeps the
// slope finite near zero.
double lab_f(double t) {
  return t > 0.008856451679035631 ? std::cbrt(t) : 7.787037037037037 * t + 0.13793103448275862;
}

// The threshold here is lab_f's output at lab_f's own threshold, so the two branches pair up.
double lab_f_inverse(double f) {
  return f > 0.20689655172413793 ? f * f * f : (f - 0.13793103448275862) * 0.12841854934601665;
}

Triple decode(const Rgb8& c) { return {srgb_decode(c[0]), srgb_decode(c[1]), srgb_decode(c[2])}; }

}  // namespace

// Dividing by 255 maps byte 0 to 0 and byte 255 to 1.
double srgb_decode(std::uint8_t c) { return decode_unit(c / 255.0); }

std::uint8_t srgb_encode_byte(double v) {
  // Encoding comes first and clamping is done on the encoded value; 0.41666… is 1 / 2.4.
  double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
  // Written as a negated comparison so that NaN, for which every comparison is false, also returns
  // 0.
  if (!(e > 0)) return 0;  // negative, zero or NaN
  if (e > 1) e = 1;
  // std::round rounds halves away from zero: an e·255 of 127.5 gives 128.
  const double scaled = std::round(e * 255.0);
  return scaled >= 255.0 ? 255 : static_cast<std::uint8_t>(scaled);
}

Triple linear_srgb_to_xyz(const Triple& c) {
  const auto [r, g, b] = c;
  return {0.4124564 * r + 0.3575761 * g + 0.1804375 * b,
          0.2126729 * r + 0.7151522 * g + 0.072175 * b,
          0.0193339 * r + 0.119192 * g + 0.9503041 * b};
}

Triple xyz_to_linear_srgb(const Triple& c) {
  const auto [x, y, z] = c;
  return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
          -0.969266 * x + 1.8760108 * y + 0.041556 * z,
          0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

Rgb8 encode_linear_srgb(const Triple& c) {
  return {srgb_encode_byte(c[0]), srgb_encode_byte(c[1]), srgb_encode_byte(c[2])};
}

Triple srgb_to_linear(const Rgb8& c) {
  Triple linear = decode(c);
  for (double& v : linear) v = std::clamp(v, 0.0, 1.0);
  return linear;
}

Rgb8 linear_to_srgb(const Triple& rgb) { return encode_linear_srgb(rgb); }

Triple srgb_to_xyz(const Rgb8& c) {
  const auto [x, y, z] = linear_srgb_to_xyz(decode(c));
  // Each XYZ component is kept between 0 and white's value for that component.
  return {std::clamp(x, 0.0, kWhiteX), std::clamp(y, 0.0, 1.0), std::clamp(z, 0.0, kWhiteZ)};
}

Rgb8 xyz_to_srgb(const Triple& xyz) { return encode_linear_srgb(xyz_to_linear_srgb(xyz)); }

Triple srgb_to_lab(const Rgb8& c) {
  const auto [x, y, z] = linear_srgb_to_xyz(decode(c));
  const double fx = lab_f(x / kWhiteX);
  const double fy = lab_f(y);
  const double fz = lab_f(z / kWhiteZ);
  // L is kept within [0, 100], and a and b within [-128, 127].
  return {std::clamp(116.0 * fy - 16.0, 0.0, 100.0), std::clamp(500.0 * (fx - fy), -128.0, 127.0),
          std::clamp(200.0 * (fy - fz), -128.0, 127.0)};
}

Rgb8 lab_to_srgb(const Triple& lab) {
  const auto [l, a, b] = lab;
  // fy = (L + 16) / 116; fx and fz add a / 500 and subtract b / 200.
  const double fy = (l + 16.0) * 0.008620689655172414;
  const double fx = fy + a * 0.002;
  const double fz = fy - b * 0.005;
  return xyz_to_srgb(
      {kWhiteX * lab_f_inverse(fx), lab_f_inverse(fy), kWhiteZ * lab_f_inverse(fz)});
}

Triple srgb_to_oklab_f(double r_encoded, double g_encoded, double b_encoded) {
  const double r = decode_unit(r_encoded);
  const double g = decode_unit(g_encoded);
  const double b = decode_unit(b_encoded);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s};
}

Triple srgb_to_oklab(const Rgb8& c) {
  // Only divides by 255; srgb_to_oklab_f applies the transfer curve.
  Triple lab = srgb_to_oklab_f(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
  lab[0] = std::clamp(lab[0], 0.0, 1.0);
  return lab;
}

Rgb8 oklab_to_srgb(const Triple& lab) {
  const auto [L, a, b] = lab;
  const double lp = L + 0.3963377774 * a + 0.2158037573 * b;
  const double mp = L - 0.1055613458 * a - 0.0638541728 * b;
  const double sp = L - 0.0894841775 * a - 1.291485548 * b;
  const double l = lp * lp * lp;
  const double m = mp * mp * mp;
  const double s = sp * sp * sp;
  return encode_linear_srgb({4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                             -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                             -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s});
}

double reduce_degrees(double degrees) {
  // Floor division wraps negatives: -30 gives 330. A tiny negative such as -1e-15 rounds to 360,
  // which the next check turns into 0.
  const double reduced = degrees - 360.0 * std::floor(degrees / 360.0);
  if (reduced >= 360.0 || std::fpclassify(reduced) == FP_SUBNORMAL) return 0.0;
  return reduced;
}

Triple srgb_to_oklch(const Rgb8& c) {
  const auto [L, a, b] = srgb_to_oklab_f(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
  // hypot is never negative; fmax only turns a NaN into 0.
  const double chroma = max_ignoring_nan(std::hypot(a, b), 0.0);
  // atan2(-b, -a) + π lies in (0°, 360°]: for positive a with b = +0, atan2(-0, -a) is -π, so the
  // hue is 0 rather than 360. The same holds when a and b are both +0.
  const double hue = reduce_degrees((std::atan2(-b, -a) + M_PI) * kDegreesPerRadian);
  return {std::clamp(L, 0.0, 1.0), chroma, hue};
}

Rgb8 oklch_to_srgb(const Triple& lch) {
  const auto [L, chroma, hue] = lch;
  // A negative or NaN chroma is drawn as a neutral colour.
  const double c = max_ignoring_nan(chroma, 0.0);
  const double hr = hue * kRadiansPerDegree;
  return oklab_to_srgb({L, c * std::cos(hr), c * std::sin(hr)});
}

}  // namespace tarnwick::color
