"""Groups nested 300,000 deep: to_png in one band and in bands on the worker pool, to_svg, and
the release of the scene, on the calling thread and on a thread with a small native stack.
Groups with the identity transform, no clip and opacity 1 change nothing: the outputs equal
those of the same content without them (for SVG, up to the groups' own empty g tags)."""

import io
import math
import subprocess
import sys
import threading

import numpy as np
import pytest
from PIL import Image

import _tarnwick_core as core

DEPTH = 300_000
# A recursion through DEPTH levels needs tens of megabytes of native stack.
SMALL_STACK = 1 << 20
# A page 2000 x 32 points: at 36 dpi a raster of 1000 x 16 px (one band), at 144 dpi one of
# 4000 x 64 px, which the invisible zigzag below makes costly enough to draw in two bands.
WIDTH, HEIGHT = 2000.0, 32.0
ONE_BAND_DPI, BANDED_DPI = 36.0, 144.0


def draw_content(scene):
    """A node of every kind, and a group that transforms, clips and composites a layer."""
    scene.add_path([(0, 0), (WIDTH, HEIGHT)], stroke_color=(0, 0, 0, 255), stroke_width=1.5)
    scene.add_path([(10, 4), (60, 4), (60, 14), (35, 28), (10, 14)], fill_color=(200, 40, 40, 255),
                   close=True, stroke_color=(0, 0, 90, 255), dash=[3.0, 1.5])
    xs = [i * 0.5 for i in range(100)]
    ys = [math.sin(x) for x in xs]
    scene.add_markers_xform(xs, ys, 20.0, 80.0, -10.0, 16.0, "o", 4.0, (30, 120, 200, 200),
                            edge_color=(0, 0, 0, 255), edge_width=0.5)
    scene.add_text(1100, 24, "deep", 16, (10, 10, 10, 255))
    pixels = bytes(v for y in range(6) for x in range(8) for v in (x * 30, y * 40, 120, 255))
    scene.add_image(pixels, 8, 6, 1300, 2, 40, 28)
    scene.begin_group(1.5, 0, 0.2, 1.0, 1500, 0, clip=(0, 4, 60, 20), opacity=0.6)
    scene.add_path([(0, 0), (80, 0), (80, 32), (0, 32)], fill_color=(20, 160, 60, 255), close=True)
    scene.end_group()
    zigzag = [(WIDTH * (i % 2), HEIGHT * i / 10_000) for i in range(10_000)]
    scene.add_path(zigzag, fill_color=(0, 0, 0, 0))


def deep_scene(depth=DEPTH):
    scene = core.Scene(WIDTH, HEIGHT)
    for _ in range(depth):
        scene.begin_group(1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    draw_content(scene)
    for _ in range(depth):
        scene.end_group()
    return scene


@pytest.fixture(scope="module")
def flat():
    return deep_scene(0)


@pytest.fixture(scope="module")
def deep():
    return deep_scene()


def on_small_stack(work):
    """work() on a new thread with a native stack of SMALL_STACK bytes; returns its result."""
    outcome = {}

    def run():
        try:
            outcome["value"] = work()
        except BaseException as error:  # re-raised on the caller's thread
            outcome["error"] = error

    previous = threading.stack_size(SMALL_STACK)
    try:
        thread = threading.Thread(target=run)
        thread.start()
    finally:
        threading.stack_size(previous)
    thread.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def pixels(png):
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"))


def on_calling_thread(work):
    return work()


THREADS = [pytest.param(on_calling_thread, id="calling-thread"),
           pytest.param(on_small_stack, id="small-stack-thread")]


@pytest.mark.parametrize("dpi", [ONE_BAND_DPI, BANDED_DPI], ids=["one-band", "banded"])
@pytest.mark.parametrize("run", THREADS)
def test_to_png_of_deep_groups_equals_flat(flat, deep, dpi, run):
    expected = flat.to_png(dpi)
    image = pixels(expected)
    assert (image[..., :3] != 255).any(axis=-1).mean() > 0.02, "the content must draw"
    got = run(lambda: deep.to_png(dpi))
    assert np.array_equal(pixels(got), image)
    assert got == expected


@pytest.mark.parametrize("run", THREADS)
def test_to_svg_of_deep_groups_adds_only_their_tags(flat, deep, run):
    document = flat.to_svg(144.0)
    body = document.index("</defs>\n") + len("</defs>\n")
    end = document.rindex("</svg>\n")
    expected = (document[:body] + "<g>\n" * DEPTH + document[body:end] + "</g>\n" * DEPTH
                + document[end:])
    assert run(lambda: deep.to_svg(144.0)) == expected


RELEASE = """
import sys, threading
sys.path[:0] = {path!r}
import _tarnwick_core as core

def build(depth, ended):
    scene = core.Scene(10.0, 10.0)
    for _ in range(depth):
        scene.begin_group(1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    scene.add_path([(0.0, 0.0), (5.0, 5.0)], stroke_color=(0, 0, 0, 255))
    for _ in range(ended):
        scene.end_group()
    return scene

held = [build({depth}, {ended})]
if {small_stack}:
    threading.stack_size({stack})
    thread = threading.Thread(target=held.pop)
    thread.start()
    thread.join()
else:
    held.pop()
assert not held
print("released")
"""


# Closed: one tree DEPTH deep. Half open: half of the groups on the open-group stack, the
# innermost of them holding the other half as a closed tree.
@pytest.mark.parametrize("ended", [DEPTH, DEPTH // 2], ids=["closed", "half-open"])
@pytest.mark.parametrize("small_stack", [False, True], ids=["calling-thread", "small-stack-thread"])
def test_release_of_deep_groups(ended, small_stack):
    # In a process of its own: a release that overflowed the stack would end the test run.
    script = RELEASE.format(path=sys.path, depth=DEPTH, ended=ended, small_stack=small_stack,
                            stack=SMALL_STACK)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=300)
    assert (result.returncode, result.stdout.strip()) == (0, "released"), result.stderr
