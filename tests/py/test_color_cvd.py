"""Colour-vision-deficiency simulation and the two colormap-table metrics, against numpy
evaluations of the Machado et al. matrices and of CAM16-UCS distances."""

import math

import numpy as np
import pytest

import _tarnwick_core as core
import color_reference as ref

KINDS = ["protanopia", "deuteranopia", "tritanopia"]


def as_tuples(colours):
    return [tuple(int(c) for c in colour) for colour in colours]


@pytest.mark.parametrize("kind", KINDS)
def test_simulation_matches_the_matrices(kind):
    colours = np.random.default_rng(2009).integers(0, 256, size=(3000, 3))
    got = np.array([core.simulate_cvd(c, kind) for c in as_tuples(colours)])
    unrounded = ref.simulate_cvd_unrounded(colours, kind)
    decided = ~ref.near_half(unrounded)
    assert decided.mean() > 0.99
    assert np.array_equal(got[decided], ref.round_bytes(unrounded)[decided])


@pytest.mark.parametrize("kind", KINDS)
def test_black_and_white_are_kept(kind):
    assert core.simulate_cvd((0, 0, 0), kind) == (0, 0, 0)
    assert core.simulate_cvd((255, 255, 255), kind) == (255, 255, 255)


def test_kinds_differ():
    red = (220, 30, 40)
    assert len({core.simulate_cvd(red, kind) for kind in KINDS}) == 3


@pytest.mark.parametrize("word,quoted", [
    ("Protanopia", '"Protanopia"'),
    ("protan", '"protan"'),
    ("", '""'),
    ("tritanopia ", '"tritanopia "'),
    ('say "hi"\\', '"say \\"hi\\"\\\\"'),
    ("a\tb\nc\x01\x7f", '"a\\tb\\nc\\u{1}\\u{7f}"'),
    ("é\u0085", '"é\\u{85}"'),
])
def test_unknown_kind_is_quoted_in_the_error(word, quoted):
    for call in (lambda: core.simulate_cvd((1, 2, 3), word),
                 lambda: core.cvd_safety_ratio([(1, 2, 3)], word)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == f"unknown CVD kind {quoted}"


def test_kind_is_checked_after_the_other_argument_converts():
    with pytest.raises(OverflowError):
        core.simulate_cvd((1, 2, 300), "nope")
    with pytest.raises(TypeError, match=r"^argument 'table': "):
        core.cvd_safety_ratio([[1, 2, 3]], "nope")
    with pytest.raises(TypeError, match=r"^argument 'kind': 'int' object is not an instance of 'str'$"):
        core.simulate_cvd((1, 2, 3), 1)


# ---- safety ratio -------------------------------------------------------------------------

def reference_safety_ratio(table, kind):
    table = np.asarray(table)
    n = len(table)
    if n == 0:
        return math.nan
    samples = table[[k * (n - 1) // 15 for k in range(16)]] if n >= 17 else table

    def closest(colours):
        points = ref.srgb_to_cam16ucs(colours)
        i, j = np.triu_indices(len(points), k=1)
        distances = ref.ucs_distance(points[i], points[j])
        return distances.min() if distances.size else math.inf

    normal = closest(samples)
    if normal <= 1e-9:
        return 1.0
    simulated = ref.round_bytes(ref.simulate_cvd_unrounded(samples, kind))
    ratio = closest(simulated) / normal
    return min(max(ratio, 0.0), 1.0) if not math.isnan(ratio) else ratio


@pytest.mark.parametrize("name", ["viridis", "jet", "RdBu", "cet_fire", "Greys"])
@pytest.mark.parametrize("kind", KINDS)
def test_safety_ratio_of_registry_tables(name, kind):
    table = core.colormap_table(name)
    got = core.cvd_safety_ratio(table, kind)
    assert 0.0 <= got <= 1.0
    assert got == pytest.approx(reference_safety_ratio(table, kind), rel=1e-9, abs=1e-12)


def test_safety_ratio_samples_sixteen_colours():
    # 17 colours: floor(k * 16 / 15) skips index 15 only. A colour there that collides with
    # its neighbour under the deficiency must not count.
    rng = np.random.default_rng(5)
    table = as_tuples(rng.integers(0, 256, size=(17, 3)))
    table[15] = table[14]  # would give a zero distance if sampled
    ratio = core.cvd_safety_ratio(table, "deuteranopia")
    assert ratio > 0
    assert ratio == pytest.approx(reference_safety_ratio(table, "deuteranopia"), rel=1e-9)
    # Fewer than 17 colours: all of them, so the duplicate is seen and the ratio is 1.0.
    assert core.cvd_safety_ratio(table[:16], "deuteranopia") == 1.0


@pytest.mark.parametrize("table,expected", [
    ([], "nan"),
    ([(10, 200, 30)], "nan"),
    ([(40, 50, 60)] * 256, 1.0),
])
def test_safety_ratio_degenerate_tables(table, expected):
    got = core.cvd_safety_ratio(table, "protanopia")
    if expected == "nan":
        assert math.isnan(got)
    else:
        assert got == expected


def test_safety_ratio_of_a_confusable_pair():
    # Red and green that protanopes confuse: the ratio drops well below 1.
    assert core.cvd_safety_ratio([(200, 60, 40), (90, 140, 40)], "protanopia") < 0.5
    # Blue against yellow survives protanopia far better.
    assert core.cvd_safety_ratio([(30, 60, 220), (230, 220, 40)], "protanopia") > 0.7


# ---- perceptual uniformity ----------------------------------------------------------------

def reference_uniformity(table):
    if len(table) < 3:
        return 0.0
    points = ref.srgb_to_cam16ucs(np.asarray(table))
    steps = ref.ucs_distance(points[:-1], points[1:])
    mean = steps.mean()
    return 0.0 if mean <= 1e-9 else steps.std() / mean


@pytest.mark.parametrize("name", ["viridis", "jet", "hsv", "gray", "cmo_phase"])
def test_uniformity_of_registry_tables(name):
    table = core.colormap_table(name)
    assert core.perceptual_uniformity(table) == pytest.approx(reference_uniformity(table), rel=1e-9)


def test_uniformity_orders_maps_sensibly():
    # viridis was designed for even steps; jet is the classic counter-example.
    assert core.perceptual_uniformity(core.colormap_table("viridis")) < \
        core.perceptual_uniformity(core.colormap_table("jet"))


@pytest.mark.parametrize("table", [[], [(1, 2, 3)], [(1, 2, 3), (200, 100, 0)], [(9, 9, 9)] * 50])
def test_uniformity_degenerate_tables(table):
    assert core.perceptual_uniformity(table) == 0.0


def test_uniformity_of_equal_steps_is_zero():
    # Alternating between two colours: every step has the same length.
    table = [(0, 0, 0), (255, 255, 255)] * 10
    assert core.perceptual_uniformity(table) < 1e-12


def test_table_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'table': "):
        core.perceptual_uniformity("abc")
    with pytest.raises(TypeError, match=r"^argument 'table': 'int' object is not an instance of 'Sequence'$"):
        core.perceptual_uniformity(5)
    with pytest.raises(ValueError, match=r"^expected tuple of length 3, but got tuple of length 2$"):
        core.perceptual_uniformity([(1, 2, 3), (1, 2)])
    # Any sequence of tuples is accepted, and its length need not be 256.
    assert core.perceptual_uniformity(((0, 0, 0), (10, 10, 10), (20, 20, 20))) < 0.5
