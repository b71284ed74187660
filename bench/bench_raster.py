"""Raster export against its peers, measured side by side in one run:

1. to_png of a reference figure (10 lines of 10^4 points, 5,000 markers, a 512 x 512
   colormapped image, a title, axis labels and tick labels; 6.4 x 4.8 in at 200 dpi) against
   matplotlib's Agg savefig of the same content.
2. PNG encoding of a 4000 x 3000 photo-like raster (to_png of a scene holding it as an image at
   one pixel per pixel, so our time includes drawing it) against Pillow's save with
   compress_level 6 (single-threaded zlib level 6).
3. Long text in banded renders, against a blank scene of the same size (which leaves only the
   background and the encoding): a 20,000-character line in a 2 x 70,000 pt scene at 144 dpi
   (4,375 bands, of which one or two meet the line) and a 99,000-character math label on one
   line of a 3,000 x 2,000 pt scene at 72 dpi. Every band should draw only what reaches it.

The reference figure is also timed with both confined to one core (a second process under
`taskset -c 0`), and its PNG is passed through both encoders to tell content from encoder in
the size gap.

3. Peak memory of to_png for a 1000 x 1000 pt figure at 700 and 1400 dpi (rasters of 0.38 and
   1.5 GB), each drawn in a child process that reports its peak resident size: the target is at
   most 1.3 x the raster plus the output, beyond what the same process needs for a tiny render.

Run with the module on the path (make bench FILTER=raster does this)."""

import io
import os
import subprocess
import sys
import time

import numpy as np

import _tarnwick_core as core
from timing import on_one_core

WIDTH_IN, HEIGHT_IN, DPI = 6.4, 4.8, 200
RNG = np.random.default_rng(2024)


def best(fn, repeat=7):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def reference_data():
    xs = np.linspace(0.0, 10.0, 10_000)
    lines = [np.sin(xs * (1 + k * 0.3)) * (1 + 0.1 * k) + 0.05 * RNG.standard_normal(xs.size) + k * 0.4
             for k in range(10)]
    mx, my = RNG.uniform(0, 10, 5000), RNG.uniform(-1.5, 5.5, 5000)
    grid = np.sin(np.linspace(0, 8, 512))[None, :] * np.cos(np.linspace(0, 6, 512))[:, None]
    return xs, lines, mx, my, grid


def viridis_lut():
    from matplotlib import colormaps
    table = (colormaps["viridis"](np.linspace(0, 1, 256)) * 255 + 0.5).astype(np.uint8)
    return table.tobytes()


# matplotlib's default colour cycle (tab10), as its plot() calls take them.
TAB10 = [(31, 119, 180), (255, 127, 14), (44, 160, 44), (214, 39, 40), (148, 103, 189),
         (140, 86, 75), (227, 119, 194), (127, 127, 127), (188, 189, 34), (23, 190, 207)]


def build_scene(xs, lines, mx, my, grid, lut):
    """The figure build_matplotlib draws, in matplotlib's drawing order: image, then the scatter
    (z-order 1), then the lines (z-order 2); the scatter's alpha applies to its edges too."""
    # Axes at 58..415 x 35..305 points; x in [0, 10], y in [-2, 6].
    scene = core.Scene(WIDTH_IN * 72, HEIGHT_IN * 72)
    left, top, width, height = 58.0, 35.0, 357.0, 270.0
    ax, bx = width / 10.0, left
    ay, by = -height / 8.0, top + height * 6.0 / 8.0
    scene.add_path([(left, top), (left + width, top), (left + width, top + height), (left, top + height)],
                   stroke_color=(0, 0, 0, 255), stroke_width=0.8, close=True)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(left, top, width, height))
    # matplotlib's extent (5.5, 9.5, 3.0, 5.8) in data units.
    scene.add_colormapped_image(grid.ravel(), 512, 512, -1.0, 1.0, lut, True, bx + 5.5 * ax,
                                by + 5.8 * ay, 4.0 * ax, -2.8 * ay)
    scene.add_markers_xform(mx, my, ax, bx, ay, by, "o", 4.0, (255, 127, 14, 160),
                            edge_color=(0, 0, 0, 160), edge_width=0.5)
    for k, ys in enumerate(lines):
        scene.add_line_xform(xs, ys, ax, bx, ay, by, TAB10[k % 10] + (255,), stroke_width=1.5)
    scene.end_group()
    black = (0, 0, 0, 255)
    scene.add_text(left + width / 2 - 60, top - 8, "Reference figure", 12, black)
    scene.add_text(left + width / 2 - 10, top + height + 28, "x", 10, black)
    scene.add_text(left - 40, top + height / 2, "y", 10, black)
    for value in range(0, 11, 2):
        scene.add_text(left + value * ax - 3, top + height + 12, str(value), 10, black)
    for value in range(-2, 7, 2):
        scene.add_text(left - 14, by + value * ay + 3, str(value), 10, black)
    return scene


