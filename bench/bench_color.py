"""map_colors against matplotlib: 10^7 float64 values through a 256-entry table with a log norm.

The peer is matplotlib's `Colormap(LogNorm(vmin, vmax)(x), bytes=True)` (Debian
python3-matplotlib), which returns an (N, 4) uint8 array; map_colors returns a list of N
(r, g, b, a) tuples. Both are timed from the float64 array to the finished result; each result is
dropped outside the timed region so neither side pays for freeing the other's.
Run with the module on the path (make bench does this)."""

import gc
import time

import numpy as np

import _tarnwick_core as core

N = 10_000_000
VMIN, VMAX = 1.0, 1000.0


def best_of(fn, repeat):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def main():
    values = np.random.default_rng(1).lognormal(mean=3.0, sigma=2.0, size=N)
    values[::1000] = np.nan
    table = core.colormap_table("viridis")
    lut = core.colormap_rgba_lut(table, 1.0)

    core.map_colors(values[:100_000], lut, VMIN, VMAX, "log")  # starts the worker threads
    ours = best_of(lambda: core.map_colors(values, lut, VMIN, VMAX, "log"), 5)
    print(f"map_colors, {N} float64 values, log norm, 256-entry table")
    print(f"  map_colors              {ours * 1e3:8.1f} ms")

    try:
        import matplotlib
        from matplotlib.colors import ListedColormap, LogNorm
    except ImportError:
        print("  matplotlib not installed: no peer")
        return
    cmap = ListedColormap(np.array(table) / 255.0)
    norm = LogNorm(VMIN, VMAX)
    peer = best_of(lambda: cmap(norm(values), bytes=True), 5)
    print(f"  matplotlib {matplotlib.__version__:<12} {peer * 1e3:8.1f} ms")
    print(f"  ratio                   {peer / ours:8.2f}x faster (target >= 10x)")

    # Both sides agree wherever the value has a colour (matplotlib truncates where we round, so
    # allow one step of the table).
    sample = values[:100_000]
    ours_rgba = np.array(core.map_colors(sample, lut, VMIN, VMAX, "log"), dtype=np.int16)
    peer_rgba = cmap(norm(sample), bytes=True).astype(np.int16)
    valid = np.isfinite(sample) & (sample > 0)
    step = np.abs(np.diff(np.array(table, dtype=np.int16), axis=0)).max()
    print(f"  largest difference from matplotlib on valid values: "
          f"{np.abs(ours_rgba[valid, :3] - peer_rgba[valid, :3]).max()} (one table step <= {step})")


if __name__ == "__main__":
    main()
