"""Animated export against its peers, measured side by side in one run: 30 frames of the
reference figure of bench_raster.py (6.4 x 4.8 in), its lines and markers moved a little every
frame.

1. scenes_to_gif of the 30 scenes against matplotlib's PillowWriter writing the same frames
   (drawing every frame with Agg, then Pillow's GIF writer with its per-frame palettes).
2. scenes_to_apng of the 30 scenes against Pillow's APNG writer given the same RGBA frames
   already rendered (our time includes drawing them), and against matplotlib drawing the frames
   with Agg followed by Pillow's APNG writer.

3. Peak memory of scenes_to_apng for 8 frames of a 1000 x 1000 pt figure at 300 dpi (rasters of
   69 MB each), in a child process that reports its peak resident size.

Run with the module on the path (make bench FILTER=animation does this)."""

import io
import os
import tempfile
import time

import numpy as np

import _tarnwick_core as core
from bench_raster import (WIDTH_IN, HEIGHT_IN, best, build_matplotlib, build_scene, child_output_and_peak,
                          reference_data, viridis_lut)

FRAMES = 30
GIF_DPI = 100
APNG_DPI = 100


def moved(data, k):
    """The reference data of frame k: lines drift up and sideways, markers drift right."""
    xs, lines, mx, my, grid = data
    shift = 0.05 * k
    lines_k = [np.roll(ys, 150 * k) + 0.2 * np.sin(shift + i) for i, ys in enumerate(lines)]
    return xs, lines_k, (mx + shift) % 10.0, my, grid


def load_average():
    try:
        return "load average %.2f %.2f %.2f" % os.getloadavg()
    except OSError:
        return "load average unknown"


# A child process encoding 8 frames of a 1000 x 1000 pt figure at the dpi in argv[1] as an APNG;
# it prints the file's length and its peak resident size in bytes.
APNG_PEAK_CHILD = r"""
import sys
import numpy as np
import _tarnwick_core as core
size, dpi = 1000.0, float(sys.argv[1])
xs = np.linspace(0.0, 1.0, 10_000)
scenes = []
for frame in range(8):
    scene = core.Scene(size, size)
    for k in range(10):
        ys = 0.5 + 0.35 * np.sin(xs * (6 + 2 * k) + 0.2 * frame)
        scene.add_line_xform(xs, ys, size, 0.0, -size, size, (25 * k, 119, 180, 255), stroke_width=1.5)
    scenes.append(scene)
apng = core.scenes_to_apng(scenes, dpi, 1, 20)
print(len(apng), peak_resident())
"""


def print_apng_peak_memory():
    _, base = child_output_and_peak(APNG_PEAK_CHILD, 1)
    side = round(1000 * 300 / 72)
    raster = side * side * 4
    length, peak = child_output_and_peak(APNG_PEAK_CHILD, 300)
    print(f"peak memory of scenes_to_apng, 8 frames of {side} x {side} px ({raster / 1e6:.0f} MB each), "
          f"{length / 1e6:.1f} MB of APNG")
    print(f"  {(peak - base) / 1e6:8.0f} MB beyond a tiny render: {(peak - base - length) / raster:.2f} rasters "
          f"beyond the output   (at most 8; {os.cpu_count()} frames are drawn at once)")


