"""The PDF writer against matplotlib's PDF back end.

to_pdf of a scene of 10^5 uncoloured markers, 10 lines of 10^4 points and 20 text labels,
against matplotlib's PDF back end saving the same content (target: at least 10x faster and a
file no larger than matplotlib's).

Run with the module on the path (make bench FILTER=pdf does this)."""

import io
import timeit

import numpy as np

import _tarnwick_core as tw

WIDTH, HEIGHT = 460.8, 345.6
# Data [0, 10] x [0, 10] into a 360 x 250 point plot area at (60, 40).
AX, BX, AY, BY = 36.0, 60.0, -25.0, 290.0


def best(fn, number, repeat=5):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def content():
    rng = np.random.default_rng(7)
    px, py = rng.uniform(0, 10, 100_000), rng.uniform(0, 10, 100_000)
    lines = [(np.linspace(0, 10, 10_000),
              np.cumsum(rng.standard_normal(10_000)) * 0.05 + 5 + k * 0.1) for k in range(10)]
    labels = [(i % 5 * 2.0 + 0.3, i // 5 * 2.5 + 0.5, f"label {i}: {i * 0.25:.2f} units")
              for i in range(20)]
    return px, py, lines, labels


def build_scene(px, py, lines, labels):
    scene = tw.Scene(WIDTH, HEIGHT)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(60, 40, 360, 250))
    scene.add_markers_xform(px, py, AX, BX, AY, BY, "o", 4.0, (31, 119, 180, 255))
    for xs, ys in lines:
        scene.add_line_xform(xs, ys, AX, BX, AY, BY, (255, 127, 14, 255), stroke_width=1.5)
    scene.end_group()
    for x, y, text in labels:
        scene.add_text(AX * x + BX, AY * y + BY, text, 10, (0, 0, 0, 255))
    return scene


def build_matplotlib(px, py, lines, labels):
    import matplotlib
    matplotlib.use("pdf")
    import matplotlib.pyplot as plt

    fig = plt.figure(figsize=(6.4, 4.8))
    axes = fig.add_axes([60 / WIDTH, 55.6 / HEIGHT, 360 / WIDTH, 250 / HEIGHT])
    axes.set_xlim(0, 10)
    axes.set_ylim(0, 10)
    axes.set_axis_off()
    axes.scatter(px, py, s=16, marker="o", linewidths=0)
    for xs, ys in lines:
        axes.plot(xs, ys, linewidth=1.5)
    for x, y, text in labels:
        axes.text(x, y, text, fontsize=10, clip_on=False)
    return fig


def main():
    data = content()
    scene = build_scene(*data)
    t_ours = best(scene.to_pdf, 3)
    size = len(scene.to_pdf())

    fig = build_matplotlib(*data)

    def save_matplotlib():
        buffer = io.BytesIO()
        fig.savefig(buffer, format="pdf")
        return buffer

    t_mpl = best(save_matplotlib, 1, repeat=3)
    mpl_size = len(save_matplotlib().getvalue())
    print("to_pdf, 10^5 markers, 10 lines of 10^4 points and 20 text labels")
    print(f"  to_pdf             {t_ours * 1e3:8.1f} ms   ({size / 1e6:.2f} MB)")
    print(f"  matplotlib pdf     {t_mpl * 1e3:8.1f} ms   ({mpl_size / 1e6:.2f} MB)")
    print(f"  speed-up           {t_mpl / t_ours:8.1f} x   (target: at least 10x)")
    print(f"  size ratio         {size / mpl_size:8.2f}     (target: at most 1)")


if __name__ == "__main__":
    main()
