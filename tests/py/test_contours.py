"""contour_lines and contourf_image."""

import math

import numpy as np
import pytest

import _tarnwick_core as core

NAN = math.nan
P, Q = bytes([10, 20, 30, 255]), bytes([200, 100, 0, 128])
CLEAR = bytes(4)
CENTRE_PEAK = [0, 0, 0, 0, 1, 0, 0, 0, 0]


@pytest.mark.parametrize("values, w, h, levels, expected", [
    ([0, 0, 1, 1], 2, 2, [0.5], [(0, False, [(1.0, 0.5), (0.0, 0.5)])]),
    # Saddles: the centre value decides which corners are joined.
    ([1, 0, 0, 1], 2, 2, [0.5], [(0, False, [(0.5, 0.0), (1.0, 0.5)]),
                                 (0, False, [(0.5, 1.0), (0.0, 0.5)])]),
    ([1, 0, 0, 1], 2, 2, [0.6], [(0, False, [(0.0, 0.4), (0.4, 0.0)]),
                                 (0, False, [(1.0, 0.6), (0.6, 1.0)])]),
    ([0, 1, 1, 0], 2, 2, [0.5], [(0, False, [(0.0, 0.5), (0.5, 0.0)]),
                                 (0, False, [(1.0, 0.5), (0.5, 1.0)])]),
    (CENTRE_PEAK, 3, 3, [0.5], [(0, True, [(1.0, 0.5), (0.5, 1.0), (1.0, 1.5), (1.5, 1.0)])]),
    (CENTRE_PEAK, 3, 3, [0.5, 2.0, 0.25],
     [(0, True, [(1.0, 0.5), (0.5, 1.0), (1.0, 1.5), (1.5, 1.0)]),
      (2, True, [(1.0, 0.25), (0.25, 1.0), (1.0, 1.75), (1.75, 1.0)])]),
    # A corner equal to the level counts as high; equal corners put the point mid-edge.
    ([1, 1, 0, 0], 2, 2, [1.0], [(0, False, [(1.0, 0.0), (0.0, 0.0)])]),
    ([0.5, 0.5, 0.5, 0.5], 2, 2, [0.5], []),
    # An open chain runs across cells and ends at the border.
    ([0, 0, 0, 1, 1, 1], 3, 2, [0.5], [(0, False, [(0.0, 0.5), (1.0, 0.5), (2.0, 0.5)])]),
    # Missing data removes the cells that touch it and splits the line.
    ([0, 0, NAN, 0, 0, 1, 1, 1, 1, 1], 5, 2, [0.5],
     [(0, False, [(1.0, 0.5), (0.0, 0.5)]), (0, False, [(4.0, 0.5), (3.0, 0.5)])]),
    ([0, 0, 1, 1], 2, 2, [NAN, math.inf], []),
    ([0] * 2 + [1] * 2 + [7], 2, 2, [0.5], [(0, False, [(1.0, 0.5), (0.0, 0.5)])]),  # surplus ignored
    ([1, 2, 3], 3, 1, [1.5], []),
    ([1, 2, 3], 1, 3, [1.5], []),
])
def test_contour_lines_cases(values, w, h, levels, expected):
    assert core.contour_lines(values, w, h, levels) == expected


def bilinear_edge_value(field, x, y):
    """The field along a grid edge at (x, y), one of which is integral."""
    h, w = field.shape
    if float(y).is_integer():
        j, i = int(y), min(int(math.floor(x)), w - 2)
        t = x - i
        return field[j, i] + t * (field[j, i + 1] - field[j, i]), (field[j, i], field[j, i + 1])
    i, j = int(x), min(int(math.floor(y)), h - 2)
    t = y - j
    return field[j, i] + t * (field[j + 1, i] - field[j, i]), (field[j, i], field[j + 1, i])


