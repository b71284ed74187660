"""Values a scene holds but no back end can draw as given (not finite, past the 32-bit float
range, a negative stroke width or group opacity, a dash pattern drawn solid): every export draws
what to_png draws. The SVG document leaves out what to_png leaves out, rather than writing numbers
a reader would replace with defaults of its own; rsvg-convert and pdftoppm then draw the picture
to_png draws."""

import io
import os
import re
import subprocess
import tempfile

import numpy as np
import pytest
from PIL import Image

import _tarnwick_core as core
from svg_reading import NS, document_body_lines, parse, render

NAN, INF = float("nan"), float("inf")
RED = (220, 0, 0, 255)
GREEN = (0, 150, 0, 255)
BLUE = (0, 0, 200, 255)
SQUARE = [(20, 10), (60, 10), (60, 50), (20, 50)]
# Every scene holds this square first, so that no picture compared is blank.
REFERENCE = '<path d="M70.000 10.000 L90.000 10.000 L90.000 50.000 L70.000 50.000 Z" fill="#0000c8" stroke="none"/>'


def scene_with(add):
    scene = core.Scene(100, 60)
    scene.add_path([(70, 10), (90, 10), (90, 50), (70, 50)], fill_color=BLUE, close=True)
    add(scene)
    return scene


def group(*matrix, **keywords):
    def add(scene):
        scene.begin_group(*matrix, **keywords)
        scene.add_path(SQUARE, fill_color=RED, close=True)
        scene.end_group()
    return add


def square(**keywords):
    return lambda scene: scene.add_path(SQUARE, close=True, **keywords)


def markers(xs=(20, 40, 60), diameter=10, edge_width=2.0, colors=None):
    ys = [20, 30, 40]

    def add(scene):
        if colors:
            scene.add_markers_xform_colored(list(xs), ys, 1, 0, 1, 0, "o", diameter, colors,
                                            edge_color=GREEN, edge_width=edge_width)
        else:
            scene.add_markers_xform(list(xs), ys, 1, 0, 1, 0, "o", diameter, RED,
                                    edge_color=GREEN, edge_width=edge_width)
    return add


# ---- what the document holds ----------------------------------------------------------------

def only_the_reference(document):
    assert document_body_lines(document) == [REFERENCE]
    assert "<defs>" not in document


def no_stroke(fill):
    def check(document):
        [_, element] = document_body_lines(document)
        assert f' fill="{fill}"' in element and element.endswith(' stroke="none"/>'), element
    return check


def unclipped_group(document):
    assert document_body_lines(document)[1:] == [
        "<g>",
        '<path d="M20.000 10.000 L60.000 10.000 L60.000 50.000 L20.000 50.000 Z" fill="#dc0000" '
        'stroke="none"/>',
        "</g>"]
    assert "clipPath" not in document and "clip-path" not in document


def markers_without_stroke(document):
    root = parse(document)
    [marker_group] = root.iter(NS + "g")
    assert marker_group.get("stroke") == "none" and marker_group.get("stroke-width") is None
    assert len(list(marker_group)) == 3


CASES = [
    # (name, what the scene gets besides the reference, check of the SVG document)
    ("group transform NaN", group(1, 0, 0, 1, NAN, 0), only_the_reference),
    ("group transform infinite", group(INF, 0, 0, 1, 0, 0), only_the_reference),
    ("group transform past the float range", group(1e39, 0, 0, 1, 0, 0), only_the_reference),
    ("stroke width negative", square(stroke_color=RED, stroke_width=-3), no_stroke("none")),
    ("stroke width NaN", square(stroke_color=RED, stroke_width=NAN), no_stroke("none")),
    ("stroke width infinite, filled", square(stroke_color=RED, stroke_width=INF, fill_color=GREEN),
     no_stroke("#009600")),
    ("clip rectangle NaN", group(1, 0, 0, 1, 0, 0, clip=(NAN, 0, 30, 30)), unclipped_group),
    ("clip circle NaN", group(1, 0, 0, 1, 0, 0, clip_circle=(30, 30, NAN)), unclipped_group),
    ("marker edge width negative", markers(edge_width=-2), markers_without_stroke),
    ("marker edge width NaN", markers(edge_width=NAN), markers_without_stroke),
]


@pytest.mark.parametrize("add,check", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_the_svg_document_leaves_out_what_cannot_be_drawn(add, check):
    document = scene_with(add).to_svg()
    parse(document)
    # No number a reader would replace with a default of its own (the embedded fonts aside).
    markup = re.sub(r"<style>.*?</style>", "", document, flags=re.S)
    for word in ("NaN", "inf"):
        assert word not in markup
    check(document)


# ---- what readers draw ----------------------------------------------------------------------

# Pixels per point of the pictures compared: at 2 the anti-aliased edges, which every reader draws
# a little differently, weigh half as much as at 1 against the areas an element covers.
ZOOM = 2


def to_png_picture(scene):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(72 * ZOOM))).convert("RGB")).astype(int)


def rsvg_picture(scene):
    rgba = np.asarray(render(scene.to_svg(), ZOOM)).astype(float)
    alpha = rgba[..., 3:4] / 255
    return (rgba[..., :3] * alpha + 255 * (1 - alpha)).round().astype(int)


def pdftoppm_picture(scene):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "scene.pdf")
        with open(path, "wb") as f:
            f.write(scene.to_pdf())
        done = subprocess.run(["pdftoppm", "-r", str(72 * ZOOM), "-png", "-singlefile", path,
                               os.path.join(folder, "page")], capture_output=True)
        assert done.returncode == 0 and not done.stderr, done.stderr
        return np.asarray(Image.open(os.path.join(folder, "page.png")).convert("RGB")).astype(int)


def assert_same_picture(picture, reference):
    """Equal up to anti-aliasing, which differs from reader to reader along curved edges: a
    small mean difference and hardly any pixel far off. (Each mismatch these scenes had, an
    element or a stroke drawn or not, moved the mean by more than 3.)"""
    assert picture.shape == reference.shape
    difference = np.abs(picture - reference).max(axis=2)
    assert difference.mean() < 1.0, difference.mean()
    assert (difference > 64).mean() < 0.005, (difference > 64).mean()


@pytest.mark.parametrize("reader", [rsvg_picture, pdftoppm_picture], ids=["rsvg", "pdftoppm"])
@pytest.mark.parametrize("add", [c[1] for c in CASES], ids=[c[0] for c in CASES])
def test_readers_draw_what_to_png_draws(add, reader):
    scene = scene_with(add)
    reference = to_png_picture(scene)
    # The reference square is drawn, so a blank reader picture cannot pass.
    assert tuple(reference[30 * ZOOM, 80 * ZOOM]) == BLUE[:3]
    assert_same_picture(reader(scene), reference)
