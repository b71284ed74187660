"""Data ranges, histograms, hexagonal binning and kernel density."""

import math

import numpy as np
import pytest

import _tarnwick_core as core

NAN, INF = math.nan, math.inf


# ---- ranges -------------------------------------------------------------------------------------

@pytest.mark.parametrize("fn, args, expected", [
    (core.data_range, ([],), None),
    (core.data_range, ([NAN, INF],), None),
    (core.data_range, ([3.0, NAN, -1.0],), (-1.0, 3.0)),
    (core.data_range, (np.array([2.0, -INF, 7.0]),), (2.0, 7.0)),
    (core.positive_range, ([0.0, -2.0, 5.0, 1e-320],), (1e-320, 5.0)),
    (core.positive_range, ([0.0, -0.0, -3.0, NAN],), None),
    (core.paired_range, ([1, 100], [2, NAN]), ((1.0, 1.0), (2.0, 2.0))),
    (core.paired_range, ([1, 2, 3], [4, 5]), ((1.0, 2.0), (4.0, 5.0))),
    (core.paired_range, ([NAN], [1]), None),
    (core.offset_range, ([10], [2]), (8.0, 12.0)),
    (core.offset_range, ([10], [2], False), (12.0, 12.0)),
    (core.offset_range, ([10, 1, 5], [2, INF]), (8.0, 12.0)),  # 1 +- inf is not finite
    (core.offset_range, ([], [1]), None),
])
def test_ranges(fn, args, expected):
    assert fn(*args) == expected


def test_first_of_equal_extremes_is_kept():
    for values, signs in [([0.0, -0.0], (1, 1)), ([-0.0, 0.0], (-1, -1))]:
        lo, hi = core.data_range(values)
        assert (math.copysign(1, lo), math.copysign(1, hi)) == signs


def test_range_argument_errors():
    with pytest.raises(TypeError, match="^argument 'values': "):
        core.data_range("123")
    with pytest.raises(TypeError, match="^argument 'two_sided': "):
        core.offset_range([1], [1], 1)


# ---- histogram ----------------------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, edges, counts", [
    (([1, 2, 3], 2), {}, [1.0, 2.0, 3.0], [1.0, 2.0]),
    (([5, 5], 4), {}, [5.0, 5.25, 5.5, 5.75, 6.0], [2.0, 0.0, 0.0, 0.0]),
    (([0.5, 2], 0), {}, [0.5, 2.0], [2.0]),                 # zero bins count as one
    (([], 2), {}, [0.0, 0.5, 1.0], [0.0, 0.0]),
    (([NAN, INF], 2), {}, [0.0, 0.5, 1.0], [0.0, 0.0]),
    (([0.5, 3], 2), {"range": (0, INF)}, [0.0, 0.5, 1.0], [0.0, 1.0]),
    (([1.5], 2), {"range": (2, 1)}, [2.0, 1.5, 1.0], [0.0, 0.0]),
    (([1, 2], 2), {"density": True}, [1.0, 1.5, 2.0], [1.0, 1.0]),
    (([1, 2, 9], 2), {"range": (0, 4), "density": True}, [0.0, 2.0, 4.0], [0.25, 0.25]),
    (([0, 0.1, 0.2], 3), {"range": (0, 0.3)}, None, [1.0, 1.0, 1.0]),
])
def test_histogram_cases(args, kwargs, edges, counts):
    got_edges, got_counts = core.histogram(*args, **kwargs)
    if edges is not None:
        assert got_edges == pytest.approx(edges)
    assert got_counts == counts


def test_histogram_matches_numpy():
    rng = np.random.default_rng(3)
    # Enough values to be counted in parallel slices.
    values = rng.standard_normal(300_000)
    values[::997] = np.nan
    values[::1009] = np.inf
    finite = values[np.isfinite(values)]
    for bins, rng_arg in [(50, None), (7, (-1.0, 2.5)), (1, None), (333, (-4.0, 4.0))]:
        edges, counts = core.histogram(values, bins, rng_arg)
        want_counts, want_edges = np.histogram(finite, bins, range=rng_arg)
        assert counts == want_counts.astype(float).tolist()
        np.testing.assert_allclose(edges, want_edges, rtol=0, atol=1e-12)
        _, density = core.histogram(values, bins, rng_arg, density=True)
        want_density, _ = np.histogram(finite, bins, range=rng_arg, density=True)
        np.testing.assert_allclose(density, want_density, rtol=1e-12)


