"""Long strokes: a dashed line reaching far beyond the raster, smooth curves stroked wider than
their segments against matplotlib's Agg, and a dense line under transforms that are almost the
identity, measured side by side in one run.

1. Far dashes: n points, y = sin(40 x) + 0.1 × normal noise (seed 0), x = linspace(0, 1), drawn by
   add_line_xform (ax 5400, bx -2640, ay -15000, by 240, width 1.5, dashes [3.7, 1.6]) inside a
   group clipped to (60, 40, 540, 400), in a 640 x 480 pt scene at 100 dpi: almost all of the line
   lies outside the raster. For 10^5 and 10^6 points, the time of to_png (target: at most 1.2 x the
   time cairo takes to draw the same line, which BM_FarDashesByCairo of tarnwick_benchmarks
   measures beside BM_FarDashes) and its peak memory, in a child process, beyond the scene (target
   at most 250 MB for 10^5 points).
2. Smooth curves wider than their segments, stroked by add_path with miter, round and bevel joins
   in a 1000 x 1000 pt scene at 72 dpi, against Agg drawing the same polyline (linewidth W pt, the
   same join, axes filling a 1000 x 1000 px figure, axis off) with savefig:
     a sine wave of 10^4 points, y = 500 + 300 sin(x / 40), W = 30 (target 1 x Agg);
     a spiral r = 3.5 t of 10^5 points, t in [0, 40π], W = 10 (target 1 x Agg);
     the same spiral, W = 100 (target 0.2 x Agg).
3. Near-uniform transforms: the 10^5-point noisy line of bench_dense_lines.py kept whole, in one
   more group inside its clipped one, with transform (1, 0, 0, 1, 0, 0), (1, 0, 0, 1 + 1e-6, 0, 0)
   and (1, 1e-6, 0, 1, 0, 0): each time against the identity's (target at most 1.2 x).

Run with the module on the path (make bench FILTER=long does this)."""

import io
import os
import subprocess
import sys

import numpy as np

import _tarnwick_core as core
from bench_dense_lines import BLUE, line_data
from timing import best

HERE = os.path.dirname(os.path.abspath(__file__))
JOINS = ("miter", "round", "bevel")


def far_dash_scene(n):
    x, y = line_data(n)
    scene = core.Scene(640, 480)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(60, 40, 540, 400))
    scene.add_line_xform(x, y, 5400, -2640, -15000, 240, BLUE + (255,), stroke_width=1.5,
                         dash=[3.7, 1.6])
    scene.end_group()
    return scene


def wave():
    x = np.linspace(10.0, 990.0, 10_000)
    return x, 500 + 300 * np.sin(x / 40)


def spiral():
    t = np.linspace(0.0, 40 * np.pi, 100_000)
    r = 3.5 * t
    return 500 + r * np.cos(t), 500 + r * np.sin(t)


CURVES = (("sine wave, 10^4 points", wave, 30, 1.0),
          ("spiral, 10^5 points", spiral, 10, 1.0),
          ("spiral, 10^5 points", spiral, 100, 0.2))


def curve_scene(x, y, width, join):
    scene = core.Scene(1000, 1000)
    scene.add_path(list(zip(x.tolist(), y.tolist())), stroke_color=(0, 0, 0, 255), stroke_width=width,
                   join=join)
    return scene


def agg_curve(x, y, width, join):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig = plt.figure(figsize=(1000 / 72, 1000 / 72), dpi=72)
    axes = fig.add_axes([0, 0, 1, 1])
    axes.set_axis_off()
    axes.plot(x, y, linewidth=width, solid_joinstyle=join, color="black")
    axes.set_xlim(0, 1000)
    axes.set_ylim(1000, 0)

    def savefig():
        buf = io.BytesIO()
        fig.savefig(buf, format="png", dpi=72)
        return buf

    return fig, savefig


