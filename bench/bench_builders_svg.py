"""Drawing builders and the SVG writer.

1. add_line_xform with thinning on 10^6 points from numpy arrays, against a numpy copy() of both
   arrays (target: within 10x).
2. to_svg of a scene of 10^5 markers and 10 lines of 10^4 points, against matplotlib's SVG back
   end saving the same content (target: at least 5x faster).

Run with the module on the path (make bench FILTER=builders does this)."""

import io

import numpy as np

import _tarnwick_core as tw
from timing import best

WIDTH, HEIGHT = 460.8, 345.6


def bench_line():
    n = 1_000_000
    rng = np.random.default_rng(3)
    xs = np.linspace(0.0, 100.0, n)
    ys = np.sin(xs) + 0.01 * rng.standard_normal(n)
    # x in [0, 100] -> [0, 360] points; y in [-1.1, 1.1] -> [250, 0]
    ax, bx, ay, by = 3.6, 0.0, -250 / 2.2, 125.0

    def add_line():
        scene = tw.Scene(WIDTH, HEIGHT)
        scene.add_line_xform(xs, ys, ax, bx, ay, by, (31, 119, 180, 255))

    def copy_both():
        xs.copy()
        ys.copy()

    add_line()  # the first call also starts the worker threads
    t_line = best(add_line, 5)
    t_copy = best(copy_both, 20)
    print(f"add_line_xform, {n} points, simplification on")
    print(f"  add_line_xform     {t_line * 1e3:8.2f} ms")
    print(f"  numpy copy() x2    {t_copy * 1e3:8.2f} ms")
    print(f"  ratio              {t_line / t_copy:8.2f} x   (target: within 10x)")


def scatter_and_lines():
    rng = np.random.default_rng(7)
    px, py = rng.uniform(0, 10, 100_000), rng.uniform(0, 10, 100_000)
    lines = [(np.linspace(0, 10, 10_000), np.cumsum(rng.standard_normal(10_000)) * 0.05 + 5 + k * 0.1)
             for k in range(10)]
    return px, py, lines


# Data [0, 10] x [0, 10] into a 360 x 250 point plot area at (60, 40).
AX, BX, AY, BY = 36.0, 60.0, -25.0, 290.0


def scatter_and_lines_scene(px, py, lines):
    scene = tw.Scene(WIDTH, HEIGHT)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(60, 40, 360, 250))
    scene.add_markers_xform(px, py, AX, BX, AY, BY, "o", 4.0, (31, 119, 180, 255))
    for xs, ys in lines:
        scene.add_line_xform(xs, ys, AX, BX, AY, BY, (255, 127, 14, 255), stroke_width=1.5)
    scene.end_group()
    return scene


def scatter_and_lines_figure(px, py, lines, backend):
    """The same content in a matplotlib figure for `backend` ("svg", "pdf"), and its axes."""
    import matplotlib
    matplotlib.use(backend)
    import matplotlib.pyplot as plt

    fig = plt.figure(figsize=(6.4, 4.8))
    axes = fig.add_axes([60 / WIDTH, 55.6 / HEIGHT, 360 / WIDTH, 250 / HEIGHT])
    axes.set_xlim(0, 10)
    axes.set_ylim(0, 10)
    axes.set_axis_off()
    axes.scatter(px, py, s=16, marker="o", linewidths=0)
    for xs, ys in lines:
        axes.plot(xs, ys, linewidth=1.5)
    return fig, axes


def bench_svg():
    px, py, lines = scatter_and_lines()
    scene = scatter_and_lines_scene(px, py, lines)
    t_ours = best(scene.to_svg, 3)
    size = len(scene.to_svg())
    fig, _ = scatter_and_lines_figure(px, py, lines, "svg")

    def save_matplotlib():
        buffer = io.StringIO()
        fig.savefig(buffer, format="svg")
        return buffer

    t_mpl = best(save_matplotlib, 1, repeat=3)
    mpl_size = len(save_matplotlib().getvalue())
    print("to_svg, 10^5 markers and 10 lines of 10^4 points")
    print(f"  to_svg             {t_ours * 1e3:8.1f} ms   ({size / 1e6:.1f} MB)")
    print(f"  matplotlib svg     {t_mpl * 1e3:8.1f} ms   ({mpl_size / 1e6:.1f} MB)")
    print(f"  speed-up           {t_mpl / t_ours:8.1f} x   (target: at least 5x)")


def main():
    bench_line()
    bench_svg()


if __name__ == "__main__":
    main()
