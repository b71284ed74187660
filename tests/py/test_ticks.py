"""nice_ticks: tick placement and labels."""

import math
import random

import pytest

import _tarnwick_core as core

NAN, INF = math.nan, math.inf


@pytest.mark.parametrize("args, expected", [
    ((0, 1), [(0.0, "0.0"), (0.2, "0.2"), (0.4, "0.4"), (0.6, "0.6"), (0.8, "0.8"), (1.0, "1.0")]),
    ((0, 100), [(float(v), str(v)) for v in range(0, 101, 20)]),
    ((1234, 5678), [(2000.0, "2000"), (3000.0, "3000"), (4000.0, "4000"), (5000.0, "5000")]),
    ((-1, 1), [(-1.0, "-1.0"), (-0.5, "-0.5"), (0.0, "0.0"), (0.5, "0.5"), (1.0, "1.0")]),
    ((0, 1, 3), [(0.0, "0.0"), (0.5, "0.5"), (1.0, "1.0")]),
    ((0, 1, 0), [(0.0, "0"), (1.0, "1")]),
    ((-2.5, 7.5, 4), [(0.0, "0"), (5.0, "5")]),
    ((0.11, 0.19), [(0.12, "0.12"), (0.14, "0.14"), (0.16, "0.16"), (0.18, "0.18")]),
    # No multiple of the step 0.005 fits: the two ends, the second rounding to an unsigned zero.
    ((-0.0041, -0.0001, 2), [(-0.0041, "-0.004"), (-0.0001, "0.000")]),
    ((3, 3), [(3.0, "3")]),
    ((0.5, 0.5), [(0.5, "0")]),
    ((5, NAN), [(5.0, "5")]),
    ((-INF, 3), [(-INF, "-inf")]),
    ((2, INF), [(2.0, "2")]),
    ((0, 1e-20), [(v, "0.00000000000000000") for v in
                  [0.0, 2e-21, 4e-21, 6e-21, 8e-21, 1.0000000000000001e-20]]),
    ((1e15, 1e15 + 100), [(1e15, "1000000000000000")] * 6),
])
def test_ticks_and_labels(args, expected):
    assert core.nice_ticks(*args) == expected


def test_exact_values_and_signs():
    ticks = core.nice_ticks(0, 1)
    assert ticks[3][0] == 0.6  # 12-digit rounding removes the residue of 0.2 * 3
    zero = core.nice_ticks(-1, 1)[2][0]
    assert math.copysign(1, zero) == 1
    (value, label), = core.nice_ticks(NAN, 5)
    assert math.isnan(value) and label == "NaN"
    (value, label), = core.nice_ticks(-0.0, -0.0)
    assert math.copysign(1, value) == -1 and label == "0"


def test_reversed_interval_gives_the_same_ticks():
    assert core.nice_ticks(2, 1) == core.nice_ticks(1, 2)
    assert [v for v, _ in core.nice_ticks(2, 1)] == pytest.approx([1.0, 1.2, 1.4, 1.6, 1.8, 2.0])


def test_random_intervals_keep_the_invariants():
    rng = random.Random(7)
    for _ in range(300):
        lo = rng.uniform(-1e6, 1e6) * 10 ** rng.randint(-8, 3)
        # Widths well above the precision of the ends: ticks there are exact multiples.
        hi = lo + max(rng.uniform(0, 1) * 10 ** rng.randint(-9, 5), abs(lo) * 1e-9)
        n = rng.randint(2, 12)
        ticks = core.nice_ticks(lo, hi, n)
        values = [v for v, _ in ticks]
        assert values == sorted(values)
        if len(ticks) > 1 and hi > lo:
            assert len(ticks) <= n
            step = values[1] - values[0] if len(values) > 2 else None
            if step:
                assert all(lo - step * 1e-6 <= v <= hi + step * 1e-6 for v in values)
        decimals = {len(label.partition(".")[2]) for _, label in ticks}
        assert len(decimals) == 1
        (d,) = decimals
        for value, label in ticks:
            expected = f"{value:.{d}f}"
            if expected.lstrip("-").strip("0.") == "":
                expected = expected.lstrip("-")
            assert label == expected


@pytest.mark.parametrize("args", [
    (0, 1, 10**12),           # a budget far beyond any list that can be held
    (-1e308, 1e308),          # the width overflows, so the step is 1.0
])
def test_tick_counts_beyond_the_ceiling_are_memory_errors(args):
    with pytest.raises(MemoryError, match=r"^nice_ticks would allocate .* ticks \(.* GB, limit 4 GB\)"):
        core.nice_ticks(*args)


@pytest.mark.parametrize("vmin, vmax", [
    (5e-324, 1e-323), (1e-323, 5e-324), (0.0, 5e-324), (-5e-324, 5e-324), (1e-323, 2e-323),
])
def test_a_width_whose_step_underflows_is_a_degenerate_range(vmin, vmax):
    # A few subnormals wide: the step underflows to zero, so the interval has one tick, its low
    # end, labelled with no decimals.
    assert core.nice_ticks(vmin, vmax) == [(min(vmin, vmax), "0")]


def test_subnormal_widths_whose_step_survives_keep_their_ticks():
    ticks = core.nice_ticks(0.0, 1e-320)
    assert len(ticks) >= 2
    assert all(0.0 <= v <= 1e-320 for v, _ in ticks)


def test_intervals_beyond_integer_precision_end():
    # Near 2e16 the tick index k cannot be stepped by 1.0 in a float (k + 1 == k).
    ticks = core.nice_ticks(1e17, 1e17 + 16)
    assert 1 <= len(ticks) <= 7
    assert all(1e17 <= v <= 1e17 + 16 for v, _ in ticks)


@pytest.mark.parametrize("args, exc, message", [
    (("a", 1), TypeError, "argument 'vmin': "),
    ((0, None), TypeError, "argument 'vmax': "),
    ((0, 1, -1), OverflowError, None),
    ((0, 1, 2.0), TypeError, "argument 'max_ticks': "),
])
def test_argument_errors(args, exc, message):
    with pytest.raises(exc) as info:
        core.nice_ticks(*args)
    if message:
        assert str(info.value).startswith(message)


def test_keywords_and_signature():
    assert core.nice_ticks(vmin=0, vmax=1, max_ticks=3) == core.nice_ticks(0, 1, 3)
    assert core.nice_ticks.__text_signature__ == "(vmin, vmax, max_ticks=7)"
