"""Colour-space conversions against independent numpy evaluations, round trips, the documented
edge cases and the argument rules."""

import inspect
import math

import numpy as np
import pytest

import _tarnwick_core as core
import color_reference as ref

OUT_OF_RANGE = "out of range integral type conversion attempted"


def sample_colours():
    """Every corner and edge of the cube at 17 levels, plus random colours."""
    levels = np.linspace(0, 255, 17).round().astype(int)
    grid = np.stack(np.meshgrid(levels, levels, levels, indexing="ij"), axis=-1).reshape(-1, 3)
    rng = np.random.default_rng(6)
    return np.concatenate([grid, rng.integers(0, 256, size=(1500, 3))])


COLOURS = sample_colours()
TUPLES = [tuple(int(c) for c in colour) for colour in COLOURS]


def call_all(fn, inputs):
    return np.array([fn(tuple(x)) for x in inputs], dtype=float)


def angle_difference(a, b):
    return np.abs((a - b + 180.0) % 360.0 - 180.0)


# ---- forward conversions ------------------------------------------------------------------

@pytest.mark.parametrize("name,reference,tolerance", [
    ("srgb_to_linear", lambda c: np.clip(ref.decode(c), 0, 1), 1e-15),
    ("srgb_to_xyz", ref.srgb_to_xyz, 1e-15),
    ("srgb_to_lab", ref.srgb_to_lab, 1e-11),
    ("srgb_to_oklab", ref.srgb_to_oklab, 1e-12),
])
def test_forward_conversions_match_the_published_models(name, reference, tolerance):
    got = call_all(getattr(core, name), TUPLES)
    np.testing.assert_allclose(got, reference(COLOURS), rtol=0, atol=tolerance)


def test_oklch_matches_oklab_in_polar_form():
    got = call_all(core.srgb_to_oklch, TUPLES)
    expected = ref.srgb_to_oklch(COLOURS)
    np.testing.assert_allclose(got[:, :2], expected[:, :2], rtol=0, atol=1e-12)
    assert np.all((got[:, 2] >= 0) & (got[:, 2] < 360))
    chromatic = expected[:, 1] > 1e-4
    assert angle_difference(got[chromatic, 2], expected[chromatic, 2]).max() < 1e-8


def test_cam16ucs_matches_the_published_model():
    got = call_all(core.srgb_to_cam16ucs, TUPLES)
    expected = ref.srgb_to_cam16ucs(COLOURS)
    np.testing.assert_allclose(got[:, :2], expected[:, :2], rtol=1e-10, atol=1e-9)
    assert np.all((got[:, 2] >= 0) & (got[:, 2] < 360))
    coloured = expected[:, 1] > 1e-3
    assert angle_difference(got[coloured, 2], expected[coloured, 2]).max() < 1e-7
    # White sits at the top of the lightness scale, black at its origin.
    assert abs(core.srgb_to_cam16ucs((255, 255, 255))[0] - 100.0) < 1e-9
    assert core.srgb_to_cam16ucs((0, 0, 0)) == (0.0, 0.0, 0.0)


def test_cam16ucs_distance_is_the_ucs_euclidean_distance():
    rng = np.random.default_rng(61)
    pairs = rng.integers(0, 256, size=(300, 2, 3))
    got = np.array([core.cam16ucs_distance(tuple(map(int, a)), tuple(map(int, b)))
                    for a, b in pairs])
    expected = ref.ucs_distance(ref.srgb_to_cam16ucs(pairs[:, 0]), ref.srgb_to_cam16ucs(pairs[:, 1]))
    np.testing.assert_allclose(got, expected, rtol=1e-9, atol=1e-9)
    for a, b in pairs[:50]:
        a, b = tuple(map(int, a)), tuple(map(int, b))
        assert core.cam16ucs_distance(a, b) == core.cam16ucs_distance(b, a)
        assert core.cam16ucs_distance(a, a) == 0.0


# ---- inverse conversions ------------------------------------------------------------------

def check_bytes(got, unrounded):
    """Bytes equal to the rounded reference wherever the reference is not at a rounding tie."""
    got = np.asarray(got)
    expected = ref.round_bytes(unrounded)
    decided = ~ref.near_half(unrounded)
    assert decided.mean() > 0.99
    mismatches = np.argwhere((got != expected) & decided)
    assert mismatches.size == 0, (mismatches[:5], got[tuple(mismatches[0])])


def float_inputs(low, high, count=3000, seed=7):
    rng = np.random.default_rng(seed)
    return rng.uniform(low, high, size=(count, 3))


