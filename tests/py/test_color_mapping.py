"""Tables from colour stops, RGBA lookup tables and map_colors, against numpy evaluations of the
interpolation and norm rules."""

import math
import struct

import numpy as np
import pytest

import _tarnwick_core as core
import color_reference as ref

BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def panic(fn, *args):
    with pytest.raises(BaseException) as info:
        fn(*args)
    assert type(info.value).__name__ == "PanicException"
    assert not isinstance(info.value, Exception)
    return str(info.value)


# ---- tables from stops --------------------------------------------------------------------

SPACES = {
    "oklab": (ref.srgb_to_oklab, ref.oklab_to_linear),
    "lab": (ref.srgb_to_lab, ref.lab_to_linear),
    "linear": (lambda c: np.clip(ref.decode(c), 0, 1), lambda x: x),
}


def total_order_key(position):
    bits = struct.unpack("<Q", struct.pack("<d", position))[0]
    return bits ^ 0xFFFFFFFFFFFFFFFF if bits >> 63 else bits | (1 << 63)


def reference_table_unrounded(stops, space):
    """The 256 entries before rounding: encoded values times 255."""
    stops = sorted(stops, key=lambda s: total_order_key(s[0]))
    positions = [p for p, _ in stops]
    colours = np.array([c for _, c in stops], dtype=float)
    if space in SPACES:
        to_space, _ = SPACES[space]
        components = to_space(colours)
    else:
        components = colours / 255.0
    entries = []
    for k in range(256):
        t = k / 255
        if t <= positions[0]:
            entries.append(components[0])
        elif t >= positions[-1]:
            entries.append(components[-1])
        else:
            i = next(i for i in range(len(positions) - 1) if t <= positions[i + 1])
            lo, hi = positions[i], positions[i + 1]
            f = (t - lo) / (hi - lo) if hi > lo else 0.0
            entries.append(components[i] + (components[i + 1] - components[i]) * f)
    entries = np.array(entries)
    if space in SPACES:
        return ref.encode_unrounded(SPACES[space][1](entries))
    return np.clip(entries, 0, 1) * 255


def random_stops(rng, count):
    positions = rng.uniform(-0.1, 1.1, size=count)
    colours = rng.integers(0, 256, size=(count, 3))
    return [(float(p), tuple(int(c) for c in colour)) for p, colour in zip(positions, colours)]


@pytest.mark.parametrize("space", ["oklab", "lab", "linear", "srgb"])
@pytest.mark.parametrize("count", [1, 2, 5])
def test_tables_match_the_interpolation_rule(space, count):
    rng = np.random.default_rng(count * 10 + len(space))
    for _ in range(4):
        stops = random_stops(rng, count)
        got = np.array(core.colormap_table_from_stops(stops, space))
        unrounded = reference_table_unrounded(stops, space)
        decided = ~ref.near_half(unrounded)
        assert np.array_equal(got[decided], ref.round_bytes(unrounded)[decided]), stops


def test_black_to_white():
    srgb = core.colormap_table_from_stops([(0.0, BLACK), (1.0, WHITE)], "srgb")
    assert srgb == [(k, k, k) for k in range(256)]
    linear = core.colormap_table_from_stops([(0.0, BLACK), (1.0, WHITE)], "linear")
    assert linear[128] == (188, 188, 188)
    assert linear == [core.linear_to_srgb((k / 255,) * 3) for k in range(256)]


def test_one_stop_fills_the_table_with_its_round_trip():
    colour = (200, 30, 90)
    for space in ["oklab", "lab", "linear", "srgb"]:
        table = core.colormap_table_from_stops([(0.3, colour)], space)
        assert table == [colour] * 256


def test_stops_inside_the_range_hold_their_colour_outside_it():
    red, blue = (255, 0, 0), (0, 0, 255)
    table = core.colormap_table_from_stops([(0.2, red), (0.8, blue)], "srgb")
    assert table[:52] == [red] * 52 and table[51] == red
    assert table[204:] == [blue] * 52
    assert table[52] != red and table[203] != blue