def build_matplotlib(xs, lines, mx, my, grid):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig = plt.figure(figsize=(WIDTH_IN, HEIGHT_IN), dpi=DPI)
    ax = fig.add_axes([0.125, 0.11, 0.775, 0.77])
    ax.set_xlim(0, 10)
    ax.set_ylim(-2, 6)
    ax.imshow(grid, cmap="viridis", extent=(5.5, 9.5, 3.0, 5.8), aspect="auto", interpolation="antialiased")
    for ys in lines:
        ax.plot(xs, ys, linewidth=1.5)
    ax.scatter(mx, my, s=16, c="tab:orange", alpha=0.63, edgecolors="black", linewidths=0.5)
    ax.set_title("Reference figure")
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    return fig


def photo_like(width, height):
    """Smooth shapes and gradients with sensor-like noise, as a photograph has."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    r = 128 + 90 * np.sin(x / 370.0) * np.cos(y / 290.0)
    g = 128 + 80 * np.cos((x + y) / 510.0)
    b = 128 + 70 * np.sin(np.hypot(x - width / 2, y - height / 2) / 200.0)
    rgb = np.stack([r, g, b], axis=-1) + RNG.normal(0, 3.0, (height, width, 3)).astype(np.float32)
    rgba = np.empty((height, width, 4), dtype=np.uint8)
    rgba[..., :3] = np.clip(rgb, 0, 255).astype(np.uint8)
    rgba[..., 3] = 255
    return rgba


# Prepended to a child's code: the child's own peak resident size. getrusage would also count
# its parent's, which a process started by fork and exec inherits.
PEAK_PRELUDE = r"""
def peak_resident():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
"""


def child_output_and_peak(code, *args):
    """(output bytes, peak resident bytes) that a child process running `code` prints."""
    done = subprocess.run([sys.executable, "-c", PEAK_PRELUDE + code, *map(str, args)], capture_output=True,
                          text=True, check=True)
    length, peak = (int(v) for v in done.stdout.split())
    return length, peak


# A child process drawing a 1000 x 1000 pt figure (lines and markers over the whole area) at the
# dpi in argv[1]; it prints the PNG's length and its peak resident size in bytes.
PEAK_CHILD = r"""
import sys
import numpy as np
import _tarnwick_core as core
size, dpi = 1000.0, float(sys.argv[1])
rng = np.random.default_rng(5)
scene = core.Scene(size, size)
xs = np.linspace(0.0, 1.0, 10_000)
for k in range(10):
    ys = 0.5 + 0.35 * np.sin(xs * (6 + 2 * k)) + 0.02 * rng.standard_normal(xs.size)
    scene.add_line_xform(xs, ys, size, 0.0, -size, size, (25 * k, 119, 180, 255), stroke_width=1.5)
scene.add_markers_xform(rng.uniform(0, 1, 5000), rng.uniform(0, 1, 5000), size, 0.0, -size, size,
                        "o", 4.0, (255, 127, 14, 160))