def test_every_vertex_lies_where_the_field_crosses_its_level():
    rng = np.random.default_rng(4)
    h, w = 230, 310  # more than one band of rows
    y, x = np.mgrid[0:h, 0:w]
    field = np.sin(x / 17.0) * np.cos(y / 11.0) + 0.3 * rng.standard_normal((h, w))
    field[40:44, 100:103] = np.nan
    levels = [-0.5, 0.0, 0.25, 0.9]
    chains = core.contour_lines(field.ravel(), w, h, levels)
    assert chains and [k for k, _, _ in chains] == sorted(k for k, _, _ in chains)
    for k, closed, points in chains:
        level = levels[k]
        assert len(points) >= (3 if closed else 2)
        for (x0, y0) in points:
            assert float(x0).is_integer() or float(y0).is_integer()
            assert 0 <= x0 <= w - 1 and 0 <= y0 <= h - 1
            value, (a, b) = bilinear_edge_value(field, x0, y0)
            assert np.isfinite(a) and np.isfinite(b)
            assert min(a, b) <= level <= max(a, b) and (a >= level) != (b >= level)
            assert value == pytest.approx(level, abs=1e-9)
        # Consecutive points (and a loop's last and first) share a cell.
        ring = points + points[:1] if closed else points
        for (xa, ya), (xb, yb) in zip(ring, ring[1:]):
            assert abs(xa - xb) <= 1 and abs(ya - yb) <= 1
        if not closed:
            # An open chain ends at the border or next to missing data.
            for ex, ey in (points[0], points[-1]):
                near_nan = not np.isfinite(field[max(0, int(ey) - 1):int(ey) + 2,
                                                 max(0, int(ex) - 1):int(ex) + 2]).all()
                assert near_nan or ex in (0, w - 1) or ey in (0, h - 1)


@pytest.mark.parametrize("scale", [1.0, 1e300, 1.7e308])
def test_values_near_the_ends_of_the_double_range_cross_where_they_should(scale):
    # The edge differences overflow at the largest scale; every crossing must still be the same
    # fraction of its edge as at scale 1.
    field = np.array([[-1.0, 1.0, 0.5], [1.0, -0.5, -1.0]]) * scale
    chains = core.contour_lines(field.ravel(), 3, 2, [0.0])
    reference = core.contour_lines((field / scale).ravel(), 3, 2, [0.0])
    assert [(k, closed, len(points)) for k, closed, points in chains] == \
        [(k, closed, len(points)) for k, closed, points in reference]
    for (_, _, points), (_, _, expected) in zip(chains, reference):
        assert np.allclose(points, expected, rtol=1e-12, atol=0)


def test_segment_counts_match_the_cells_that_cross_each_level():
    rng = np.random.default_rng(9)
    field = rng.standard_normal((60, 80))
    for level in [-1.0, 0.0, 0.7]:
        high = field >= level
        corners = [high[:-1, :-1], high[:-1, 1:], high[1:, 1:], high[1:, :-1]]
        code = corners[0] * 8 + corners[1] * 4 + corners[2] * 2 + corners[3] * 1
        saddles = np.isin(code, [5, 10]).sum()
        crossing = ((code != 0) & (code != 15)).sum()
        chains = core.contour_lines(field.ravel(), 80, 60, [level])
        # A chain of m points has m - 1 segments when open and m when closed.
        segments = sum(len(p) - (0 if closed else 1) for _, closed, p in chains)
        assert segments == crossing + saddles


@pytest.mark.parametrize("fn, extra", [(core.contour_lines, ([0.5],)),
                                       (core.contourf_image, ([0, 1], P, 1))])
def test_grid_errors(fn, extra):
    name = fn.__name__
    assert fn([0.0] * 7, 2, 3, *extra) is not None  # the seventh value is ignored
    with pytest.raises(ValueError) as info:
        fn([0.0] * 5, 2, 3, *extra)
    assert str(info.value) == (f"{name}: grid is 2x3 = 6 values but only 5 were given; "
                               "rows must all be the same length")
    with pytest.raises(ValueError) as info:
        fn([0.0], 2**32, 2**32, *extra)
    assert str(info.value) == f"{name}: grid shape 4294967296x4294967296 overflows"
    with pytest.raises(ValueError, match="^" + name + ": grid is 1x3 = 3 values but only 2"):
        fn([0.0, 1.0], 1, 3, *extra)


# ---- contourf_image ---------------------------------------------------------------------------

GRID = [0, 1, 2, 3]  # row 0 = (0, 1), row 1 = (2, 3)


