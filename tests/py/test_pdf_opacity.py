"""Opacity in Scene.to_pdf: whatever is drawn after a translucent fill or stroke is drawn with its
own opacity, as to_png draws it. Every case is rendered by poppler (pdftoppm), by mupdf (mutool)
and, where it is installed, by ghostscript, and compared with to_png at the same resolution."""

import shutil

import numpy as np
import pytest

import _tarnwick_core as core
from test_pdf import checked, raster, rendered, rendered_by

pytestmark = pytest.mark.skipif(
    any(shutil.which(tool) is None for tool in ("qpdf", "pdftoppm", "mutool")),
    reason="qpdf, poppler-utils and mupdf-tools are needed")

DPI = 144
BLUE = (0, 0, 255, 255)
# Where every later item is drawn, in points (left, top, right, bottom): clear of the
# translucent paint before it.
AREA = (50, 5, 90, 45)


def rectangle(left, top, right, bottom):
    return [(left, top), (right, top), (right, bottom), (left, bottom)]


def translucent_fill(scene):
    scene.add_path(rectangle(5, 5, 35, 45), fill_color=(255, 0, 0, 128), close=True)


def translucent_stroke(scene):
    scene.add_path([(20, 5), (20, 45)], stroke_color=(255, 0, 0, 128), stroke_width=12)


def image(scene):
    scene.add_image(bytes(BLUE) * 4, 2, 2, *AREA[:2], 40, 40)


def colormapped_image(scene):
    lut = bytes(b for i in range(256) for b in (0, i, 255 - i, 255))
    scene.add_colormapped_image(np.linspace(0, 1, 8), 4, 2, 0, 1, lut, True, *AREA[:2], 40, 40)


def text(scene):
    # U+25A0, a black square: a glyph with an inside to look at.
    scene.add_text(50, 38, "\u25a0\u25a0", 32, BLUE)


def math(scene):
    # Glyphs and the rules of the fraction and the radical, which are paths.
    scene.add_math(52, 28, r"$\frac{\sqrt{x}}{y}$", 22, BLUE)


def markers(side, colored):
    """A side × side grid of touching squares over the area. to_pdf draws uncoloured markers
    from one form and coloured ones one by one; from 64 markers on to_png stamps sprites."""
    step = 40 / side
    xs = [AREA[0] + step * (i + 0.5) for i in range(side) for _ in range(side)]
    ys = [AREA[1] + step * (j + 0.5) for _ in range(side) for j in range(side)]

    def draw(scene):
        if colored:
            scene.add_markers_xform_colored(xs, ys, 1, 0, 1, 0, "s", step, [BLUE] * len(xs))
        else:
            scene.add_markers_xform(xs, ys, 1, 0, 1, 0, "s", step, BLUE)
    return draw


def opaque_fill(scene):
    scene.add_path(rectangle(*AREA), fill_color=BLUE, close=True)


def opaque_stroke(scene):
    scene.add_path([(50, 25), (90, 25)], stroke_color=BLUE, stroke_width=30)


def group_with_opacity(scene):
    # The image first: a transparency group starts at full opacity, whatever the page had set.
    scene.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    scene.add_image(bytes(BLUE) * 4, 2, 2, 50, 5, 20, 40)
    scene.add_path(rectangle(70, 5, 90, 45), fill_color=BLUE, close=True)
    scene.end_group()


def image_in_clipped_group(scene):
    # The clip's save and restore do not confine an opacity set before them.
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=AREA[:2] + (40, 40))
    scene.add_image(bytes(BLUE) * 4, 2, 2, 40, 0, 60, 50)
    scene.end_group()


BEFORE = {"translucent fill": translucent_fill, "translucent stroke": translucent_stroke}

# Each later item, and whether its inside is one solid colour (sampled pixel by pixel) rather
# than glyphs (compared by the colour they put into the area).
LATER = {
    "image": (image, True),
    "colour-mapped image": (colormapped_image, True),
    "text": (text, False),
    "math": (math, False),
    "markers": (markers(2, False), True),
    "markers with their own colours": (markers(2, True), True),
    "many markers": (markers(8, False), True),
    "many markers with their own colours": (markers(8, True), True),
    "opaque fill": (opaque_fill, True),
    "opaque stroke": (opaque_stroke, True),
    "group with opacity": (group_with_opacity, True),
    "image in a clipped group": (image_in_clipped_group, True),
}


def readers(data):
    """(name, picture) of every reader at hand."""
    yield "pdftoppm", rendered(data, DPI)
    for tool in ("mutool", "gs"):
        if shutil.which(tool):
            yield tool, rendered_by(tool, data, DPI)


def pixels(box):
    """The pixel slices of a box in points."""
    left, top, right, bottom = (round(v * DPI / 72) for v in box)
    return slice(top, bottom), slice(left, right)


def assert_area_alike(picture, reference, solid, what):
    rows, columns = pixels(AREA)
    area, expected = picture[rows, columns], reference[rows, columns]
    # The colour the item puts into its area: off by half where an earlier opacity still holds.
    mean = np.abs(area.mean(axis=(0, 1)) - expected.mean(axis=(0, 1))).max()
    assert mean < 4, (what, area.mean(axis=(0, 1)), expected.mean(axis=(0, 1)))
    if solid:
        # Inside solid paint every pixel matches; only anti-aliased edges may differ.
        difference = np.abs(area - expected).max(axis=2)
        assert (difference > 8).mean() < 0.05, (what, (difference > 8).mean())
        assert np.median(difference) <= 3, (what, np.median(difference))


@pytest.mark.parametrize("later", LATER)
@pytest.mark.parametrize("before", BEFORE)
def test_what_follows_translucent_paint_keeps_its_own_opacity(before, later):
    draw, solid = LATER[later]
    scene = core.Scene(100, 50)
    BEFORE[before](scene)
    draw(scene)
    reference = raster(scene, DPI)
    # The translucent paint, as to_png draws it.
    rows, columns = pixels((16, 20, 24, 30))
    assert np.abs(reference[rows, columns] - (255, 127, 127)).max() <= 2
    data = checked(scene.to_pdf(dpi=DPI))
    for reader, picture in readers(data):
        assert picture.shape == reference.shape, reader
        assert_area_alike(picture, reference, solid, reader)
        # And what came before is drawn as before.
        rows, columns = pixels((0, 0, 45, 50))
        assert np.abs(picture[rows, columns] - reference[rows, columns]).max(axis=2).mean() < 2, reader
