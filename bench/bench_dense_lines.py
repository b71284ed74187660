"""One long noisy line, the plot a large data set makes, against matplotlib's Agg, measured side by
side in one run.

The line: n points, y = sin(40 x) + 0.1 × normal noise (seed 0), x = linspace(0, 1), drawn by
add_line_xform (ax 540, bx 0, ay -150, by 200, width 1, round caps and joins) inside a group
translated to (60, 40) and clipped to 540 x 400, in a 640 x 480 pt scene at 100 dpi; Agg draws the
same line in the same axes box (axes hidden) with savefig.

1. 10^6 points thinned (the default): on all cores (target 3 x Agg) and with both confined to one
   core, in a child process under `taskset -c 0` (target 1 x).
2. 10^5 and 10^6 points kept whole (simplify=False): on all cores (target 2 x Agg), and how much
   longer 10 times the points take (target at most 15 x).
3. Pictures: the thinned line, opaque (31, 119, 180, 255) and half transparent (31, 119, 180, 128),
   against the PNGs cairo drew for the same scenes before long strokes were drawn by sampled
   coverage (bench/reference): mean absolute difference (target at most 0.5) and the share of
   pixels off by more than 32 in some channel (target at most 0.5 %).
4. Peak memory of to_png of the 10^6 points kept whole, in a child process, beyond the scene.

Run with the module on the path (make bench FILTER=dense does this)."""

import io
import os
import subprocess
import sys

import numpy as np

import _tarnwick_core as core
from timing import best, on_one_core

HERE = os.path.dirname(os.path.abspath(__file__))
BLUE = (31, 119, 180)


def line_data(n):
    rng = np.random.default_rng(0)
    x = np.linspace(0.0, 1.0, n)
    return x, np.sin(40 * x) + 0.1 * rng.standard_normal(n)


def scene_of(n, simplify, alpha=255):
    x, y = line_data(n)
    scene = core.Scene(640, 480)
    scene.begin_group(1, 0, 0, 1, 60, 40, clip=(0, 0, 540, 400))
    scene.add_line_xform(x, y, 540, 0, -150, 200, BLUE + (alpha,), stroke_width=1.0, simplify=simplify)
    scene.end_group()
    return scene


def agg_figure(n, simplify):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    matplotlib.rcParams["path.simplify"] = simplify
    x, y = line_data(n)
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    axes = fig.add_axes([60 / 640, 1 - 440 / 480, 540 / 640, 400 / 480])
    axes.set_axis_off()
    axes.plot(x, y, linewidth=1.0, color=tuple(c / 255 for c in BLUE))
    axes.set_xlim(0, 1)
    axes.set_ylim(200 / 150 - 400 / 150, 200 / 150)

    def savefig():
        buf = io.BytesIO()
        fig.savefig(buf, format="png", dpi=100)
        return buf

    return savefig


def times(n, simplify, repeat):
    """(Agg, to_png) seconds, each warmed up first, Agg timed first: our pool's threads spin
    briefly after a call."""
    savefig, scene = agg_figure(n, simplify), scene_of(n, simplify)
    savefig()
    scene.to_png(100)
    t_agg = best(savefig, repeat=repeat)
    scene.to_png(100)
    t_ours = best(lambda: scene.to_png(100), repeat=repeat)
    return t_agg, t_ours


def picture_difference(png, reference_path):
    from PIL import Image
    new = np.asarray(Image.open(io.BytesIO(png)).convert("RGBA")).astype(int)
    old = np.asarray(Image.open(reference_path).convert("RGBA")).astype(int)
    difference = np.abs(new - old)
    return difference.mean(), 100 * (difference.max(axis=2) > 32).mean()


PEAK_CHILD = r"""
import sys
sys.path.insert(0, sys.argv[1])
from bench_dense_lines import scene_of
def peak_resident():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
scene = scene_of(int(sys.argv[2]), False)
before = peak_resident()
scene.to_png(100)
print(before, peak_resident())
"""


def main():
    print(f"worker threads available: {os.cpu_count()}; load average %.2f %.2f %.2f" % os.getloadavg())
    t_agg, t_ours = times(1_000_000, True, 7)
    print("10^6 points, thinned")
    print(f"  all cores: to_png {t_ours * 1e3:7.1f} ms, Agg {t_agg * 1e3:7.1f} ms, "
          f"speed-up {t_agg / t_ours:5.2f} x   (target 3 x)")
    t_agg1, t_ours1 = (float(word) for word in on_one_core(__file__))
    print(f"  one core:  to_png {t_ours1 * 1e3:7.1f} ms, Agg {t_agg1 * 1e3:7.1f} ms, "
          f"speed-up {t_agg1 / t_ours1:5.2f} x   (target 1 x)")

    whole = {}
    print("kept whole (simplify=False), all cores")
    for n, repeat in ((100_000, 7), (1_000_000, 3)):
        t_agg, t_ours = times(n, False, repeat)
        whole[n] = t_ours
        print(f"  {n:>9,} points: to_png {t_ours * 1e3:7.1f} ms, Agg {t_agg * 1e3:7.1f} ms, "
              f"speed-up {t_agg / t_ours:5.2f} x   (target 2 x)")
    print(f"  10 times the points take {whole[1_000_000] / whole[100_000]:.1f} times as long   (target at most 15 x)")

    print("pictures of the thinned line against cairo's before (bench/reference)")
    for name, alpha in (("opaque", 255), ("translucent", 128)):
        mean, share = picture_difference(scene_of(1_000_000, True, alpha).to_png(100),
                                         os.path.join(HERE, "reference", f"dense_line_{name}.png"))
        print(f"  {name:12s} mean difference {mean:.3f} (target at most 0.5), "
              f"{share:.3f} % of pixels off by more than 32 (target at most 0.5 %)")

    before, peak = (int(v) for v in subprocess.run(
        [sys.executable, "-c", PEAK_CHILD, HERE, "1000000"], capture_output=True, text=True,
        check=True).stdout.split())
    print(f"peak memory of to_png, 10^6 points kept whole: {(peak - before) / 1e6:.0f} MB beyond the scene "
          f"({before / 1e6:.0f} MB)")


def one_core():
    t_agg, t_ours = times(1_000_000, True, 7)
    print(f"{t_agg} {t_ours}")


if __name__ == "__main__":
    if "--one-core" in sys.argv:
        one_core()
    else:
        main()
