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
from export_checks import assert_mutation_is_refused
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
    assert_mutation_is_refused(scene, lambda: scene.to_png(100))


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


# Clips and bands: a 460.8 x 345.6 pt scene is 320 x 240 px at 50 dpi (one band) and 640 x 480 px
# at 100 dpi, which the invisible zigzag below makes expensive enough to be drawn in row bands.
PAGE_W, PAGE_H = 460.8, 345.6
BLACK = (0, 0, 0, 255)


def add_invisible_zigzag(scene):
    scene.add_path([(PAGE_W * (i % 2), PAGE_H * i / 6000) for i in range(6000)], fill_color=(0, 0, 0, 0),
                   close=True)


def stepped_polygon(scene):
    scene.add_path([(40, 40), (120, 40), (120, 120.3), (250, 120.3), (250, 200), (40, 200)],
                   fill_color=BLACK, close=True)


def glyph_run(scene):
    # Capitals made only of horizontal and vertical strokes, and some that are not.
    scene.add_text(20, 80, "EHFLT IEEE Hamburgefonts", 30, BLACK)
    scene.add_text(30.3, 180.6, "FILE HELL TEE 0123", 19.5, (30, 60, 200, 200))


def even_odd_ring(scene):
    def circle(cx, cy, r):
        angles = [k * math.pi / 60 for k in range(120)]
        return [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in angles]
    scene.add_path(circle(230, 170, 120) + circle(230, 170, 60), fill_color=(200, 40, 40, 255), close=True,
                   fill_rule="evenodd")


def rotated_group(scene):
    angle = 0.3
    scene.begin_group(math.cos(angle), math.sin(angle), -math.sin(angle), math.cos(angle), 150.5, 20.25)
    stepped_polygon(scene)
    scene.add_text(10, 240, "HELT", 40, (0, 120, 0, 255))
    scene.end_group()


def strokes(scene):
    scene.add_path([(20, 300), (200, 30), (260, 310), (440, 40)], stroke_color=(31, 119, 180, 255),
                   stroke_width=7.0, join="miter")
    scene.add_path([(30, 60), (430, 60), (430, 290), (30, 290)], stroke_color=(214, 39, 40, 200),
                   stroke_width=2.5, dash=[12.0, 4.0, 2.0, 4.0], close=True)
    xs = np.linspace(0, 10, 400)
    scene.add_line_xform(xs, np.sin(xs), 44.0, 10.0, -80.0, 170.0, (0, 0, 0, 255), stroke_width=1.3)


def markers(scene):
    rng = np.random.default_rng(3)
    for count, marker in [(10, "s"), (200, "o"), (300, "^")]:
        xs, ys = rng.random(count), rng.random(count)
        scene.add_markers_xform(xs, ys, 440.0, 10.0, 320.0, 10.0, marker, 9.0, (255, 127, 14, 180),
                                edge_color=BLACK, edge_width=0.7)
    colours = [(i % 256, 255 - i % 256, 90, 255) for i in range(150)]
    scene.add_markers_xform_colored(rng.random(150), rng.random(150), 440.0, 10.0, 320.0, 10.0, "D", 8.0,
                                    colours, edge_color=BLACK)


def images(scene):
    grid = np.zeros((23, 37, 4), dtype=np.uint8)
    grid[..., 0] = np.arange(37)[None, :] * 7
    grid[..., 1] = np.arange(23)[:, None] * 11
    grid[..., 3] = 200
    scene.add_image(grid.tobytes(), 37, 23, 20.3, 30.7, 250.5, 150.2)
    scene.begin_group(0.8, 0.6, -0.6, 0.8, 300, 100)
    scene.add_image(grid.tobytes(), 37, 23, 0, 0, 120, 80)
    scene.end_group()


def translucent_group(scene):
    scene.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    scene.add_path([(50, 50), (300, 50), (300, 250), (50, 250)], fill_color=(0, 0, 255, 255), close=True)
    scene.add_path([(150, 100), (400, 100), (400, 300), (150, 300)], fill_color=(0, 160, 0, 255), close=True)
    scene.end_group()


CONTENTS = [stepped_polygon, glyph_run, even_odd_ring, rotated_group, strokes, markers, images,
            translucent_group]
FULL_CLIPS = {
    "raster": [dict(clip=(0, 0, PAGE_W, PAGE_H))],
    "larger": [dict(clip=(-50, -30, PAGE_W + 100, PAGE_H + 80))],
    "circle": [dict(clip_circle=(PAGE_W / 2, PAGE_H / 2, PAGE_W))],
    "nested": [dict(clip=(0, 0, PAGE_W, PAGE_H)), dict(clip_circle=(PAGE_W / 2, PAGE_H / 2, PAGE_W))],
}


def render_page(content, clips, dpi):
    scene = core.Scene(PAGE_W, PAGE_H)
    for clip in clips:
        scene.begin_group(1, 0, 0, 1, 0, 0, **clip)
    content(scene)
    for _ in clips:
        scene.end_group()
    if dpi >= 100:
        add_invisible_zigzag(scene)
    return decode(scene.to_png(dpi))


@pytest.mark.parametrize("dpi", [50, 100])  # one band, and bands
@pytest.mark.parametrize("clip", FULL_CLIPS)
@pytest.mark.parametrize("content", CONTENTS, ids=lambda f: f.__name__)
def test_a_clip_covering_the_raster_changes_no_pixel(content, clip, dpi):
    unclipped = render_page(content, [], dpi)
    assert (unclipped[..., :3] < 250).any(axis=2).mean() > 0.005, "the content drew something"
    clipped = render_page(content, FULL_CLIPS[clip], dpi)
    differing = np.argwhere((clipped != unclipped).any(axis=2))
    assert len(differing) == 0, f"{len(differing)} pixels differ, first at (row, column) {differing[0]}"