png = scene.to_png(dpi)
print(len(png), peak_resident())
"""


def print_peak_memory():
    _, base = child_output_and_peak(PEAK_CHILD, 1)
    print(f"peak memory of to_png, 1000 x 1000 pt figure (beyond {base / 1e6:.0f} MB for a tiny render)")
    for dpi in (700, 1400):
        side = round(1000 * dpi / 72)
        raster = side * side * 4
        length, peak = child_output_and_peak(PEAK_CHILD, dpi)
        print(f"  {dpi:4d} dpi, {side:5d} x {side:5d} px  {(peak - base) / 1e9:5.2f} GB for a {raster / 1e9:.2f} GB raster "
              f"and {length / 1e6:.1f} MB of PNG: {(peak - base - length) / raster:.2f} x the raster beyond "
              "the output   (target at most 1.3 x)")


def load_average():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def encoded_sizes(png_bytes):
    """The PNG's pixels encoded by to_png's encoder and by Pillow at level 6."""
    from PIL import Image
    rgba = np.asarray(Image.open(io.BytesIO(png_bytes)).convert("RGBA"))
    h, w = rgba.shape[:2]
    scene = core.Scene(w, h)
    scene.add_image(rgba.tobytes(), w, h, 0, 0, w, h)
    buf = io.BytesIO()
    Image.fromarray(rgba, "RGBA").save(buf, format="PNG", compress_level=6)
    return len(scene.to_png(72)), len(buf.getvalue())


def reference_figure_times():
    data = reference_data()
    scene = build_scene(*data, viridis_lut())
    fig = build_matplotlib(*data)

    def savefig():
        buf = io.BytesIO()
        fig.savefig(buf, format="png", dpi=DPI)
        return buf

    t_ours = best(lambda: scene.to_png(DPI))
    t_mpl = best(savefig, repeat=5)
    return scene, savefig, t_ours, t_mpl


def one_core():
    _, _, t_ours, t_mpl = reference_figure_times()
    print(f"{t_ours} {t_mpl}")


def main():
    print(f"worker threads available: {os.cpu_count()}; {load_average()}")
    scene, savefig, t_ours, t_mpl = reference_figure_times()
    ours_png, mpl_png = scene.to_png(DPI), savefig().getvalue()
    print(f"reference figure {WIDTH_IN} x {HEIGHT_IN} in at {DPI} dpi "
          "(10 lines of 10^4 points, 5,000 markers, 512 x 512 colormapped image, labels)")
    print(f"  to_png                {t_ours * 1e3:8.1f} ms   ({len(ours_png) / 1e3:.0f} kB)")
    print(f"  matplotlib Agg        {t_mpl * 1e3:8.1f} ms   ({len(mpl_png) / 1e3:.0f} kB)")
    print(f"  speed-up              {t_mpl / t_ours:8.2f} x   (target 5 x on 8 cores)")
    t_ours1, t_mpl1 = (float(word) for word in on_one_core(__file__))
    print(f"  one core: to_png {t_ours1 * 1e3:.1f} ms, Agg {t_mpl1 * 1e3:.1f} ms, "
          f"speed-up {t_mpl1 / t_ours1:.2f} x   (target 1 x)")
    for name, png in (("to_png's raster", ours_png), ("Agg's raster", mpl_png)):
        ours_size, pil_size = encoded_sizes(png)
        print(f"  {name:16s} encoded by to_png {ours_size / 1e3:.0f} kB, by Pillow level 6 {pil_size / 1e3:.0f} kB")

    from PIL import Image
    w, h = 4000, 3000
    rgba = photo_like(w, h)
    photo = core.Scene(w, h)
    photo.add_image(rgba.tobytes(), w, h, 0, 0, w, h)
    image = Image.fromarray(rgba, "RGBA")

    def pillow():
        buf = io.BytesIO()
        image.save(buf, format="PNG", compress_level=6)
        return buf

    ours = photo.to_png(72)
    assert np.array_equal(np.asarray(Image.open(io.BytesIO(ours))), rgba)
    t_ours = best(lambda: photo.to_png(72), repeat=5)
    t_pil = best(pillow, repeat=3)
    size_pil = len(pillow().getvalue())
    print(f"PNG encoding of a {w} x {h} photo-like raster")
    print(f"  to_png (draw+encode)  {t_ours * 1e3:8.1f} ms   ({len(ours) / 1e6:.2f} MB)")
    print(f"  Pillow level 6        {t_pil * 1e3:8.1f} ms   ({size_pil / 1e6:.2f} MB)")
    print(f"  speed-up              {t_pil / t_ours:8.2f} x   (target 5 x on 8 cores)")
    print(f"  size ratio            {len(ours) / size_pil:8.3f}     (target at most 1.1)")
    long_text_times()
    print_peak_memory()


def long_text_times():
    line_size, label_size = (2, 70_000), (3000, 2000)
    line = core.Scene(*line_size)
    line.add_text(0, 100, ("The quick brown fox jumps over the lazy dog. " * 450)[:20_000], 10)
    unit = r"\frac{a}{b}+\sqrt{x_i}-\int_0^1 y\,dy+"
    label = core.Scene(*label_size)
    label.add_math(10, 1000, "$" + (unit * (99_000 // len(unit) + 1))[:99_000 - 2] + "$", 12)
    print("long text in banded renders (a blank scene of the same size for comparison)")
    for name, scene, size, dpi in (("20,000-character line, 144 dpi", line, line_size, 144),
                                   ("99,000-character math label, 72 dpi", label, label_size, 72)):
        blank = core.Scene(*size)
        t_scene = best(lambda: scene.to_png(dpi), repeat=5)
        t_blank = best(lambda: blank.to_png(dpi), repeat=5)
        print(f"  {name:36s} {t_scene * 1e3:8.1f} ms   (blank {t_blank * 1e3:.1f} ms)")


if __name__ == "__main__":
    if "--one-core" in sys.argv:
        one_core()
    else:
        main()
        print(f"  {load_average()}")