def test_order_and_equal_positions():
    red, green, blue = (255, 0, 0), (0, 255, 0), (0, 0, 255)
    ascending = [(0.0, red), (0.5, green), (1.0, blue)]
    assert core.colormap_table_from_stops(ascending[::-1], "lab") == \
        core.colormap_table_from_stops(ascending, "lab")
    # Two stops at 0.5: the first given ends the lower segment, the second starts the upper one.
    table = core.colormap_table_from_stops([(0.0, BLACK), (0.5, red), (0.5, blue), (1.0, WHITE)],
                                           "srgb")
    assert table[127] == (254, 0, 0)  # approaching red from black
    assert table[128] == (1, 1, 255)  # leaving blue towards white
    flipped = core.colormap_table_from_stops([(0.0, BLACK), (0.5, blue), (0.5, red), (1.0, WHITE)],
                                             "srgb")
    assert flipped[127] == (0, 0, 254) and flipped[128] == (255, 1, 1)


def test_unrecognised_space_words_interpolate_in_oklab():
    stops = [(0.0, (255, 0, 0)), (1.0, (0, 0, 255))]
    oklab = core.colormap_table_from_stops(stops, "oklab")
    assert oklab != core.colormap_table_from_stops(stops, "srgb")
    for word in ["Lab", "SRGB", "", "okLab", "linear "]:
        assert core.colormap_table_from_stops(stops, word) == oklab


def test_positions_sort_in_total_order():
    # -NaN < -inf < ... < +inf < +NaN. A NaN position cannot be placed on the map: below 0.5 the
    # segment from -NaN has no width (its colour holds), above it no segment reaches t, and the
    # last stop's colour holds.
    neg_nan = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000000))[0]
    red, green, blue = (255, 0, 0), (0, 255, 0), (0, 0, 255)
    table = core.colormap_table_from_stops([(math.nan, blue), (0.5, green), (neg_nan, red)], "srgb")
    assert table == [red] * 128 + [blue] * 128
    # An infinite position gives NaN weights inside its segment: black there, never a crash.
    table = core.colormap_table_from_stops([(-math.inf, red), (1.0, blue)], "srgb")
    assert table == [BLACK] * 255 + [blue]


def test_no_stops_is_an_internal_fault():
    assert panic(core.colormap_table_from_stops, [], "oklab") == \
        "table_from_stops needs at least one stop"
    # The space is converted first: a bad space is an ordinary error even without stops.
    with pytest.raises(TypeError, match=r"^argument 'space': "):
        core.colormap_table_from_stops([], 1)


@pytest.mark.parametrize("stops,error,message", [
    ("ab", TypeError, r"^argument 'stops': "),
    (5, TypeError, r"^argument 'stops': 'int' object is not an instance of 'Sequence'$"),
    ([(0.0, (1, 2, 3), 1)], ValueError, r"^expected tuple of length 2, but got tuple of length 3$"),
    ([[0.0, (1, 2, 3)]], TypeError, r"^argument 'stops': 'list' object is not an instance of 'tuple'$"),
    ([("x", (1, 2, 3))], TypeError, r"^argument 'stops': must be real number, not str$"),
    ([(0.0, (1, 2, 256))], OverflowError, r"^out of range integral type conversion attempted$"),
    ([(0.0, (1, 2))], ValueError, r"^expected tuple of length 3, but got tuple of length 2$"),
])
def test_stop_argument_errors(stops, error, message):
    with pytest.raises(error, match=message):
        core.colormap_table_from_stops(stops, "oklab")


def test_stops_accept_any_sequence_and_int_positions():
    assert core.colormap_table_from_stops(((0, BLACK), (1, WHITE)), "srgb")[255] == WHITE


# ---- RGBA lookup tables -------------------------------------------------------------------

