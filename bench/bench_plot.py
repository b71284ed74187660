"""Plot numerics against their usual Python peers, side by side in one run:

  histogram     10^7 values, 100 bins          vs numpy.histogram             (target >= 3x)
  gaussian_kde  10^5 samples, 512 grid points  vs scipy.stats.gaussian_kde    (target >= 5x)
  contour_lines 1000 x 1000 field, 10 levels   vs contourpy                   (target >= 3x)

Each time is the best of several runs and includes argument conversion and building the Python
result, as a caller sees it. Run with the module on the path (make bench does this)."""

import os

import numpy as np

import _tarnwick_core as core
from timing import best


def report(name, ours, theirs, peer, target):
    ratio = theirs / ours
    mark = "ok" if ratio >= target else "BELOW TARGET"
    print(f"  {name:<14} {ours * 1e3:9.2f} ms   {peer:<28} {theirs * 1e3:9.2f} ms"
          f"   {ratio:6.2f}x  (target {target}x, {mark})", flush=True)


def bench_histogram(rng):
    values = rng.standard_normal(10_000_000)
    ours = best(lambda: core.histogram(values, 100))
    theirs = best(lambda: np.histogram(values, 100))
    edges, counts = core.histogram(values, 100)
    want, _ = np.histogram(values, 100)
    assert counts == want.astype(float).tolist(), "histogram counts differ from numpy"
    report("histogram", ours, theirs, "numpy.histogram", 3)


def bench_kde(rng):
    from scipy.stats import gaussian_kde

    samples = np.concatenate([rng.normal(-2, 1, 50_000), rng.normal(3, 0.5, 50_000)])
    grid = np.linspace(-6, 6, 512)
    samples_list, grid_list = samples.tolist(), grid.tolist()
    # The same kernel width for both: scipy scales the sample standard deviation by its factor.
    h = len(samples) ** -0.2 * samples.std()
    factor = h / samples.std(ddof=1)
    ours = best(lambda: core.gaussian_kde(samples_list, grid_list, h), repeat=3)
    theirs = best(lambda: gaussian_kde(samples, bw_method=factor)(grid), repeat=3)
    np.testing.assert_allclose(core.gaussian_kde(samples_list, grid_list, h),
                               gaussian_kde(samples, bw_method=factor)(grid), rtol=1e-8)
    report("gaussian_kde", ours, theirs, "scipy.stats.gaussian_kde", 5)


def bench_contours(rng):
    import contourpy

    n = 1000
    y, x = np.mgrid[0:n, 0:n] / n
    field = (np.sin(6 * x) * np.cos(5 * y) + np.exp(-((x - 0.3) ** 2 + (y - 0.6) ** 2) * 20)
             + 0.3 * np.sin(23 * x * y))
    levels = np.linspace(field.min(), field.max(), 12)[1:-1]
    flat = field.ravel()

    def ours():
        return core.contour_lines(flat, n, n, levels)

    def theirs():
        generator = contourpy.contour_generator(z=field, line_type="SeparateCode")
        return [generator.lines(level) for level in levels]

    t_ours, t_theirs = best(ours), best(theirs)
    points = sum(len(p) for _, _, p in ours())
    report("contour_lines", t_ours, t_theirs, "contourpy (serial)", 3)
    print(f"  ({points} contour points over {len(levels)} levels)")


def warm_allocator():
    """numpy works through large arrays in blocks of half-megabyte temporaries. In a fresh process
    the C allocator maps each of them anew and hands it back to the system, so every block pays
    page faults, which are costly on virtual machines and would flatter our ratios; once a process
    has freed a larger array, the allocator keeps such blocks. Time the peers in that state, as
    they run in a working session."""
    block = np.ones(2 << 20)
    del block


def main():
    print(f"plot numerics, {os.cpu_count()} logical processors")
    warm_allocator()
    rng = np.random.default_rng(0)
    bench_histogram(rng)
    bench_kde(rng)
    bench_contours(rng)


if __name__ == "__main__":
    main()