def curve_times(x, y, width, join, repeat):
    """(Agg, to_png) seconds, each warmed up first, Agg timed first: our pool's threads spin
    briefly after a call."""
    import matplotlib.pyplot as plt
    fig, savefig = agg_curve(x, y, width, join)
    scene = curve_scene(x, y, width, join)
    savefig()
    scene.to_png(72)
    t_agg = best(savefig, repeat=repeat)
    scene.to_png(72)
    t_ours = best(lambda: scene.to_png(72), repeat=repeat)
    plt.close(fig)
    return t_agg, t_ours


def transformed_scene(n, transform):
    """bench_dense_lines.scene_of(n, False) with the line in one more group, inside the clipped
    one, that applies `transform`."""
    x, y = line_data(n)
    scene = core.Scene(640, 480)
    scene.begin_group(1, 0, 0, 1, 60, 40, clip=(0, 0, 540, 400))
    scene.begin_group(*transform)
    scene.add_line_xform(x, y, 540, 0, -150, 200, BLUE + (255,), stroke_width=1.0, simplify=False)
    scene.end_group()
    scene.end_group()
    return scene


TRANSFORMS = (("identity", (1, 0, 0, 1, 0, 0)),
              ("y scaled by 1 + 1e-6", (1, 0, 0, 1 + 1e-6, 0, 0)),
              ("sheared by 1e-6", (1, 1e-6, 0, 1, 0, 0)))


# The peak is reset once the scene is built (writing 5 to clear_refs sets VmHWM to VmRSS), so
# that what building the scene took at its height does not hide what to_png takes.
PEAK_CHILD = r"""
import sys
sys.path.insert(0, sys.argv[1])
from bench_long_strokes import far_dash_scene
def status(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
scene = far_dash_scene(int(sys.argv[2]))
with open("/proc/self/clear_refs", "w") as clear_refs:
    clear_refs.write("5")
before = status("VmRSS")
scene.to_png(dpi=100)
print(before, status("VmHWM"))
"""


def peak_memory(n):
    """(resident bytes once the scene of n points is built, peak resident bytes while to_png
    renders it), in a child process."""
    before, peak = (int(v) for v in subprocess.run(
        [sys.executable, "-c", PEAK_CHILD, HERE, str(n)], capture_output=True, text=True,
        check=True).stdout.split())
    return before, peak


def main():
    print(f"worker threads available: {os.cpu_count()}; load average %.2f %.2f %.2f" % os.getloadavg())

    print("far dashes (width 1.5, dashes [3.7, 1.6], almost all of the line outside the raster)")
    for n, repeat in ((100_000, 7), (1_000_000, 5)):
        scene = far_dash_scene(n)
        scene.to_png(dpi=100)
        t_ours = best(lambda: scene.to_png(dpi=100), repeat=repeat)
        before, peak = peak_memory(n)
        target = "   (target at most 250 MB)" if n == 100_000 else ""
        print(f"  {n:>9,} points: to_png {t_ours * 1e3:7.1f} ms   (target at most 1.2 x cairo's time); "
              f"peak memory {(peak - before) / 1e6:.0f} MB beyond the scene ({before / 1e6:.0f} MB){target}")
    print("  cairo's own time for this line: see BM_FarDashesByCairo in tarnwick_benchmarks "
          "(BM_FarDashes is the line above, 10^5 points, drawn without the PNG encoder)")

    print("smooth curves wider than their segments, against Agg")
    for name, points, width, target in CURVES:
        x, y = points()
        for join in JOINS:
            t_agg, t_ours = curve_times(x, y, width, join, 5)
            print(f"  {name}, width {width:3d}, {join:6s}: to_png {t_ours * 1e3:7.1f} ms, "
                  f"Agg {t_agg * 1e3:7.1f} ms, speed-up {t_agg / t_ours:5.2f} x   (target {target:g} x)")

    print("near-uniform transforms, 10^5 points kept whole")
    identity = None
    for name, transform in TRANSFORMS:
        scene = transformed_scene(100_000, transform)
        scene.to_png(100)
        t_ours = best(lambda: scene.to_png(100), repeat=7)
        identity = identity or t_ours
        print(f"  {name:22s}: to_png {t_ours * 1e3:7.1f} ms, {t_ours / identity:5.2f} x the identity's"
              f"   (target at most 1.2 x)")


if __name__ == "__main__":
    main()