def test_clipped_concave_fill_keeps_rows_with_horizontal_edges():
    scene = core.Scene(40, 40)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 40, 40))
    scene.add_path([(10, 10), (20, 10), (20, 20), (30, 20), (30, 30), (10, 30)], fill_color=BLACK, close=True)
    scene.end_group()
    image = decode(scene.to_png(200))
    # Row 55 holds the step at y = 20 pt (55.6 px): the stem above it and the foot below it cover
    # columns 28 to 55 together.
    assert (image[55, 28:55, :3] == 0).all()


def test_a_sliver_draws_the_same_in_bands():
    triangle = [(188.98919276309715, 139.2677483524239), (193.763517962111, 119.3427376044631),
                (191.9725222560093, 126.69089792604947)]
    scene = core.Scene(PAGE_W, PAGE_H)
    scene.add_path(triangle, fill_color=BLACK, close=True)
    alone = decode(scene.to_png(100))
    add_invisible_zigzag(scene)  # now drawn in bands; its tip lies in the first row of band 6
    banded = decode(scene.to_png(100))
    assert (banded == alone).all()


# Text in banded renders: each band draws only the runs, glyphs and math pieces that can reach it.
# Every content below costs too little to be banded alone at 100 dpi, so it is drawn once as one
# band and once in bands (with the invisible zigzag); the strips are 32 rows both times.
def long_line(scene):
    scene.add_text(5.5, 60.3, "Hamburgefonts 0123 gjpqy " * 80, 24, BLACK)


def turned_lines(scene):
    for a, b, c, d, e, f in [(0.34, 0.94, -0.94, 0.34, 200, -20),  # 70 degrees, down the page
                             (1, 0, 0, -1, 0, 330),                 # upside down
                             (-1, 0, 0, 1, PAGE_W, 0),              # mirrored
                             (1, 0.2, -0.8, 1, 40, 10)]:            # skewed
        scene.begin_group(a, b, c, d, e, f)
        scene.add_text(10, 120.5, "Turned Wjfg " * 40, 21, (0, 90, 30, 255))
        scene.end_group()


def math_labels(scene):
    scene.add_math(10.5, 80.2, r"$\int_0^1 \frac{\sqrt{x^2+1}}{1+e^x}\,dx = \sum_{k=1}^{n} "
                   r"\frac{1}{\sqrt[3]{k}} + \overline{ab}$", 26, BLACK)
    scene.add_math(20.25, 230.6, r"$\left( \frac{\frac{1}{2}}{\frac{3}{4}} \right) \iiint "
                   r"\left\{ \sqrt{\frac{\frac{a}{b}}{c}} \right\}$", 30, (150, 20, 20, 255))


def text_in_clips_and_layers(scene):
    scene.begin_group(0.95, 0.1, -0.1, 0.95, 10, 5, clip_circle=(230, 170, 150), opacity=0.6)
    scene.add_text(0, 100, "Clipped and translucent " * 30, 28, BLACK)
    scene.add_math(120, 215, r"$\frac{p}{q} \oint \sqrt{\frac{1}{2}}$", 40, (0, 0, 200, 255))
    scene.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    scene.add_text(5, 260, "Inner layer " * 30, 30, (200, 0, 0, 255))
    scene.end_group()
    scene.end_group()


@pytest.mark.parametrize("content", [long_line, turned_lines, math_labels, text_in_clips_and_layers],
                         ids=lambda f: f.__name__)
def test_text_draws_the_same_in_bands(content):
    scene = core.Scene(PAGE_W, PAGE_H)
    content(scene)
    alone = decode(scene.to_png(100))
    assert (alone[..., :3] < 200).any(axis=2).sum() > 2000, "the content drew something"
    add_invisible_zigzag(scene)
    banded = decode(scene.to_png(100))
    differing = np.argwhere((banded != alone).any(axis=2))
    assert len(differing) == 0, f"{len(differing)} pixels differ, first at (row, column) {differing[0]}"


def test_a_long_run_in_a_tall_scene_draws_as_in_a_short_one():
    # 20,000 characters in a scene 6 x 70,000 pt at 144 dpi: drawn in 4,375 bands of 32 rows, of
    # which only the first few meet the line; and the same run turned down the page (90,000 pt
    # long) at its right edge, which every band meets. The short scene is drawn as one band in
    # strips of 32 rows.
    text = ("The quick brown fox jumps over the lazy dog. " * 450)[:20_000]

    def content(scene):
        scene.add_text(0, 100, text, 10, BLACK)
        scene.begin_group(0, 1, -1, 0, 5, 0)
        scene.add_text(0, 0, text, 10, (200, 0, 0, 255))
        scene.end_group()

    tall, short = core.Scene(6, 70_000), core.Scene(6, 160)
    content(tall)
    content(short)
    tall_pixels, short_pixels = decode(tall.to_png(144)), decode(short.to_png(144))
    assert tall_pixels.shape == (140_000, 12, 4) and short_pixels.shape == (320, 12, 4)
    assert (short_pixels[170:200, :8, :3] < 100).all(axis=2).any(), "the line's first glyph is drawn"
    assert (tall_pixels[:320] == short_pixels).all()
    # The turned run is drawn all the way down, the line nowhere else.
    red = (tall_pixels[..., 0] > 150) & (tall_pixels[..., 1] < 128)
    for start in range(0, 140_000, 14_000):
        assert red[start:start + 2_000].any(axis=1).mean() > 0.2, f"rows from {start}"
    assert (tall_pixels[400:, :, 0] > 150).all()