def test_histogram_bounds_of_long_arrays():
    # Long arrays are scanned for their extent in stretches of 2 MiB (262144 values) as they are
    # copied, in parallel, and the stretches joined. Extremes in later stretches, non-finite
    # values everywhere, from a numpy array and from a list.
    rng = np.random.default_rng(4)
    values = rng.uniform(-1.0, 1.0, 3 * 262144 + 1000)
    values[::7] = np.nan
    values[3::11] = -np.inf
    values[600_001] = 7.5
    values[3 * 262144 + 900] = -3.25
    finite = values[np.isfinite(values)]
    want_counts, want_edges = np.histogram(finite, 9)
    for source in (values, values.tolist(), values[1:]):
        edges, counts = core.histogram(source, 9)
        assert (edges[0], edges[-1]) == (-3.25, -3.25 + 9 * ((7.5 - -3.25) / 9))
        np.testing.assert_allclose(edges, want_edges, rtol=0, atol=1e-12)
        assert counts == want_counts.astype(float).tolist()


def test_histogram_last_edge_is_lo_plus_n_widths():
    edges, _ = core.histogram([0.0, 0.3], 3, (0.0, 0.3))
    assert edges[-1] == 0.0 + 3 * ((0.3 - 0.0) / 3)


def test_histogram_bin_count_beyond_the_ceiling_is_a_memory_error():
    for bins in [10**9, 2**64 - 1]:
        with pytest.raises(MemoryError, match=rf"^histogram would allocate {bins} bins \("):
            core.histogram([1.0], bins)


def test_histogram_argument_errors():
    with pytest.raises(ValueError, match="^expected tuple of length 2, but got tuple of length 3$"):
        core.histogram([1], 2, (0, 1, 2))
    with pytest.raises(TypeError, match="^argument 'range': "):
        core.histogram([1], 2, [0, 1])
    with pytest.raises(OverflowError):
        core.histogram([1], -1)
    with pytest.raises(TypeError, match="^argument 'density': "):
        core.histogram([1], 2, None, 0)


# ---- hist2d -------------------------------------------------------------------------------------

def test_hist2d_matches_numpy():
    rng = np.random.default_rng(5)
    xs = rng.standard_normal(200_001)
    ys = 0.5 * xs + rng.standard_normal(200_001)
    xs[::101] = np.nan
    nx, ny, bounds = 17, 9, (-2.0, 2.5, -3.0, 1.0)
    counts = core.hist2d(xs, ys[:-1], nx, ny, *bounds)
    keep = np.isfinite(xs[:-1])
    want, _, _ = np.histogram2d(xs[:-1][keep], ys[:-1][keep], bins=(nx, ny),
                                range=[bounds[:2], bounds[2:]])
    # counts[ix + nx * iy] is want[ix, iy]
    assert counts == want.T.ravel().tolist()


@pytest.mark.parametrize("xs, ys, nx, ny, bounds, expected", [
    ([1.0], [0.0], 4, 1, (0, 1, 0, 1), [0, 0, 0, 1]),                  # x at xhi: last column
    ([2.0, 2.0, 3.0], [0.5, 0.5, 0.5], 3, 1, (2, 2, 0, 1), [2, 0, 0]),  # xlo == xhi: column 0
    ([0.5], [0.5], 2, 2, (1, 0, 0, 1), [0, 0, 0, 0]),                 # reversed bounds count nothing
    ([0.5, 9.0], [0.5, 0.5], 2, 1, (NAN, 1, 0, 1), [1, 0]),            # a NaN bound excludes nothing
    ([0.25, 0.75], [0.75, 0.25], 2, 2, (0, 1, 0, 1), [0, 1, 1, 0]),
])
def test_hist2d_cases(xs, ys, nx, ny, bounds, expected):
    assert core.hist2d(xs, ys, nx, ny, *bounds) == [float(c) for c in expected]


def test_hist2d_errors():
    for nx, ny in [(0, 3), (3, 0)]:
        with pytest.raises(ValueError) as info:
            core.hist2d([1], [1], nx, ny, 0, 1, 0, 1)
        assert str(info.value) == "hist2d needs at least one bin on each axis; got nx=0 or ny=0"
    with pytest.raises(MemoryError) as info:
        core.hist2d([1], [1], 50000, 20000, 0, 1, 0, 1)
    assert str(info.value) == (
        "hist2d would allocate 50000 x 20000 bins (8.0 GB, limit 4 GB); "
        "reduce the resolution or the bin count")
    # The product overflows 64 bits but not the float estimate.
    with pytest.raises(MemoryError):
        core.hist2d([1], [1], 2**63, 4, 0, 1, 0, 1)


