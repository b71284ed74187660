"""Independent numpy evaluations of the colour models, written from their published definitions
(IEC 61966-2-1 sRGB, CIE 15 CIELAB, Ottosson's Oklab, Li et al.'s CAM16 and CAM16-UCS, Machado et
al.'s deficiency matrices) with the module's documented constants and deviations. The tests
compare the module against these, vectorised over many colours at once."""

import numpy as np

WHITE = np.array([0.95047, 1.0, 1.08883])

RGB_TO_XYZ = np.array([
    [0.4124564, 0.3575761, 0.1804375],
    [0.2126729, 0.7151522, 0.072175],
    [0.0193339, 0.119192, 0.9503041],
])
XYZ_TO_RGB = np.array([
    [3.2404542, -1.5371385, -0.4985314],
    [-0.969266, 1.8760108, 0.041556],
    [0.0556434, -0.2040259, 1.0572252],
])

OKLAB_M1 = np.array([
    [0.4122214708, 0.5363325363, 0.0514459929],
    [0.2119034982, 0.6806995451, 0.1073969566],
    [0.0883024619, 0.2817188376, 0.6299787005],
])
OKLAB_M2 = np.array([
    [0.2104542553, 0.793617785, -0.0040720468],
    [1.9779984951, -2.428592205, 0.4505937099],
    [0.0259040371, 0.7827717662, -0.808675766],
])
OKLAB_M2_INV = np.array([
    [1.0, 0.3963377774, 0.2158037573],
    [1.0, -0.1055613458, -0.0638541728],
    [1.0, -0.0894841775, -1.291485548],
])
OKLAB_M1_INV = np.array([
    [4.0767416621, -3.3077115913, 0.2309699292],
    [-1.2684380046, 2.6097574011, -0.3413193965],
    [-0.0041960863, -0.7034186147, 1.707614701],
])

M16 = np.array([
    [0.401288, 0.650173, -0.051461],
    [-0.250268, 1.204414, 0.045854],
    [-0.002079, 0.048952, 0.953127],
])

CVD = {
    "protanopia": np.array([[0.152286, 1.052583, -0.204868],
                            [0.114503, 0.786281, 0.099216],
                            [-0.003882, -0.048116, 1.051998]]),
    "deuteranopia": np.array([[0.367322, 0.860646, -0.227968],
                              [0.280085, 0.672501, 0.047413],
                              [-0.01182, 0.04294, 0.968881]]),
    "tritanopia": np.array([[1.255528, -0.076749, -0.178779],
                            [-0.078411, 0.930809, 0.147602],
                            [0.004733, 0.691367, 0.3039]]),
}


def apply(matrix, rows):
    return np.asarray(rows, dtype=float) @ matrix.T


# ---- sRGB transfer curve ------------------------------------------------------------------

def decode_unit(x):
    x = np.asarray(x, dtype=float)
    return np.where(x <= 0.04045, x / 12.92, ((x + 0.055) / 1.055) ** 2.4)


def decode(rgb):
    return decode_unit(np.asarray(rgb, dtype=float) / 255.0)


def encode_unrounded(v):
    """The encoded value times 255, before rounding (NaN for NaN input)."""
    v = np.asarray(v, dtype=float)
    with np.errstate(invalid="ignore"):
        e = np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.abs(v) ** (1 / 2.4) - 0.055)
    return np.clip(e, 0.0, 1.0) * 255.0


def round_bytes(scaled):
    """Half away from zero; NaN gives 0."""
    scaled = np.nan_to_num(np.asarray(scaled, dtype=float), nan=0.0)
    return np.minimum(np.floor(scaled + 0.5), 255).astype(int)


def near_half(scaled, tolerance=1e-6):
    """Where rounding could go either way under last-bit differences of the maths library."""
    scaled = np.nan_to_num(np.asarray(scaled, dtype=float), nan=0.0)
    return np.abs(scaled - np.floor(scaled) - 0.5) < tolerance


# ---- spaces -------------------------------------------------------------------------------

def srgb_to_xyz(rgb):
    return np.clip(apply(RGB_TO_XYZ, decode(rgb)), 0.0, WHITE)


def xyz_to_linear(xyz):
    return apply(XYZ_TO_RGB, xyz)


def lab_f(t):
    delta = 6 / 29
    return np.where(t > delta ** 3, np.cbrt(t), t / (3 * delta ** 2) + 4 / 29)


def lab_f_inverse(f):
    delta = 6 / 29
    return np.where(f > delta, f ** 3, 3 * delta ** 2 * (f - 4 / 29))


def srgb_to_lab(rgb):
    xyz = apply(RGB_TO_XYZ, decode(rgb)) / WHITE
    fx, fy, fz = lab_f(xyz[:, 0]), lab_f(xyz[:, 1]), lab_f(xyz[:, 2])
    return np.stack([np.clip(116 * fy - 16, 0, 100), np.clip(500 * (fx - fy), -128, 127),
                     np.clip(200 * (fy - fz), -128, 127)], axis=1)


def lab_to_linear(lab):
    lab = np.asarray(lab, dtype=float)
    fy = (lab[:, 0] + 16) / 116
    fx = fy + lab[:, 1] / 500
    fz = fy - lab[:, 2] / 200
    xyz = np.stack([lab_f_inverse(fx), lab_f_inverse(fy), lab_f_inverse(fz)], axis=1) * WHITE
    return xyz_to_linear(xyz)


def oklab_from_encoded(unit_rgb):
    lms = np.cbrt(apply(OKLAB_M1, decode_unit(unit_rgb)))
    return apply(OKLAB_M2, lms)