@pytest.mark.parametrize("edges, lut, upsample, size, rows", [
    ([0, 1.5, 3], P + Q, 1, (2, 2), [Q + Q, P + P]),  # output row 0 shows grid row 1
    ([0, 1.5, 3], P + Q, 0, (2, 2), [Q + Q, P + P]),  # 0 counts as 1
    ([0, 1.5, 3], P + Q, 2, (3, 3), [Q + Q + Q, P + Q + Q, P + P + P]),
    ([0.5, 1.5, 2.5], P + Q, 1, (2, 2), [Q + CLEAR, CLEAR + P]),  # outside the edges stays clear
    ([1, 2, 3], P + Q, 1, (2, 2), [Q + Q, CLEAR + P]),  # an interior edge belongs to the band above
    ([0, 3], P, 1, (2, 2), [P + P, P + P]),  # the last edge is in the last band
    ([0, 1.5, 3], list(P + Q), 1, (2, 2), [Q + Q, P + P]),  # band_lut as a list of ints
])
def test_contourf_cases(edges, lut, upsample, size, rows):
    pixels, out_w, out_h = core.contourf_image(GRID, 2, 2, edges, lut, upsample)
    assert (out_w, out_h) == size
    assert pixels == b"".join(rows)


def test_contourf_missing_data_and_degenerate_grids():
    pixels, _, _ = core.contourf_image([0, 1, NAN, 3, 0, 1], 3, 2, [0, 10], P, 2)
    rows = [pixels[r * 20:(r + 1) * 20] for r in range(3)]
    # Every sample whose four neighbours include the NaN at grid (2, 0) is transparent; the top
    # output row samples grid row 1 only.
    assert rows[0] == P * 5
    assert rows[1] == rows[2] == P * 2 + CLEAR * 3
    for values, w, h, edges in [([1, 2], 1, 2, [0, 5]), ([1, 2], 2, 1, [0, 5]),
                                (GRID, 2, 2, [0])]:
        assert core.contourf_image(values, w, h, edges, P, 1) == (b"", 0, 0)


def test_contourf_matches_band_classification_of_the_grid():
    rng = np.random.default_rng(8)
    h, w = 300, 230
    field = rng.uniform(0, 10, (h, w))
    edges = [1.0, 2.5, 4.0, 7.5, 9.0]
    lut = bytes(range(16))
    pixels, out_w, out_h = core.contourf_image(field.ravel(), w, h, edges, lut, 1)
    assert (out_w, out_h) == (w, h)
    got = np.frombuffer(pixels, np.uint8).reshape(h, w, 4)
    band = np.clip(np.searchsorted(edges[1:-1], field, side="right"), 0, 3)
    want = np.frombuffer(lut, np.uint8).reshape(4, 4)[band]
    inside = (field >= edges[0]) & (field <= edges[-1])
    want[~inside] = 0
    assert np.array_equal(got, want[::-1])


def test_contourf_short_band_table_is_an_internal_fault():
    # Band 0 has its colour, band 1 has none: the first sample of band 1 faults.
    with pytest.raises(BaseException) as info:
        core.contourf_image(GRID, 2, 2, [0, 1.5, 3], P, 1)
    assert type(info.value).__name__ == "PanicException"
    assert not isinstance(info.value, Exception)
    pixels, _, _ = core.contourf_image(GRID, 2, 2, [0, 5, 6], P, 1)
    assert pixels == P * 4


@pytest.mark.parametrize("upsample, w, h, size", [
    (39999, 2, 2, "40000 x 40000 px (6.4 GB, limit 4 GB)"),
    # The output size itself passes 64 bits.
    (2**64 - 1, 3, 2, "36893488147419103231 x 18446744073709551616 px"),
])
def test_contourf_output_beyond_the_ceiling_is_a_memory_error(upsample, w, h, size):
    with pytest.raises(MemoryError) as info:
        core.contourf_image([0.0] * (w * h), w, h, [0, 1], P, upsample)
    message = str(info.value)
    assert message.startswith(f"contourf_image would allocate {size}")
    assert message.endswith("; reduce the resolution or the bin count")


def test_contour_argument_errors():
    with pytest.raises(TypeError, match="^argument 'levels': "):
        core.contour_lines([0.0] * 4, 2, 2, "x")
    with pytest.raises(TypeError, match="^argument 'band_lut': "):
        core.contourf_image([0.0] * 4, 2, 2, [0, 1], "abcd", 1)
    with pytest.raises(OverflowError):
        core.contourf_image([0.0] * 4, 2, 2, [0, 1], [256, 0, 0, 0], 1)