VIRIDIS = core.colormap_table("viridis")


@pytest.mark.parametrize("alpha,byte", [(0.5, 128), (1.0, 255), (2.0, 255), (-1.0, 0),
                                        (0.0, 0), (math.nan, 0), (math.inf, 255), (1 / 255, 1),
                                        (0.5 / 255, 1), (0.49 / 255, 0)])
def test_lut_alpha(alpha, byte):
    lut = core.colormap_rgba_lut(VIRIDIS, alpha)
    assert type(lut) is bytes and len(lut) == 1024
    assert lut[3::4] == bytes([byte]) * 256
    rgb = bytes(c for entry in VIRIDIS for c in entry)
    assert bytes(b for i, b in enumerate(lut) if i % 4 != 3) == rgb


@pytest.mark.parametrize("length", [0, 255, 257])
def test_lut_needs_256_entries(length):
    with pytest.raises(ValueError, match=r"^colormap_rgba_lut needs exactly 256 entries$"):
        core.colormap_rgba_lut([(1, 2, 3)] * length, 1.0)


def test_lut_converts_both_arguments_before_checking_the_length():
    with pytest.raises(TypeError, match=r"^argument 'alpha': "):
        core.colormap_rgba_lut([(1, 2, 3)] * 3, "x")


# ---- map_colors ---------------------------------------------------------------------------

def forward(norm, v):
    v = np.asarray(v, dtype=float)
    with np.errstate(all="ignore"):
        if norm == "log":
            return np.where(v > 0, np.log10(np.where(v > 0, v, 1)), np.nan)
        if norm == "logit":
            inside = (v > 0) & (v < 1)
            safe = np.where(inside, v, 0.5)
            return np.where(inside, np.log10(safe / (1 - safe)), np.nan)
        if norm.startswith("symlog"):
            t = float(norm[7:]) if ":" in norm else 1.0
            k = 1 / (1 - 1 / 10)
            a = np.abs(v)
            log_part = np.sign(v) * t * (np.log(np.where(a > 0, a, 1) / t) / np.log(10) + k)
            return np.where(a <= t, v * k, log_part)
        return v


def reference_entries(values, norm, vmin, vmax):
    """Entry per value (-1 for no colour), and where the entry sits at a rounding tie."""
    x = forward(norm, values)
    tvmin, tvmax = forward(norm, [vmin])[0], forward(norm, [vmax])[0]
    span = tvmax - tvmin if tvmax > tvmin else 1.0
    with np.errstate(invalid="ignore"):
        p = np.clip((x - tvmin) / span, 0, 1)
    scaled32 = p.astype(np.float32) * np.float32(255)
    entries = np.where(np.isnan(scaled32), 0, np.minimum(np.floor(scaled32.astype(float) + 0.5), 255))
    entries = np.where(np.isfinite(x), entries, -1).astype(int)
    tie = ref.near_half(p * 255, 1e-4) & np.isfinite(x) & (np.abs(np.asarray(values)) < 1e300)
    return entries, tie


def random_lut(seed=0):
    return bytes(np.random.default_rng(seed).integers(0, 256, size=1024, dtype=np.uint8))


def expected_colours(entries, lut):
    return [(0, 0, 0, 0) if e < 0 else tuple(lut[4 * e:4 * e + 4]) for e in entries]


SPECIALS = [math.nan, math.inf, -math.inf, 0.0, -0.0, -1.0, 1e-300, 1e300, 0.5, 1.0]