@pytest.mark.parametrize("name,low,high,to_linear", [
    ("linear_to_srgb", [-0.2, -0.2, -0.2], [1.2, 1.2, 1.2], lambda x: x),
    ("xyz_to_srgb", [-0.1, -0.1, -0.1], [1.1, 1.1, 1.2], ref.xyz_to_linear),
    ("lab_to_srgb", [-5, -140, -140], [105, 140, 140], ref.lab_to_linear),
    ("oklab_to_srgb", [-0.05, -0.45, -0.45], [1.05, 0.45, 0.45], ref.oklab_to_linear),
    ("oklch_to_srgb", [-0.05, -0.1, -400], [1.05, 0.45, 800], ref.oklch_to_linear),
    ("cam16ucs_to_srgb", [1, 0, -200], [100, 60, 560], ref.cam16ucs_to_linear),
])
def test_inverse_conversions_match_the_published_models(name, low, high, to_linear):
    inputs = float_inputs(low, high)
    got = call_all(getattr(core, name), inputs).astype(int)
    check_bytes(got, ref.encode_unrounded(to_linear(inputs)))


@pytest.mark.parametrize("forward,inverse", [
    ("srgb_to_linear", "linear_to_srgb"),
    ("srgb_to_xyz", "xyz_to_srgb"),
    ("srgb_to_lab", "lab_to_srgb"),
    ("srgb_to_oklab", "oklab_to_srgb"),
    ("srgb_to_oklch", "oklch_to_srgb"),
    ("srgb_to_cam16ucs", "cam16ucs_to_srgb"),
])
def test_round_trips_return_the_colour(forward, inverse):
    to_space, back = getattr(core, forward), getattr(core, inverse)
    wrong = [c for c in TUPLES if back(to_space(c)) != c]
    assert wrong == []


# ---- documented edge cases ----------------------------------------------------------------

def test_transfer_curve_edges():
    assert core.srgb_to_linear((0, 0, 0)) == (0.0, 0.0, 0.0)
    assert core.srgb_to_linear((10, 10, 10))[0] == 10 / 255 * 0.07739938080495357  # linear branch
    assert core.srgb_to_linear((255, 255, 255)) == (1.0, 1.0, 1.0)
    assert core.linear_to_srgb((-0.5, 0.5, 2.0)) == (0, 188, 255)
    assert core.linear_to_srgb((math.nan, math.inf, -math.inf)) == (0, 255, 0)
    # Every byte survives decode then encode.
    for c in range(256):
        assert core.linear_to_srgb(core.srgb_to_linear((c, c, c))) == (c, c, c)


def test_white_and_black_are_clamped_exactly():
    assert core.srgb_to_xyz((255, 255, 255)) == (0.95047, 1.0, 1.08883)
    lab = core.srgb_to_lab((255, 255, 255))
    assert lab[0] == 100.0 and abs(lab[1]) < 1e-4 and abs(lab[2]) < 1e-4
    assert core.lab_to_srgb((100, 0, 0)) == (255, 255, 255)
    assert core.lab_to_srgb((0, 0, 0)) == (0, 0, 0)
    assert core.srgb_to_lab((0, 0, 0)) == (0.0, 0.0, 0.0)


def test_lab_components_are_clamped():
    # An xyz far outside the gamut would give a* beyond +-128 without the clamp.
    for colour in [(255, 0, 255), (0, 255, 0), (0, 0, 255)]:
        _, a, b = core.srgb_to_lab(colour)
        assert -128 <= a <= 127 and -128 <= b <= 127


def test_oklch_hue_and_chroma_edges():
    assert core.srgb_to_oklch((0, 0, 0)) == (0.0, 0.0, 0.0)
    for grey in [1, 128, 200, 255]:
        lightness, chroma, hue = core.srgb_to_oklch((grey, grey, grey))
        assert chroma < 1e-7 and 0 <= hue < 360
    assert core.oklch_to_srgb((0.6, -0.3, 40.0)) == core.oklch_to_srgb((0.6, 0.0, 40.0))
    assert core.oklch_to_srgb((0.6, 0.1, 400.0)) == core.oklch_to_srgb((0.6, 0.1, 40.0))
    assert core.oklch_to_srgb((0.6, math.nan, 40.0)) == core.oklch_to_srgb((0.6, 0.0, 40.0))


def test_oklab_out_of_gamut_is_clipped_per_channel():
    assert core.oklab_to_srgb((1.5, 0, 0)) == (255, 255, 255)
    assert core.oklab_to_srgb((-0.5, 0, 0)) == (0, 0, 0)
    r, g, b = core.oklab_to_srgb((0.6, 0.4, 0.0))  # a saturated magenta-red beyond sRGB
    assert r == 255 and g == 0


@pytest.mark.parametrize("ucs", [(0.0, 50.0, 30.0), (0.0, 0.0, 0.0), (250.0, 10.0, 90.0),
                                 (1e6, 0.0, 0.0), (math.nan, 20.0, 20.0), (-3.0, 5.0, 5.0)])
