"""Memory of the exports, in child processes.

Peak memory of to_png and scenes_to_apng: a large render may hold its raster and its compressed
output, and little more. The child's peak resident size is compared with a bound of 1.3 x the
rasters it needs plus its output plus an allowance for the interpreter, the module and the scenes,
which a child rendering tiny scenes the same way measures.

Memory the system refuses: a child whose address space is capped a little above what it uses
asks for a buffer within the size guards but past the cap, and gets a MemoryError saying how many
bytes it could not have and what for.

The children keep to two processors (the pool sizes itself to them), so that the tests behave
alike on every machine and leave the others to the suites running beside them."""

import os
import re
import subprocess
import sys

import pytest

import _tarnwick_core as core

# What every child starts with: two processors, the module, and its own memory figures.
PRELUDE = r"""
import os, sys
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])
import _tarnwick_core as core

def own_bytes(field):
    # The process's own figure ("VmHWM", the high-water mark; "VmSize", the address space):
    # getrusage would also count the parent's, which a process started by fork and exec inherits.
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
"""

CHILD = PRELUDE + r"""
kind, width, height, dpi, frames = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])

def scene(phase):
    # Curves over the whole height, costly enough for the render to be banded.
    s = core.Scene(width, height)
    for k in range(8):
        points = [(width * i / 1999, height * (0.5 + 0.4 * ((i * (k + 3) + 97 * phase) % 400 - 200) / 200))
                  for i in range(2000)]
        s.add_path(points, stroke_color=(30 * k, 90, 200, 255), stroke_width=1.5)
    s.add_text(10, 20, "Peak memory", 12, (0, 0, 0, 255))
    return s

scenes = [scene(k) for k in range(frames)]
if kind == "png":
    out = scenes[0].to_png(dpi)
else:
    out = core.scenes_to_apng(scenes, dpi, 1, 10)
print(len(out), own_bytes("VmHWM"))
"""


def run_child(script, *args):
    """The lines a child process running `script` with `args` prints."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(core.__file__))
    done = subprocess.run([sys.executable, "-c", script, *(str(a) for a in args)],
                          capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def child_peak(kind, width, height, dpi, frames):
    """(output bytes, peak resident bytes) of a child process rendering the scenes."""
    output, peak = (int(v) for v in run_child(CHILD, kind, width, height, dpi, frames)[0].split())
    return output, peak


@pytest.mark.parametrize("kind, width, height, dpi, frames", [
    # One raster of 4167 x 4167 px (69 MB).
    ("png", 1000, 1000, 300, 1),
    # Three frames of 2778 x 1667 px (18.5 MB each): an animation may hold all of them at once.
    ("apng", 1000, 600, 200, 3),
])
def test_peak_memory_is_the_rasters_and_the_output(kind, width, height, dpi, frames):
    _, allowance = child_peak(kind, 10, 10, 72, frames)
    output, peak = child_peak(kind, width, height, dpi, frames)
    raster = frames * round(width * dpi / 72) * round(height * dpi / 72) * 4
    bound = 1.3 * raster + output + allowance
    assert peak <= bound, (f"peak {peak / 1e6:.1f} MB for {frames} x {raster / frames / 1e6:.1f} MB of raster "
                           f"and {output / 1e6:.1f} MB of output; bound {bound / 1e6:.1f} MB "
                           f"(allowance {allowance / 1e6:.1f} MB)")


REFUSED_CHILD = PRELUDE + r"""
import resource

def scene(width, height):
    s = core.Scene(width, height)
    s.add_path([(0, 0), (width, height)], stroke_color=(0, 0, 0, 255), stroke_width=2)
    return s

export = {
    "png": lambda scenes: scenes[0].to_png(72),
    "gif": lambda scenes: core.scenes_to_gif(scenes, 1.0, 10),
    "apng": lambda scenes: core.scenes_to_apng(scenes, 72, 1, 10),
    "svg": lambda scenes: scenes[0].to_svg(72),
}[sys.argv[1]]
small = scene(50, 40)
# Once before the cap, so that the worker pool and its threads exist by then.
before = export([small])
side = int(sys.argv[2])
large = scene(side, side)
if sys.argv[1] == "svg":
    # Embedded at its own size: one pixel per point at 72 dpi.
    large.add_image(bytes(side * side * 4), side, side, 0, 0, side, side)
# A little above the address space in use: room for an export's small buffers, far from enough
# for the large one.
cap = own_bytes("VmSize") + (48 << 20)
resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
try:
    export([large])
    print("no error")
except MemoryError as error:
    print(error)
# A refused export leaves nothing broken: the small one still gives the same output.
print(export([small]) == before)
"""


@pytest.mark.parametrize("kind, side, refused, least, most", [
    # The file is reserved before the raster is drawn: its room is the longest stream's.
    ("png", 20000, "PNG file", 1.6e9, 1.61e9),
    ("apng", 20000, "APNG file", 1.6e9, 1.61e9),
    # A GIF frame's raster comes first.
    ("gif", 20000, "raster", 1.6e9, 1.6e9),
    # An SVG image's PNG file, reserved before it is encoded (an image this size is embedded
    # as it is, not resampled).
    ("svg", 3900, "PNG file", 3900 * 3900 * 4, 3900 * 3900 * 4 * 1.01),
])
def test_a_buffer_the_system_refuses_is_a_memory_error(kind, side, refused, least, most):
    message, unharmed = run_child(REFUSED_CHILD, kind, side)
    match = re.fullmatch(rf"cannot allocate (\d+) bytes for {refused}", message)
    assert match, message
    assert least <= int(match[1]) <= most, message
    assert unharmed == "True"
