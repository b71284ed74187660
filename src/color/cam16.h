#pragma once
// CAM16 and its uniform colour space (CAM16-UCS, in the J'M'h form) under one fixed viewing
// situation: average surround, adapting luminance 40 cd/m², background 20 % of white, no
// discounting of the illuminant.

#include "color/colorspace.h"

namespace tarnwick::color {

struct ViewingConditions {
  double d_r, d_g, d_b;              // per-channel degree-of-adaptation factors
  double d_r_inv, d_g_inv, d_b_inv;  // their reciprocals
  double f_l;                        // luminance-level adaptation factor
  double f_l_root4;                  // F_L^0.25
  double n;                          // background / white luminance
  double n_bb;                       // = N_cb
  double nc, c, z;
  double a_w;                        // achromatic response of white
  double inv_042;                    // 1 / 0.42
};

// Derived afresh on every call: a handful of pow/exp calls, cheaper than any shared state.
ViewingConditions derive_viewing_conditions();

// (J', M', h in degrees in [0, 360)).
Triple srgb_to_cam16ucs_jmh(const Rgb8& c);
Rgb8 cam16ucs_to_srgb(const Triple& jmh);

// Euclidean distance of two (J', M', h-degrees) points in the UCS's Cartesian form.
double cam16ucs_jmh_distance(const Triple& first, const Triple& second);
// The perceptual distance of two sRGB colours.
double cam16ucs_distance(const Rgb8& first, const Rgb8& second);

}  // namespace tarnwick::color