def test_cam16ucs_without_lightness_is_black(ucs):
    assert core.cam16ucs_to_srgb(ucs) == (0, 0, 0)


def test_cam16ucs_hue_wraps():
    base = core.cam16ucs_to_srgb((60.0, 25.0, 30.0))
    assert core.cam16ucs_to_srgb((60.0, 25.0, 390.0)) == base
    assert core.cam16ucs_to_srgb((60.0, 25.0, -330.0)) == base


@pytest.mark.parametrize("name", ["xyz_to_srgb", "lab_to_srgb", "oklab_to_srgb", "oklch_to_srgb",
                                  "cam16ucs_to_srgb", "linear_to_srgb"])
def test_nan_components_give_bytes_not_errors(name):
    r, g, b = getattr(core, name)((math.nan, math.nan, math.nan))
    assert (r, g, b) == (0, 0, 0)


# ---- arguments ----------------------------------------------------------------------------

BYTE_FUNCTIONS = ["srgb_to_linear", "srgb_to_xyz", "srgb_to_lab", "srgb_to_oklab",
                  "srgb_to_oklch", "srgb_to_cam16ucs"]
FLOAT_FUNCTIONS = {"linear_to_srgb": "rgb", "xyz_to_srgb": "xyz", "lab_to_srgb": "lab",
                   "oklab_to_srgb": "lab", "oklch_to_srgb": "lch", "cam16ucs_to_srgb": "ucs"}


@pytest.mark.parametrize("name", BYTE_FUNCTIONS)
def test_byte_colour_arguments(name):
    fn = getattr(core, name)
    with pytest.raises(TypeError, match=r"^argument 'rgb': 'list' object is not an instance of 'tuple'$"):
        fn([1, 2, 3])
    with pytest.raises(ValueError, match=r"^expected tuple of length 3, but got tuple of length 4$"):
        fn((1, 2, 3, 4))
    with pytest.raises(OverflowError, match=f"^{OUT_OF_RANGE}$"):
        fn((1, 2, 256))
    with pytest.raises(TypeError, match=r"^argument 'rgb': "):
        fn((1, 2, 3.0))
    assert fn(rgb=(1, 2, 3)) == fn((1, 2, 3))


@pytest.mark.parametrize("name,parameter", FLOAT_FUNCTIONS.items())
def test_float_colour_arguments(name, parameter):
    fn = getattr(core, name)
    with pytest.raises(TypeError, match=f"^argument '{parameter}': 'None' is not an instance of 'tuple'$"):
        fn(None)
    with pytest.raises(TypeError, match=f"^argument '{parameter}': must be real number, not str$"):
        fn((0.5, "x", 0.5))
    assert fn((1, 0, 0)) == fn((1.0, 0.0, 0.0))  # ints convert as floats
    assert fn(**{parameter: (0.5, 0.0, 0.0)}) == fn((0.5, 0.0, 0.0))


def test_distance_arguments_are_named_a_and_b():
    with pytest.raises(TypeError, match=r"^argument 'b': 'list' object"):
        core.cam16ucs_distance((1, 2, 3), [1, 2, 3])
    with pytest.raises(TypeError, match=r"^cam16ucs_distance\(\) missing 1 required positional argument: 'b'$"):
        core.cam16ucs_distance((1, 2, 3))


SIGNATURES = {
    "srgb_to_linear": "(rgb)", "linear_to_srgb": "(rgb)", "srgb_to_xyz": "(rgb)",
    "xyz_to_srgb": "(xyz)", "srgb_to_lab": "(rgb)", "lab_to_srgb": "(lab)",
    "srgb_to_oklab": "(rgb)", "oklab_to_srgb": "(lab)", "srgb_to_oklch": "(rgb)",
    "oklch_to_srgb": "(lch)", "srgb_to_cam16ucs": "(rgb)", "cam16ucs_to_srgb": "(ucs)",
    "cam16ucs_distance": "(a, b)",
}


@pytest.mark.parametrize("name,signature", SIGNATURES.items())
def test_signatures(name, signature):
    assert str(inspect.signature(getattr(core, name))) == signature


def test_multi_line_docstrings():
    assert core.srgb_to_oklab.__doc__ == (
        "sRGB (as `(r, g, b)` bytes 0-255) -> Oklab (`L` in `[0, 1]`, `a`/`b`\n"
        "roughly `[-0.4, 0.4]`).")
    assert core.srgb_to_cam16ucs.__doc__ == (
        "sRGB -> CAM16-UCS (Jmh form: lightness, colorfulness, hue-degrees) under\n"
        "tarnwick' fixed viewing conditions (see `tarnwick_color::colorspace`).")