# ---- hexbin -------------------------------------------------------------------------------------

def hexbin_by_brute_force(xs, ys, cells, sx, sy):
    """Each point goes to the nearest centre of all cells in the metric du^2 + 3 dv^2."""
    centres = np.array([(x, y) for x, y, _ in cells])
    du = (xs[:, None] - centres[None, :, 0]) / sx
    dv = (ys[:, None] - centres[None, :, 1]) / sy
    nearest = np.argmin(du * du + 3 * dv * dv, axis=1)
    return np.bincount(nearest, minlength=len(cells)).astype(float).tolist()


@pytest.mark.parametrize("gridsize, bounds", [(7, (-2, 3, -1, 1)), (1, (0, 1, 0, 1)),
                                              (12, (5, -5, 10, 0))])
def test_hexbin_matches_nearest_centre(gridsize, bounds):
    rng = np.random.default_rng(gridsize)
    lo_x, hi_x = sorted(bounds[:2])
    lo_y, hi_y = sorted(bounds[2:])
    xs = rng.uniform(lo_x, hi_x, 3000)
    ys = rng.uniform(lo_y, hi_y, 3000)
    cells, sx, sy = core.hexbin(xs, ys, gridsize, *bounds)
    assert [c for _, _, c in cells] == hexbin_by_brute_force(xs, ys, cells, sx, sy)


def test_hexbin_large_input_counts_every_point_once():
    rng = np.random.default_rng(11)
    xs, ys = rng.uniform(0, 1, 400_000), rng.uniform(0, 1, 400_000)
    cells, _, _ = core.hexbin(xs, ys, 20, 0, 1, 0, 1)
    assert sum(c for _, _, c in cells) == 400_000


@pytest.mark.parametrize("gridsize, cell_count, nx, ny", [(0, 5, 1, 1), (1, 5, 1, 1),
                                                         (10, 116, 10, 5), (2, 8, 2, 1)])
def test_hexbin_grid_shape_and_cell_order(gridsize, cell_count, nx, ny):
    cells, sx, sy = core.hexbin([], [], gridsize, 0, 1, 0, 1)
    assert len(cells) == cell_count
    assert all(c == 0.0 for _, _, c in cells)
    x0 = 0 - 1e-9
    assert sx == pytest.approx((1 + 2e-9) / nx) and sy == 1 / ny
    corner = [(x0 + sx * ix, sy * iy) for iy in range(ny + 1) for ix in range(nx + 1)]
    centre = [(x0 + sx * (ix + 0.5), sy * (iy + 0.5)) for iy in range(ny) for ix in range(nx)]
    assert [(x, y) for x, y, _ in cells] == pytest.approx(corner + centre)


@pytest.mark.parametrize("bounds, x_limits, y_limits", [
    ((0, 0, 0, 1), (-0.1, 0.1), (0, 1)),
    ((5, 5, 0, 1), (4.5, 5.5), (0, 1)),
    ((3, 1, 0, 1), (1, 3), (0, 1)),          # swapped, not widened
    ((0, 1, -2, -2), (0, 1), (-2.2, -1.8)),
])
def test_hexbin_limits(bounds, x_limits, y_limits):
    cells, sx, sy = core.hexbin([], [], 4, *bounds)
    pad = (x_limits[1] - x_limits[0]) * 1e-9
    assert cells[0][:2] == pytest.approx((x_limits[0] - pad, y_limits[0]))
    assert sx == pytest.approx((x_limits[1] - x_limits[0] + 2 * pad) / 4)
    assert sy == pytest.approx((y_limits[1] - y_limits[0]) / 2)


def test_hexbin_points_on_centres_and_dropped_pairs():
    # gridsize 2 over [0, 1]: nx = 2, ny = 1. A lattice-B centre is at u = 0.5, v = 0.5.
    cells, sx, sy = core.hexbin([], [], 2, 0, 1, 0, 1)
    x0 = cells[0][0]
    on_a = (x0 + sx * 1, sy * 1)
    on_b = (x0 + sx * 1.5, sy * 0.5)
    xs = [on_a[0], on_b[0], NAN, 0.5, 0.1]
    ys = [on_a[1], on_b[1], 0.5, INF]  # the fifth x has no y
    cells, _, _ = core.hexbin(xs, ys, 2, 0, 1, 0, 1)
    counts = [c for _, _, c in cells]
    assert counts[1 * 3 + 1] == 1.0      # corner lattice, ix 1, iy 1
    assert counts[6 + 1] == 1.0          # centre lattice, ix 1, iy 0
    assert sum(counts) == 2.0