@pytest.mark.parametrize("norm,vmin,vmax,low,high", [
    ("linear", -3.0, 7.0, -5.0, 9.0),
    ("log", 0.01, 1000.0, -1.0, 5000.0),
    ("symlog", -50.0, 80.0, -100.0, 100.0),
    ("symlog:2.5", -50.0, 80.0, -100.0, 100.0),
    ("logit", 0.05, 0.9, -0.1, 1.1),
    ("unknown", 2.0, 4.0, 0.0, 6.0),  # every other keyword is linear
])
def test_map_colors_matches_the_norm_rules(norm, vmin, vmax, low, high):
    rng = np.random.default_rng(len(norm))
    values = np.concatenate([rng.uniform(low, high, 4000), SPECIALS, [vmin, vmax]])
    lut = random_lut()
    got = core.map_colors(values, lut, vmin, vmax, norm)
    entries, tie = reference_entries(values, norm, vmin, vmax)
    expected = expected_colours(entries, lut)
    assert len(got) == len(values)
    wrong = [i for i in range(len(values)) if got[i] != expected[i] and not tie[i]]
    assert wrong == [], [(values[i], got[i], expected[i]) for i in wrong[:5]]
    assert got[-1] == tuple(lut[1020:1024]) and got[-2] == tuple(lut[0:4])


def test_map_colors_edges():
    lut = random_lut(3)
    assert core.map_colors([], lut, 0.0, 1.0, "linear") == []
    assert core.map_colors(np.array([]), lut, 0.0, 1.0, "linear") == []
    assert core.map_colors([math.nan], lut, 0.0, 1.0, "linear") == [(0, 0, 0, 0)]
    # The midpoint of a linear norm is entry 128 (127.5 rounds away from zero).
    assert core.map_colors([0.5], lut, 0.0, 1.0, "linear") == [tuple(lut[512:516])]
    # vmin == vmax: span 1, so vmin maps to entry 0 and vmin + 1 to entry 255.
    assert core.map_colors([2.0, 3.0], lut, 2.0, 2.0, "linear") == [tuple(lut[0:4]),
                                                                    tuple(lut[1020:1024])]
    # A log norm with vmin <= 0: every finite positive value has a NaN position, entry 0.
    assert core.map_colors([5.0, 50.0, -1.0], lut, 0.0, 100.0, "log") == \
        [tuple(lut[0:4])] * 2 + [(0, 0, 0, 0)]


def test_map_colors_value_sources_agree():
    lut = random_lut(4)
    values = np.random.default_rng(9).uniform(-2, 2, 300)
    expected = core.map_colors(values.tolist(), lut, -1.0, 1.0, "linear")
    assert core.map_colors(values, lut, -1.0, 1.0, "linear") == expected
    assert core.map_colors(values.astype(">f8"), bytearray(lut), -1.0, 1.0, "linear") == expected
    assert core.map_colors(values[::-1][::-1].copy(), list(lut), -1, 1, "linear") == expected
    assert core.map_colors(values=values, lut=lut, vmin=-1.0, vmax=1.0, norm="linear") == expected


def test_map_colors_with_a_short_lut():
    # Entries the table holds map normally; one beyond its end is an internal fault.
    short = bytes(range(8))
    assert core.map_colors([0.0, 1 / 255], short, 0.0, 1.0, "linear") == [(0, 1, 2, 3), (4, 5, 6, 7)]
    assert core.map_colors([math.nan], b"", 0.0, 1.0, "linear") == [(0, 0, 0, 0)]
    message = panic(core.map_colors, [0.0, 1.0], short, 0.0, 1.0, "linear")
    assert "index out of bounds" in message
    # The interpreter lock is back: ordinary calls keep working.
    assert core.map_colors([1.0], random_lut(), 0.0, 1.0, "linear")[0][3] >= 0


# Long arrays are mapped in chunks on the worker pool and their list built from the values'
# own storage; short ones on the calling thread. Both must give the same list.
LONG = 3 * 65536 + 12345


