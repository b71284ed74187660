"""Scene.to_png: the file it writes (checked by Pillow and pngcheck), its arguments and size
errors, transparency, what the builders' nodes look like on the raster, and exports from several
threads at once."""

import io
import math
import os
import struct
import subprocess
import sys
import threading

import numpy as np
import pytest
from PIL import Image

import _tarnwick_core as core
from png_reading import chunks, pngcheck

def decode(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    assert image.mode == "RGBA"
    return np.asarray(image)


@pytest.mark.parametrize("dpi,size,ppm", [
    (200.0, (278, 139), 7874),
    (72, (100, 50), 2835),
    (96, (133, 67), 3780),
    (0.0, (100, 50), 2835),      # not positive: 72 dpi
    (-20.0, (100, 50), 2835),
    (math.nan, (100, 50), 2835),
    (math.inf, (100, 50), 2835),
    (1e-320, (1, 1), 0),          # a positive subnormal dpi is used as it is
])
def test_file_layout_and_resolution(dpi, size, ppm):
    scene = core.Scene(100, 50)
    scene.add_path([(10, 10), (90, 40)], stroke_color=(0, 0, 0, 255), stroke_width=3)
    data = scene.to_png(dpi)
    parts = chunks(data)
    assert [kind for kind, _ in parts] == ["IHDR", "pHYs", "IDAT", "IEND"]
    assert parts[0][1] == struct.pack(">IIBBBBB", size[0], size[1], 8, 6, 0, 0, 0)
    assert parts[1][1] == struct.pack(">IIB", ppm, ppm, 1)
    assert parts[2][1][:2] == b"\x78\x9c"
    assert parts[3][1] == b""
    pngcheck(data)
    assert decode(data).shape == (size[1], size[0], 4)


def test_defaults_and_keywords():
    scene = core.Scene(30, 20)
    scene.add_path([(0, 0), (30, 20)], stroke_color=(200, 0, 0, 255))
    assert scene.to_png() == scene.to_png(200.0) == scene.to_png(dpi=200.0, transparent=False)
    assert scene.to_png(72, True) == scene.to_png(transparent=True, dpi=72)


@pytest.mark.parametrize("args,kwargs,exc,message", [
    (("x",), {}, TypeError, "argument 'dpi': must be real number, not str"),
    ((None,), {}, TypeError, "argument 'dpi': must be real number, not NoneType"),
    ((72, 1), {}, TypeError, "argument 'transparent': 'int' object is not an instance of 'bool'"),
    ((72, True, 3), {}, TypeError, "Scene.to_png() takes from 0 to 2 positional arguments but 3 were given"),
    ((), {"scale": 2}, TypeError, "Scene.to_png() got an unexpected keyword argument 'scale'"),
])
def test_argument_errors(args, kwargs, exc, message):
    with pytest.raises(exc) as info:
        core.Scene(10, 10).to_png(*args, **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("size,dpi,message", [
    ((100_001, 10_000), 72,
     "raster would be 100001 x 10000 px (4.0 GB, limit 4 GB); reduce the figure size or the dpi"),
    ((460.8, 345.6), 1e6,
     "raster would be 6400000 x 4800000 px (122880.0 GB, limit 4 GB); reduce the figure size or the dpi"),
    ((math.inf, 1), 72,
     "raster would be 4294967295 x 1 px (17.2 GB, limit 4 GB); reduce the figure size or the dpi"),
    ((2 ** 29, 1), 72, "cannot allocate a 536870912 x 1 px raster"),
])
def test_oversized_rasters_are_refused(size, dpi, message):
    with pytest.raises(ValueError) as info:
        core.Scene(*size).to_png(dpi)
    assert type(info.value) is ValueError
    assert str(info.value) == message


def test_backgrounds():
    scene = core.Scene(7, 5)
    assert (decode(scene.to_png(72)) == 255).all()
    assert (decode(scene.to_png(72, transparent=True)) == 0).all()


def test_transparent_pixels_are_straight_alpha():
    scene = core.Scene(20, 10)
    scene.add_path([(0, 0), (10, 0), (10, 10), (0, 10)], fill_color=(128, 0, 0, 128), close=True)
    scene.add_path([(10, 0), (20, 0), (20, 10), (10, 10)], fill_color=(10, 200, 30, 255), close=True)
    clear = decode(scene.to_png(72, transparent=True))
    assert tuple(clear[5, 3]) == (128, 0, 0, 128)
    assert tuple(clear[5, 15]) == (10, 200, 30, 255)
    opaque = decode(scene.to_png(72))
    assert (opaque[..., 3] == 255).all()
    # Half-transparent red over white.
    assert np.abs(opaque[5, 3].astype(int) - (191, 127, 127, 255)).max() <= 1


def test_images_are_drawn_pixel_for_pixel():
    pixels = bytes([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                    10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255])
    scene = core.Scene(6, 4)
    scene.add_image(pixels, 3, 2, 0, 0, 3, 2)
    scene.add_image(pixels, 3, 2, 3, 0, 3, 2, flip_x=True)
    scene.add_image(pixels, 3, 2, 0, 2, 6, 2)  # twice as wide: every pixel doubled
    image = decode(scene.to_png(72))
    grid = np.frombuffer(pixels, dtype=np.uint8).reshape(2, 3, 4)
    assert (image[0:2, 0:3] == grid).all()
    assert (image[0:2, 3:6] == grid[:, ::-1]).all()
    assert (image[2:4, 0:6] == np.repeat(grid, 2, axis=1)).all()


def test_colormapped_images_show_table_colours():
    lut = bytearray(1024)
    lut[0:4] = bytes([0, 0, 128, 255])
    lut[1020:1024] = bytes([255, 255, 0, 255])
    scene = core.Scene(4, 1)
    scene.add_colormapped_image([0.0, 1.0, math.nan, 0.0], 4, 1, 0.0, 1.0, bytes(lut), True, 0, 0, 4, 1)
    image = decode(scene.to_png(72, transparent=True))
    assert [tuple(p) for p in image[0]] == [(0, 0, 128, 255), (255, 255, 0, 255), (0, 0, 0, 0),
                                           (0, 0, 128, 255)]


@pytest.mark.parametrize("count", [10, 200])  # marker by marker, and stamped from sprites
def test_markers_land_on_their_data_points(count):
    xs = np.arange(count, dtype=float) % 20
    ys = np.arange(count, dtype=float) // 20
    colors = [(255, 0, 0, 255) if i % 2 else (0, 0, 255, 255) for i in range(count)]
    scene = core.Scene(200, 100)
    # x -> 5 + 10 x, y -> 5 + 10 y
    scene.add_markers_xform_colored(xs, ys, 10.0, 5.0, 10.0, 5.0, "s", 6.0, colors)
    image = decode(scene.to_png(72))
    for i in range(count):
        x, y = 5 + 10 * int(xs[i]), 5 + 10 * int(ys[i])
        assert tuple(image[y, x]) == colors[i]
        assert tuple(image[y, x + 4]) == (255, 255, 255, 255)


def test_line_plot_pixels():
    xs = np.linspace(0, 10, 1001)
    scene = core.Scene(100, 100)
    scene.add_line_xform(xs, np.full_like(xs, 5.0), 10.0, 0.0, -10.0, 100.0, (0, 0, 0, 255), stroke_width=2.0,
                         cap="butt")
    image = decode(scene.to_png(72))
    assert (image[49:51, :, :3] == 0).all()
    assert (image[:48, :, :3] == 255).all() and (image[52:, :, :3] == 255).all()


def busy_scene():
    """A scene that takes a noticeable time to export."""
    rng = np.random.default_rng(7)
    scene = core.Scene(640, 480)
    for k in range(8):
        xs = np.linspace(0, 1, 20000)
        ys = np.cumsum(rng.standard_normal(20000)) * 0.005 + k / 8
        scene.add_line_xform(xs, ys, 600.0, 20.0, -440.0, 460.0, (k * 30, 50, 200 - k * 20, 255), simplify=False)
    scene.add_markers_xform(rng.random(5000), rng.random(5000), 600.0, 20.0, -440.0, 460.0, "o", 5.0,
                            (255, 0, 0, 128), edge_color=(0, 0, 0, 255))
    return scene


def test_exports_from_several_threads_agree():
    scene = busy_scene()
    expected = scene.to_png(100)
    results = [None] * 4

    def export(i):
        results[i] = scene.to_png(100)

    threads = [threading.Thread(target=export, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == expected for r in results)
    pngcheck(expected)


def test_mutating_during_an_export_is_refused():
    scene = busy_scene()
    refused = []
    for _ in range(50):
        done = threading.Event()

        def export():
            try:
                scene.to_png(100)
            finally:
                done.set()

        thread = threading.Thread(target=export)
        thread.start()
        while not done.is_set():
            try:
                scene.add_path([])
            except RuntimeError as error:
                refused.append(str(error))
        thread.join()
        if refused:
            break
    assert refused and set(refused) == {"Already borrowed"}


def test_demo_writes_a_png(tmp_path):
    root = os.environ.get("TARNWICK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
    subprocess.run([sys.executable, os.path.join(root, "examples", "demo.py"), str(tmp_path)], check=True,
                   capture_output=True, env=dict(os.environ))
    data = (tmp_path / "demo.png").read_bytes()
    pngcheck(data)
    assert decode(data).shape == (960, 1280, 4)
    assert chunks(data)[1][1] == struct.pack(">IIB", 7874, 7874, 1)


def test_text_ink_lies_in_its_line_box():
    scene = core.Scene(200, 60)
    text, size, x, y = "Hamburt 0123", 24.0, 20.5, 40.0  # no descenders
    scene.add_text(x, y, text, size, (0, 0, 0, 255))
    ascent, descent, _ = scene.font_vmetrics(size)
    advance = scene.measure_text(text, size)
    ink = decode(scene.to_png(72))[..., 0] < 128
    rows, cols = np.nonzero(ink)
    assert ink.sum() > 200
    assert cols.min() >= math.floor(x) and cols.max() <= math.ceil(x + advance)
    assert rows.min() >= math.floor(y - ascent) and rows.max() <= math.ceil(y + descent)
    # The capitals reach most of the way up, and the baseline is where it was asked for.
    assert rows.min() <= y - 0.6 * size
    assert ink[int(y) - 2].any() and not ink[int(y) + 1:int(y) + 3, :150].any()