def srgb_to_oklab(rgb):
    lab = oklab_from_encoded(np.asarray(rgb, dtype=float) / 255.0)
    lab[:, 0] = np.clip(lab[:, 0], 0, 1)
    return lab


def oklab_to_linear(lab):
    return apply(OKLAB_M1_INV, apply(OKLAB_M2_INV, lab) ** 3)


def srgb_to_oklch(rgb):
    lab = oklab_from_encoded(np.asarray(rgb, dtype=float) / 255.0)
    chroma = np.hypot(lab[:, 1], lab[:, 2])
    hue = np.degrees(np.arctan2(lab[:, 2], lab[:, 1])) % 360.0
    return np.stack([np.clip(lab[:, 0], 0, 1), chroma, hue], axis=1)


def oklch_to_linear(lch):
    lch = np.asarray(lch, dtype=float)
    chroma = np.maximum(lch[:, 1], 0)
    h = np.radians(lch[:, 2])
    return oklab_to_linear(np.stack([lch[:, 0], chroma * np.cos(h), chroma * np.sin(h)], axis=1))


# ---- CAM16 and CAM16-UCS ------------------------------------------------------------------

class Viewing:
    """Average surround, L_A = 40, Y_b / Y_w = 0.2, no discounting."""

    def __init__(self):
        la, self.n = 40.0, 0.2
        self.c, f = 0.69, 1.0
        self.nc = f
        d = np.clip(f * (1 - (1 / 3.6) * np.exp((-la - 42) / 92)), 0, 1)
        k = 1 / (5 * la + 1)
        self.fl = k ** 4 * la + 0.1 * (1 - k ** 4) ** 2 * np.cbrt(5 * la)
        self.nbb = 0.725 * self.n ** -0.2
        self.z = 1.48 + np.sqrt(self.n)
        rgb_w = M16 @ (WHITE * 100)
        self.d = d * 100 / rgb_w + 1 - d
        self.aw = self.nbb * (self.response(self.d * rgb_w) @ np.array([2, 1, 0.05]))
        self.chroma_factor = (1.64 - 0.29 ** self.n) ** 0.73

    def response(self, x):
        p = (self.fl * np.abs(x) / 100) ** 0.42
        return 400 * np.sign(x) * p / (p + 27.13)


VIEWING = Viewing()


def srgb_to_cam16ucs(rgb):
    vc = VIEWING
    rgb_a = vc.response(apply(M16, srgb_to_xyz(rgb) * 100) * vc.d)
    ra, ga, ba = rgb_a[:, 0], rgb_a[:, 1], rgb_a[:, 2]
    a = ra - 12 * ga / 11 + ba / 11
    b = (ra + ga - 2 * ba) / 9
    h = np.arctan2(b, a)
    achromatic = vc.nbb * (2 * ra + ga + 0.05 * ba)
    j = 100 * (achromatic / vc.aw) ** (vc.c * vc.z)
    e_t = 0.25 * (np.cos(h + 2) + 3.8)
    t = (50000 / 13 * vc.nc * vc.nbb * e_t * np.hypot(a, b)) / (ra + ga + 21 / 20 * ba + 0.305)
    m = t ** 0.9 * np.sqrt(j / 100) * vc.chroma_factor * vc.fl ** 0.25
    jp = np.clip(1.7 * j / (1 + 0.007 * j), 0, 100)
    mp = np.log1p(0.0228 * m) / 0.0228
    return np.stack([jp, mp, np.degrees(h) % 360.0], axis=1)


def cam16ucs_to_linear(jmh):
    """Linear sRGB of (J', M', h) points with J > 0."""
    vc = VIEWING
    jmh = np.asarray(jmh, dtype=float)
    j = jmh[:, 0] / (1.7 - 0.007 * jmh[:, 0])
    m = np.expm1(0.0228 * jmh[:, 1]) / 0.0228
    h = np.radians(jmh[:, 2])
    t = (m / vc.fl ** 0.25 / (np.sqrt(j / 100) * vc.chroma_factor)) ** (1 / 0.9)
    e_t = 0.25 * (np.cos(h + 2) + 3.8)
    p2 = vc.aw * (j / 100) ** (1 / (vc.c * vc.z)) / vc.nbb
    gamma = 23 * (p2 + 0.305) * t / (23 * 50000 / 13 * vc.nc * vc.nbb * e_t
                                     + t * (11 * np.cos(h) + 108 * np.sin(h)))
    a, b = gamma * np.cos(h), gamma * np.sin(h)
    rgb_a = np.stack([460 * p2 + 451 * a + 288 * b, 460 * p2 - 891 * a - 261 * b,
                      460 * p2 - 220 * a - 6300 * b], axis=1) / 1403
    mag = np.abs(rgb_a)
    with np.errstate(invalid="ignore"):  # beyond the response's range: NaN, as the model has it
        rgb_c = np.sign(rgb_a) * 100 / vc.fl * (27.13 * mag / (400 - mag)) ** (1 / 0.42)
    xyz = apply(np.linalg.inv(M16), rgb_c / vc.d) / 100
    return xyz_to_linear(xyz)


def ucs_distance(p, q):
    """Euclidean distance of (J', M', h-degrees) points in Cartesian form."""
    def cartesian(x):
        x = np.asarray(x, dtype=float)
        h = np.radians(x[..., 2])
        return np.stack([x[..., 0], x[..., 1] * np.cos(h), x[..., 1] * np.sin(h)], axis=-1)
    return np.linalg.norm(cartesian(p) - cartesian(q), axis=-1)


# ---- colour-vision deficiency -------------------------------------------------------------

def simulate_cvd_unrounded(rgb, kind):
    return encode_unrounded(apply(CVD[kind], np.clip(decode(rgb), 0, 1)))
