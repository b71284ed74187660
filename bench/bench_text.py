"""Text: the font database's build on this machine's installed fonts, measure_text against
matplotlib's Agg text measurement (RendererAgg.get_text_width_height_descent) of the same 10^4
short labels with the same face (DejaVu Sans, 10 pt), and add_text of those labels into a new
scene. Target: at least 5x matplotlib's speed.

Run with the module on the path (make bench does this)."""

import json
import os
import subprocess
import sys
import time

import _tarnwick_core as tw
from timing import best

LABELS = [f"{(i - 5000) * 0.37:.2f}" for i in range(10_000)]
ROUNDS = 5

# Times the first resolution (which scans the host's font folders) against a second one after
# the cache is dropped, in a fresh interpreter with this machine's real environment.
DATABASE_PROBE = """
import json, time, _tarnwick_core as tw
t0 = time.perf_counter(); tw.resolved_font_name(); t1 = time.perf_counter()
tw.set_sans_serif([]); tw.resolved_font_name(); t2 = time.perf_counter()
print(json.dumps([t1 - t0, t2 - t1]))
"""


def font_files():
    """How many font files the module's folders hold (the freedesktop folders it scans)."""
    home = os.environ.get("HOME", "")
    roots = [os.path.join(os.environ.get("XDG_DATA_HOME") or os.path.join(home, ".local/share"),
                          "fonts"), os.path.join(home, ".fonts")]
    for entry in (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":"):
        roots.append(os.path.join(entry, "fonts"))
    count = 0
    for root in dict.fromkeys(roots):
        for _, _, files in os.walk(root, followlinks=True):
            count += sum(f.lower().endswith((".ttf", ".otf", ".ttc", ".otc")) for f in files)
    return count


def database_build():
    runs = []
    for _ in range(ROUNDS):
        out = subprocess.run([sys.executable, "-c", DATABASE_PROBE], capture_output=True,
                             text=True, check=True, env=dict(os.environ))
        first, again = json.loads(out.stdout)
        runs.append(first - again)
    return min(runs)


def main():
    files = font_files()
    build = database_build()
    print(f"font database: {files} font files installed, built in {build * 1e3:.1f} ms "
          f"({build / max(files, 1) * 1e6:.0f} us per file)")

    from matplotlib.backends.backend_agg import RendererAgg
    from matplotlib.font_manager import FontProperties

    tw.set_sans_serif(["DejaVu Sans"])
    scene = tw.Scene(640, 480)
    renderer = RendererAgg(640, 480, 72)
    prop = FontProperties(family="DejaVu Sans", size=10)
    scene.measure_text("warm up", 10)
    renderer.get_text_width_height_descent("warm up", prop, ismath=False)

    ours = best(lambda: [scene.measure_text(label, 10) for label in LABELS], repeat=ROUNDS)
    theirs = best(lambda: [renderer.get_text_width_height_descent(label, prop, ismath=False)
                           for label in LABELS], repeat=ROUNDS)
    print(f"measure_text, {len(LABELS)} labels ({tw.resolved_font_name()}, 10 pt)")
    print(f"  measure_text           {ours * 1e3:8.2f} ms  ({ours / len(LABELS) * 1e6:.2f} us/label)")
    print(f"  matplotlib Agg         {theirs * 1e3:8.2f} ms  ({theirs / len(LABELS) * 1e6:.2f} us/label)")
    print(f"  ratio                  {theirs / ours:8.1f}x faster (target >= 5x)")

    def add_all():
        texts = tw.Scene(640, 480)
        for label in LABELS:
            texts.add_text(0, 0, label, 10)

    added = best(add_all, repeat=ROUNDS)
    print(f"add_text, {len(LABELS)} labels into a new scene")
    print(f"  add_text               {added * 1e3:8.2f} ms  ({added / len(LABELS) * 1e6:.2f} us/label)")


if __name__ == "__main__":
    main()