@pytest.mark.parametrize("norm,vmin,vmax", [
    ("linear", -3.0, 7.0),
    ("log", 1.0, 1000.0),
    ("symlog:0.5", -50.0, 80.0),
])
def test_map_colors_of_long_arrays_equals_short_calls(norm, vmin, vmax):
    rng = np.random.default_rng(7)
    values = rng.lognormal(3.0, 2.0, LONG) * rng.choice([-1.0, 1.0], LONG)
    values[::997] = np.nan
    values[5::1009] = np.inf
    lut = random_lut(5)
    got = core.map_colors(values, lut, vmin, vmax, norm)
    pieces = []
    for start in range(0, LONG, 10000):
        pieces += core.map_colors(values[start:start + 10000], lut, vmin, vmax, norm)
    assert got == pieces
    assert core.map_colors(values.tolist(), lut, vmin, vmax, norm) == got


def test_map_colors_long_results_own_their_references():
    import gc
    import sys

    lut = random_lut(6)
    values = np.random.default_rng(8).uniform(-0.1, 1.1, LONG)
    values[::50] = np.nan
    got = core.map_colors(values, lut, 0.0, 1.0, "linear")
    counts, distinct = {}, {}
    for item in got:
        counts[id(item)] = counts.get(id(item), 0) + 1
        distinct[id(item)] = item
    del item
    for key, count in counts.items():
        # The list's references, the one in `distinct` and getrefcount's argument: nothing more.
        references = sys.getrefcount(distinct[key])
        assert references == count + 2
    expected = list(got)
    got.extend(got[:1000])
    del got[10:20000]
    got.append((1, 2, 3, 4))
    assert got == expected[:10] + expected[20000:] + expected[:1000] + [(1, 2, 3, 4)]
    del got, expected
    gc.collect()
    assert core.map_colors([1.0], lut, 0.0, 1.0, "linear") == [tuple(lut[1020:1024])]


def test_map_colors_long_array_with_a_short_lut():
    short = bytes(range(8))  # entries 0 and 1
    values = np.zeros(LONG)
    values[1::2] = 1 / 255
    assert core.map_colors(values, short, 0.0, 1.0, "linear")[:4] == [(0, 1, 2, 3), (4, 5, 6, 7)] * 2
    # The first value beyond the table decides the fault, wherever the chunks end.
    values[150001] = 0.5  # entry 128: bytes 512..515
    values[LONG - 1] = 1.0
    message = panic(core.map_colors, values, short, 0.0, 1.0, "linear")
    assert message == "index out of bounds: the len is 8 but the index is 515"
    assert message == panic(core.map_colors, [0.0, 0.5, 1.0], short, 0.0, 1.0, "linear")


@pytest.mark.parametrize("args,error,message", [
    (("abc", b"", 0, 1, "linear"), TypeError, r"^argument 'values': "),
    (([1.0], "abc", 0, 1, "linear"), TypeError, r"^argument 'lut': "),
    (([1.0], [256], 0, 1, "linear"), OverflowError, r"^out of range integral type conversion attempted$"),
    (([1.0], b"", None, 1, "linear"), TypeError, r"^argument 'vmin': must be real number, not NoneType$"),
    (([1.0], b"", 0, "1", "linear"), TypeError, r"^argument 'vmax': must be real number, not str$"),
    (([1.0], b"", 0, 1, None), TypeError, r"^argument 'norm': 'None' is not an instance of 'str'$"),
    (([1.0, "x"], b"", 0, 1, "linear"), TypeError, r"^argument 'values': must be real number, not str$"),
])
def test_map_colors_argument_errors(args, error, message):
    with pytest.raises(error, match=message):
        core.map_colors(*args)


def test_signatures_and_docstrings():
    assert core.map_colors.__doc__ is None or core.map_colors.__doc__ == ""
    assert core.map_colors.__text_signature__ == "(values, lut, vmin, vmax, norm)"
    assert core.colormap_table_from_stops.__text_signature__ == "(stops, space)"
    assert core.colormap_rgba_lut.__text_signature__ == "(table, alpha)"
    assert core.colormap_table_from_stops.__doc__.splitlines()[-1] == \
        "`\"srgb\"`). Mirrors `Colormap(name, stops=...)`'s construction path."