def test_hexbin_grid_beyond_the_ceiling_is_a_memory_error():
    with pytest.raises(MemoryError, match=r"^hexbin would allocate 100000 x 57735 cells \("):
        core.hexbin([0.5], [0.5], 100_000, 0, 1, 0, 1)
    with pytest.raises(MemoryError):
        core.hexbin([0.5], [0.5], 2**64 - 1, 0, 1, 0, 1)


# ---- gaussian_kde -------------------------------------------------------------------------------

def direct_kde(samples, grid, h):
    samples, grid = np.asarray(samples, float), np.asarray(grid, float)
    z = (grid[:, None] - samples[None, :]) / h
    return np.exp(-0.5 * z * z).sum(axis=1) / (len(samples) * h * math.sqrt(2 * math.pi))


def scott_bandwidth(samples):
    return len(samples) ** -0.2 * np.std(samples)


def test_kde_matches_a_direct_gaussian_sum():
    rng = np.random.default_rng(2)
    samples = np.concatenate([rng.normal(-1, 0.5, 700), rng.normal(2, 1, 300)]).tolist()
    grid = np.linspace(-4, 6, 301).tolist()
    for bandwidth, h in [(0.3, 0.3), (0.0, scott_bandwidth(samples)), (-1, scott_bandwidth(samples)),
                         (NAN, scott_bandwidth(samples))]:
        np.testing.assert_allclose(core.gaussian_kde(samples, grid, bandwidth),
                                   direct_kde(samples, grid, h), rtol=1e-10, atol=1e-300)


@pytest.mark.parametrize("samples, grid, bandwidth, expected", [
    ([2.0], [2.0, 3.0], 0, [1 / math.sqrt(2 * math.pi), math.exp(-0.5) / math.sqrt(2 * math.pi)]),
    ([4.0, 4.0], [4.0], 0, [1 / math.sqrt(2 * math.pi)]),   # no spread: h = 1
    ([], [0.0, 1.0, 2.0], 0.5, [0.0, 0.0, 0.0]),
    ([1.0], [], 0.5, []),
])
def test_kde_cases(samples, grid, bandwidth, expected):
    assert core.gaussian_kde(samples, grid, bandwidth) == pytest.approx(expected, rel=1e-15)


def test_kde_propagates_non_finite_values():
    densities = core.gaussian_kde([0.0, NAN], [0.0, 1.0], 1.0)
    assert all(math.isnan(d) for d in densities)
    assert math.isnan(core.gaussian_kde([0.0], [NAN, 0.0], 1.0)[0])


def test_kde_reads_sequences_only():
    samples = np.array([0.0, 1.0])
    assert core.gaussian_kde(samples, (0.0,), 1.0) == core.gaussian_kde([0.0, 1.0], [0.0], 1.0)
    with pytest.raises(TypeError, match="^argument 'grid': "):
        core.gaussian_kde([0.0], "0", 1.0)


# ---- the numeric functions' surface -------------------------------------------------------------

@pytest.mark.parametrize("name, signature, described", [
    ("nice_ticks", "(vmin, vmax, max_ticks=7)", True),
    ("cube_screen_bbox", "(elev, azim)", True),
    ("project3d", "(xs, ys, zs, elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, "
                  "scx, scy, scale)", True),
    ("data_range", "(values)", True),
    ("positive_range", "(values)", True),
    ("paired_range", "(xs, ys)", True),
    ("offset_range", "(values, offsets, two_sided=True)", True),
    ("histogram", "(values, bins, range=None, density=False)", False),
    ("contour_lines", "(values, w, h, levels)", False),
    ("contourf_image", "(values, w, h, edges, band_lut, upsample)", False),
    ("hist2d", "(xs, ys, nx, ny, xlo, xhi, ylo, yhi)", False),
    ("gaussian_kde", "(samples, grid, bandwidth)", False),
    ("hexbin", "(xs, ys, gridsize, xlo, xhi, ylo, yhi)", False),
])
def test_signatures_and_descriptions(name, signature, described):
    fn = getattr(core, name)
    assert fn.__text_signature__ == signature
    assert bool(fn.__doc__) == described