def main():
    from PIL import Image
    from matplotlib.animation import PillowWriter

    print(f"worker threads available: {os.cpu_count()}; {load_average()}")
    data = reference_data()
    lut = viridis_lut()
    frames_data = [moved(data, k) for k in range(FRAMES)]
    start = time.perf_counter()
    scenes = [build_scene(*d, lut) for d in frames_data]
    t_build = time.perf_counter() - start
    fig = build_matplotlib(*data)
    ax = fig.axes[0]
    line_artists = ax.lines
    scatter = ax.collections[0]

    def pillow_writer(path):
        writer = PillowWriter(fps=20)
        with writer.saving(fig, path, dpi=GIF_DPI):
            for xs, lines, mx, my, _ in frames_data:
                for artist, ys in zip(line_artists, lines):
                    artist.set_ydata(ys)
                scatter.set_offsets(np.column_stack([mx, my]))
                writer.grab_frame()

    with tempfile.TemporaryDirectory() as tmp:
        ours_path, theirs_path = os.path.join(tmp, "ours.gif"), os.path.join(tmp, "mpl.gif")

        def ours_gif():
            with open(ours_path, "wb") as f:
                f.write(core.scenes_to_gif(scenes, GIF_DPI / 72, 5))

        t_ours = best(ours_gif, repeat=3)
        t_mpl = best(lambda: pillow_writer(theirs_path), repeat=2)
        size_ours, size_mpl = os.path.getsize(ours_path), os.path.getsize(theirs_path)
        frames_ours = Image.open(ours_path).n_frames
        frames_mpl = Image.open(theirs_path).n_frames

    w, h = round(WIDTH_IN * GIF_DPI), round(HEIGHT_IN * GIF_DPI)
    print(f"{FRAMES} frames of the reference figure, {w} x {h} px")
    print(f"  building the {FRAMES} scenes (Python)  {t_build * 1e3:8.1f} ms")
    print(f"  scenes_to_gif              {t_ours * 1e3:8.1f} ms   ({size_ours / 1e6:.2f} MB, {frames_ours} frames)")
    print(f"  matplotlib PillowWriter    {t_mpl * 1e3:8.1f} ms   ({size_mpl / 1e6:.2f} MB, {frames_mpl} frames)")
    print(f"  speed-up                   {t_mpl / t_ours:8.2f} x   (target 5 x on 8 cores)")
    print(f"  speed-up with scene build  {t_mpl / (t_ours + t_build):8.2f} x")

    rgba = [np.asarray(Image.open(io.BytesIO(s.to_png(APNG_DPI))).convert("RGBA")) for s in scenes]
    images = [Image.fromarray(a, "RGBA") for a in rgba]

    def pillow_apng():
        buf = io.BytesIO()
        images[0].save(buf, format="PNG", save_all=True, append_images=images[1:], duration=50, loop=0)
        return buf

    apng = core.scenes_to_apng(scenes, APNG_DPI, 1, 20)
    check = Image.open(io.BytesIO(apng))
    check.seek(FRAMES - 1)
    assert np.array_equal(np.asarray(check.convert("RGBA")), rgba[-1])
    def matplotlib_apng():
        # What a caller without the module would do: draw every frame with Agg, then Pillow.
        fig.set_dpi(APNG_DPI)
        drawn = []
        for xs, lines, mx, my, _ in frames_data:
            for artist, ys in zip(line_artists, lines):
                artist.set_ydata(ys)
            scatter.set_offsets(np.column_stack([mx, my]))
            fig.canvas.draw()
            drawn.append(Image.fromarray(np.asarray(fig.canvas.buffer_rgba()).copy(), "RGBA"))
        buf = io.BytesIO()
        drawn[0].save(buf, format="PNG", save_all=True, append_images=drawn[1:], duration=50, loop=0)
        return buf

    t_ours = best(lambda: core.scenes_to_apng(scenes, APNG_DPI, 1, 20), repeat=3)
    t_pil = best(pillow_apng, repeat=2)
    t_mpl_apng = best(matplotlib_apng, repeat=1)
    size_pil = len(pillow_apng().getvalue())
    w, h = rgba[0].shape[1], rgba[0].shape[0]
    print(f"APNG of the same {FRAMES} frames, {w} x {h} px")
    print(f"  scenes_to_apng (draw+encode) {t_ours * 1e3:8.1f} ms   ({len(apng) / 1e6:.2f} MB)")
    print(f"  Pillow APNG writer           {t_pil * 1e3:8.1f} ms   ({size_pil / 1e6:.2f} MB)")
    print(f"  speed-up                     {t_pil / t_ours:8.2f} x   (target 5 x on 8 cores)")
    print(f"  Agg drawing + Pillow APNG    {t_mpl_apng * 1e3:8.1f} ms   (speed-up {t_mpl_apng / t_ours:.2f} x)")
    print_apng_peak_memory()
    print(f"  {load_average()}")


if __name__ == "__main__":
    main()
