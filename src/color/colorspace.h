#pragma once
// Conversions between sRGB bytes, linear-light sRGB, CIE XYZ (D65), CIELAB (D65), Oklab and
// Oklch. All arithmetic is in doubles with the constants written out below, so results are the
// same on every platform whose maths library gives the same pow, cbrt, atan2, hypot, sin, cos.

#include <array>
#include <cstdint>

namespace tarnwick::color {

// An sRGB colour as three gamma-encoded bytes (r, g, b).
using Rgb8 = std::array<std::uint8_t, 3>;
// Three components of some colour space, in the order its name gives them.
using Triple = std::array<double, 3>;

// The sRGB transfer curve: byte -> linear light in [0, 1].
double srgb_decode(std::uint8_t c);
// Linear light -> byte; the encoded value is clamped to [0, 1] and rounded half away from zero.
// NaN gives 0.
std::uint8_t srgb_encode_byte(double v);

Triple linear_srgb_to_xyz(const Triple& rgb);
Triple xyz_to_linear_srgb(const Triple& xyz);
Rgb8 encode_linear_srgb(const Triple& rgb);

Triple srgb_to_linear(const Rgb8& c);   // each channel clamped to [0, 1]
Rgb8 linear_to_srgb(const Triple& rgb); // not clamped before encoding
Triple srgb_to_xyz(const Rgb8& c);      // clamped to the white point's box
Rgb8 xyz_to_srgb(const Triple& xyz);

// CIELAB (D65): L in [0, 100], a and b in [-128, 127].
Triple srgb_to_lab(const Rgb8& c);
Rgb8 lab_to_srgb(const Triple& lab);

// Oklab of gamma-encoded components in [0, 1] (not clamped).
Triple srgb_to_oklab_f(double r, double g, double b);
// As srgb_to_oklab_f of the bytes / 255, then L clamped to [0, 1].
Triple srgb_to_oklab(const Rgb8& c);
// Out-of-gamut colours are clipped channel by channel.
Rgb8 oklab_to_srgb(const Triple& lab);

// (L, chroma, hue in degrees in [0, 360)); a neutral colour has hue 0.
Triple srgb_to_oklch(const Rgb8& c);
Rgb8 oklch_to_srgb(const Triple& lch);

// An angle in degrees reduced into [0, 360); a result of 360 (from rounding) or a subnormal one
// becomes 0.
double reduce_degrees(double degrees);

inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace tarnwick::color
