"""Scene.to_svg inside groups that scale strongly: the written matrices and local numbers, composed
as a reader composes them, put everything where the scene has it, while ordinary figures keep the
three-decimal form byte for byte."""

import io
import math
import re

import numpy as np
import pytest
from PIL import Image

import _tarnwick_core as core
import _tarnwick_probe as probe
from svg_reading import (IDENTITY, NS, apply, body_lines, clip_paths, compose, parse, path_points,
                         placed_elements, render)

BLACK = (0, 0, 0, 255)
TOLERANCE = 0.05  # points in the document

# The content in document points, before the groups' scale is undone: a stroked rectangle, two
# markers on its corners, an image and a text inside it, and a clip around it.
X0, Y0, X1, Y1 = 13.37, 7.77, 413.37, 257.77
STROKE = 2.345
IMAGE = (X0 + 20.5, Y0 + 30.25, 40.1234, 20.7654)
TEXT_AT = (X0 + 100.5, Y0 + 100.25)
CLIP = (X0 - 5.5, Y0 - 5.5, 421.1, 271.1)


def rotated(scale, degrees):
    t = math.radians(degrees)
    return (scale * math.cos(t), scale * math.sin(t), -scale * math.sin(t), scale * math.cos(t))


def translated(linear, e=0.0, f=0.0):
    return (*linear, e, f)


SHIFT = (50.0625, 20.03125)
CASES = {
    # name: the group matrices, outermost first
    **{f"scale {s}": [translated((s, 0, 0, s), *SHIFT)]
       for s in (1, 2, 100, 0.5, 0.1, 0.0123, 4e-4, 1e-6, 1e4, 4e8)},
    # Scales that no short decimal holds.
    **{f"scale {s}": [translated((s, 0, 0, s), *SHIFT)]
       for s in (0.0123456789, 4.1234567e-4, 3.7654321e7)},
    "4e-4 turned 30 degrees": [translated(rotated(4e-4, 30), *SHIFT)],
    # Three decimals of its entries would move the far side of this content by 0.04 pt, and
    # three of its coordinates by up to 0.07 pt.
    "100 turned 30 degrees": [translated(rotated(100, 30), *SHIFT)],
    "4e8 turned -70 degrees": [translated(rotated(4e8, -70), 250.5, 150.25)],
    "1e-3 around 4e5": [translated((1e-3, 0, 0, 1e-3), *SHIFT), (4e5, 0, 0, 4e5, 1.2345e3, 0)],
    "4e8 around 1e-8": [translated((4e8, 0, 0, 4e8), *SHIFT), (1e-8, 0, 0, 1e-8, 0, 1e-9)],
    # A data group: x in [0, 2e6] and y in [0, 0.1] onto the page, y up.
    "data axes 2e-4 by -3e3": [translated((2e-4, 0, 0, -3e3), 50.0625, 300.125)],
}


def linear_part(matrices):
    total = IDENTITY
    for m in matrices:
        total = compose(total, m)
    return total


def largest_stretch(m):
    a, b, c, d, _, _ = m
    return float(np.linalg.norm(np.array([[a, c], [b, d]]), 2))


def undoing(total):
    """The function from document points to the local space that `total` maps to them."""
    inverse = np.linalg.inv(np.array([[total[0], total[2], total[4]],
                                      [total[1], total[3], total[5]], [0, 0, 1]]))

    def local(x, y):
        p = inverse @ np.array([x, y, 1.0])
        return float(p[0]), float(p[1])

    return local


def scaled_scene(matrices):
    """The content drawn through `matrices`, each local number undoing their scale, so that it
    lands on the same document points whatever the groups are."""
    total = linear_part(matrices)
    local = undoing(total)
    unit = 1 / largest_stretch(total)
    # Clip rectangles and images are axis-aligned in their local space: only where the groups
    # keep the axes do they have a box in the document to compare with.
    keeps_axes = total[1] == 0 and total[2] == 0
    scene = core.Scene(500, 320)
    for i, m in enumerate(matrices):
        innermost = i == len(matrices) - 1
        clip = None
        if innermost and keeps_axes:
            clip = (*local(CLIP[0], CLIP[1]), CLIP[2] / total[0], CLIP[3] / total[3])
        scene.begin_group(*m, clip=clip)
    corners = [local(X0, Y0), local(X1, Y0), local(X1, Y1), local(X0, Y1)]
    scene.add_path(corners, stroke_color=BLACK, stroke_width=STROKE * unit,
                   fill_color=(0, 0, 255, 255), close=True)
    xs, ys = zip(corners[0], corners[2])
    scene.add_markers_xform(list(xs), list(ys), 1, 0, 1, 0, "s", 6 * unit, (0, 160, 0, 255))
    if keeps_axes:
        scene.add_image(bytes(range(16)), 2, 2, *local(IMAGE[0], IMAGE[1]),
                        IMAGE[2] / total[0], IMAGE[3] / total[3])
    scene.add_text(*local(*TEXT_AT), "Hi", 12 * unit)
    for _ in matrices:
        scene.end_group()
    return scene, total


def close_enough(written, expected):
    return all(abs(w - e) <= TOLERANCE for w, e in zip(written, expected))


@pytest.mark.parametrize("name", CASES)
def test_content_of_scaled_groups_lands_where_the_scene_has_it(name):
    matrices = CASES[name]
    scene, total = scaled_scene(matrices)
    document = scene.to_svg()
    placed = placed_elements(document)

    [(path, path_transform)] = [(el, m) for el, m in placed if el.tag == NS + "path"]
    written = [apply(path_transform, *p) for p in path_points(path.get("d"))]
    expected = [(X0, Y0), (X1, Y0), (X1, Y1), (X0, Y1)]
    assert len(written) == 4
    for w, e in zip(written, expected):
        assert close_enough(w, e), (w, e)
    width = float(path.get("stroke-width")) * largest_stretch(path_transform)
    assert abs(width - STROKE) <= TOLERANCE, width

    uses = [(el, m) for el, m in placed if el.tag == NS + "use"]
    assert [close_enough(apply(m, float(el.get("x")), float(el.get("y"))), e)
            for (el, m), e in zip(uses, [(X0, Y0), (X1, Y1)])] == [True, True]

    [(text, text_transform)] = [(el, m) for el, m in placed if el.tag == NS + "text"]
    first = (float(text.get("x").split()[0]), float(text.get("y").split()[0]))
    assert close_enough(apply(text_transform, *first), TEXT_AT)

    keeps_axes = total[1] == 0 and total[2] == 0
    images = [(el, m) for el, m in placed if el.tag == NS + "image"]
    assert len(images) == int(keeps_axes)
    for image, m in images:
        x, y, w, h = (float(image.get(k)) for k in ("x", "y", "width", "height"))
        # The written origin lands on a corner of the image's box (which one depends on the
        # group's flips), and the written size spans the box.
        left, top, width, height = IMAGE
        corners = [(left, top), (left + width, top), (left, top + height),
                   (left + width, top + height)]
        origin = apply(m, x, y)
        assert any(close_enough(origin, corner) for corner in corners), origin
        span = np.abs(np.subtract(apply(m, x + w, y + h), origin))
        assert close_enough(span, (width, height)), span

    clipped = [(el, m) for el, m in placed if el.get("clip-path")]
    assert len(clipped) == int(keeps_axes)
    for group, m in clipped:
        clip = path_points(clip_paths(document)[group.get("clip-path")[5:-1]])
        assert close_enough(apply(m, *clip[0]), CLIP[:2])
        assert close_enough(apply(m, *clip[2]), (CLIP[0] + CLIP[2], CLIP[1] + CLIP[3]))


# The raster draws the scene as the scene has it; the document must show it there too.
@pytest.mark.parametrize("name", ["scale 0.0004", "scale 400000000.0", "scale 0.0123456789",
                                  "data axes 2e-4 by -3e3"])
def test_scaled_rectangle_fills_the_same_pixels_as_the_png(name):
    scene, _ = scaled_scene(CASES[name])
    png = Image.open(io.BytesIO(scene.to_png(72, transparent=True))).convert("RGBA")
    svg = render(scene.to_svg())
    assert svg.size == png.size
    # Well inside the rectangle and clear of the markers, the image and the text.
    for x, y in [(X0 + 10, Y0 + 200), (X1 - 10, Y1 - 10), (X1 - 10, Y0 + 10), (200, 240)]:
        assert png.getpixel((int(x), int(y))) == (0, 0, 255, 255)
        assert svg.getpixel((int(x), int(y))) == (0, 0, 255, 255), (x, y)
    # Just outside its stroke, beyond each edge.
    for x, y in [(X1 + 4, 100), (200, Y1 + 4), (X0 - 4, 100), (200, Y0 - 4)]:
        assert svg.getpixel((int(x), int(y))) == png.getpixel((int(x), int(y))), (x, y)
        assert png.getpixel((int(x), int(y))) != (0, 0, 255, 255)


# ---- ordinary figures keep their bytes ------------------------------------------------------

ORDINARY = [
    (1, 0, 0, 1, 10.25, 20.0625),
    (2, 0, 0, 2, -3.5, 0),
    (0.5, 0, 0, 0.5, 0, 7.0005),
    (0.1, 0, 0, 0.1, 1, 1),
    (100, 0, 0, 100, 0, 0),
    (*rotated(1, 30), 100.5, 75.25),
    (*rotated(0.1, -45), 5, 5),
    (0.25, 0.0001, -0.0001, 0.25, 0, 0),
]


def ordinary_scene(matrix):
    scene = core.Scene(200, 150)
    scene.add_path([(0.1234, 0.5), (199.9996, 0.5)], stroke_color=BLACK, stroke_width=0.75)
    scene.begin_group(*matrix, clip=(0, 0, 80.0625, 60), opacity=0.8)
    scene.add_path([(1.0005, 2.3333), (40.5, 2.3333), (40.5, 30.125)],
                   stroke_color=(200, 10, 10, 128), fill_color=(0, 0, 255, 100),
                   stroke_width=1.3337, close=True)
    scene.add_line_xform([0, 0.5, 1], [0, 1, 0.25], 60, 0, -40, 50, BLACK, stroke_width=1.5,
                         dash=(3.3, 1.7))
    scene.begin_group(1, 0, 0, 1, 0.4444, 0, clip_circle=(0, 0, 40.4))
    scene.add_text(5.5, 12.25, "Tarnwick office", 11.5)
    scene.add_markers_xform([0, 0.3, 0.7], [0, 0.2, 0.9], 3, 30, 4, 20, "s", 6.5,
                            (0, 160, 0, 255))
    scene.add_markers_xform_colored([0.1, 0.9], [0.4, 0.6], 20, 0, 20, 0, "o", 5,
                                    [(255, 0, 0, 255), (0, 0, 255, 90)])
    scene.add_image(bytes(range(16)), 2, 2, 1.5, 2.5, 10.25, 7.125)
    scene.end_group()
    scene.end_group()
    return scene


NUMBER = re.compile(r"-?\d+(?:\.(\d+))?")
NUMERIC_ATTRIBUTES = {"d", "x", "y", "width", "height", "transform", "stroke-width",
                      "stroke-dasharray", "textLength", "opacity", "fill-opacity",
                      "stroke-opacity"}


@pytest.mark.parametrize("matrix", ORDINARY)
def test_ordinary_groups_keep_three_decimals_everywhere(matrix):
    document = ordinary_scene(matrix).to_svg(144)
    elements = [el for el in parse(document).iter() if el.tag != NS + "svg"]
    checked = 0
    for element in elements:
        for name, value in element.attrib.items():
            if name not in NUMERIC_ATTRIBUTES:
                continue
            for match in NUMBER.finditer(value):
                assert match.group(1) is not None and len(match.group(1)) == 3, (name, value)
                checked += 1
    assert checked > 100


def text_nodes(tree):
    found = []
    for node in tree:
        if node[0] == "group":
            found += text_nodes(node[1])
        elif node[0] == "text":
            found.append(node)
    return found


def test_an_ordinary_figure_is_written_as_before():
    matrix = (*rotated(1, 30), 100.5, 75.25)
    scene = ordinary_scene(matrix)
    lines = [re.sub(r"base64,[A-Za-z0-9+/=]+", "base64,", line) for line in body_lines(scene, 144)]
    text_lines = [i for i, line in enumerate(lines) if line.startswith("<text")]
    assert len(text_lines) == 1
    text_line = lines.pop(text_lines[0])
    assert lines == [
        '<path d="M0.123 0.500 L200.000 0.500" fill="none" stroke="#000000" stroke-width="0.750" '
        'stroke-linejoin="round"/>',
        '<g transform="matrix(0.866,0.500,-0.500,0.866,100.500,75.250)" opacity="0.800" '
        'clip-path="url(#clip0)">',
        '<path d="M1.000 2.333 L40.500 2.333 L40.500 30.125 Z" fill="#0000ff" fill-opacity="0.392" '
        'stroke="#c80a0a" stroke-width="1.334" stroke-opacity="0.502" stroke-linejoin="round"/>',
        '<path d="M0.000 50.000 L30.000 10.000 L60.000 40.000" fill="none" stroke="#000000" '
        'stroke-width="1.500" stroke-linecap="round" stroke-linejoin="round" '
        'stroke-dasharray="3.300,1.700"/>',
        '<g transform="matrix(1.000,0.000,0.000,1.000,0.444,0.000)" clip-path="url(#clip1)">',
        '<g fill="#00a000" stroke="none">',
        '<use xlink:href="#m0" x="30.000" y="20.000"/>',
        '<use xlink:href="#m0" x="30.900" y="20.800"/>',
        '<use xlink:href="#m0" x="32.100" y="23.600"/>',
        "</g>",
        '<g fill="#ff0000" stroke="none">',
        '<use xlink:href="#m1" x="2.000" y="8.000" fill="#ff0000"/>',
        '<use xlink:href="#m1" x="18.000" y="12.000" fill="#0000ff" fill-opacity="0.353"/>',
        "</g>",
        '<image x="1.500" y="2.500" width="10.250" height="7.125" preserveAspectRatio="none" '
        'xlink:href="data:image/png;base64,"/>',
        "</g>",
        "</g>",
    ]
    # The text's numbers come from the glyphs shaped with the host's fonts: the three-decimal
    # form of the node's position plus each glyph's.
    [(_, node_x, node_y, _, [(_, _, _, _, _, glyphs)])] = text_nodes(probe.scene_tree(scene))
    [element] = parse(scene.to_svg(144)).iter(NS + "text")
    if element.get("textLength") is None:
        assert element.get("x") == " ".join(f"{node_x + g[0]:.3f}" for g in glyphs)
        assert element.get("y") == " ".join(f"{node_y + g[1]:.3f}" for g in glyphs)
    else:
        assert element.get("x") == f"{node_x + glyphs[0][0]:.3f}"
        assert element.get("y") == f"{node_y:.3f}"
    assert text_line.startswith("<text")
    defs = scene.to_svg(144).split("</style>")[1].split("</defs>")[0]
    assert defs == (
        '<clipPath id="clip0" clipPathUnits="userSpaceOnUse"><path d="M0.000 0.000 L80.062 0.000 '
        'L80.062 60.000 L0.000 60.000 Z"/></clipPath>\n'
        '<clipPath id="clip1" clipPathUnits="userSpaceOnUse"><path d="M40.400 0.000 C40.400 22.297 '
        '22.297 40.400 0.000 40.400 C-22.297 40.400 -40.400 22.297 -40.400 0.000 C-40.400 -22.297 '
        '-22.297 -40.400 -0.000 -40.400 C22.297 -40.400 40.400 -22.297 40.400 0.000 Z"/></clipPath>\n'
        '<path id="m0" d="M-3.250 -3.250 L3.250 -3.250 L3.250 3.250 L-3.250 3.250 Z"/>\n'
        '<path id="m1" d="M2.500 0.000 C2.500 1.380 1.380 2.500 0.000 2.500 C-1.380 2.500 -2.500 1.380 '
        '-2.500 0.000 C-2.500 -1.380 -1.380 -2.500 -0.000 -2.500 C1.380 -2.500 2.500 -1.380 2.500 '
        '0.000 Z"/>\n')


# ---- scales that no short decimal holds: any point lands within the budget ------------------

PAGE = 600.0
# Page positions out to the edges of a 600-pt page: in a group that scales by s they are local
# coordinates of up to 600 / s, which multiply the rounding of the group's matrix.
EDGE_TARGETS = [(4.75, 5.5), (595.25, 7.125), (590.0, 590.0), (300.0625, 595.5), (12.5, 588.25),
                (297.3, 301.7), (598.5, 300.25)]
TEXT_START = (520.5, 580.25)
IMAGE_CORNERS = ((20.5, 540.25), (590.75, 596.5))
NOT_ROUND = (0.1234, 0.4321, 0.9876, 1.2345, 3.21, 7.654321, 123.456, 0.00123)


def along(sx, sy, e=10.0625, f=-20.03125):
    return (sx, 0.0, 0.0, sy, e, f)


EDGE_CASES = {
    # name: the group matrices, outermost first
    **{f"{s} on x": [along(s, 1.0)] for s in NOT_ROUND},
    **{f"{s} on both": [along(s, s)] for s in NOT_ROUND},
    "0.1234 around 3.21": [along(0.1234, 0.1234), along(3.21, 3.21, 123.4567, 76.5432)],
    "7.654321 around 0.00123 on y": [along(7.654321, 7.654321, 3.3, 4.4),
                                     along(1.0, 0.00123, 0.5, -0.25)],
    "1.2345 on x around 0.4321 around 0.9876": [
        along(1.2345, 1.0), along(0.4321, 0.4321, 7.77, 8.88), along(0.9876, 0.9876, -1.5, 2.25)],
    "0.9876 turned 30 degrees around 123.456 by 0.4321": [
        translated(rotated(0.9876, 30), 300.5, 10.25), along(123.456, 0.4321, 0.125, 0.0625)],
    "0.00123 around 2 around 0.1234 turned -20 degrees": [
        along(0.00123, 0.00123, 1.1, 2.2), along(2.0, 2.0, 3.5, 4.5),
        translated(rotated(0.1234, -20), 7.0625, 3.125)],
}


def edge_scene(matrices):
    """A path, square markers, a text, an image and a clip, each reaching out to the page's
    edges, drawn through `matrices`; returns the scene, the groups' composition in 64-bit
    floats as the scene holds them, and what the scene holds in its local space."""
    total = linear_part(matrices)
    local = undoing(total)
    unit = 1 / largest_stretch(total)
    corners = [local(x, y) for x, y in [(0, 0), (PAGE, 0), (PAGE, PAGE), (0, PAGE)]]
    xs, ys = zip(*corners)
    clip = (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys))
    scene = core.Scene(PAGE, PAGE)
    for i, m in enumerate(matrices):
        scene.begin_group(*m, clip=clip if i == len(matrices) - 1 else None)
    points = [local(x, y) for x, y in EDGE_TARGETS]
    scene.add_path(points, stroke_color=BLACK, stroke_width=1.5 * unit, fill_color=(0, 0, 255, 255),
                   close=True)
    marker_size = 6 * unit
    scene.add_markers_xform([p[0] for p in points], [p[1] for p in points], 1, 0, 1, 0, "s",
                            marker_size, (0, 160, 0, 255))
    scene.add_text(*local(*TEXT_START), "Edge", 12 * unit)
    (x0, y0), (x1, y1) = (local(*p) for p in IMAGE_CORNERS)
    scene.add_image(bytes(range(16)), 2, 2, x0, y0, x1 - x0, y1 - y0)
    for _ in matrices:
        scene.end_group()
    held = {"points": points, "marker half": marker_size / 2, "clip": clip,
            "image": (min(x0, x0 + (x1 - x0)), min(y0, y0 + (y1 - y0)),
                      max(x0, x0 + (x1 - x0)), max(y0, y0 + (y1 - y0)))}
    return scene, total, held


def box_corners(left, top, right, bottom):
    return [(left, top), (right, top), (right, bottom), (left, bottom)]


def landing_pairs(scene, total, held):
    """(where the document puts a point, where the scene has it) for every point the document
    draws from its numbers: path points, marker corners (position plus template), glyph
    origins, image corners and clip corners."""
    document = scene.to_svg()
    placed = placed_elements(document)
    pairs = []

    def add(written_transform, written, expected):
        assert len(written) == len(expected)
        pairs.extend((apply(written_transform, *w), apply(total, *e))
                     for w, e in zip(written, expected))

    [(path, m)] = [(el, m) for el, m in placed if el.tag == NS + "path"]
    add(m, path_points(path.get("d")), held["points"])

    template = path_points(next(el.get("d") for el in parse(document).iter(NS + "path")
                                if el.get("id") == "m0"))
    h = held["marker half"]
    uses = [(el, m) for el, m in placed if el.tag == NS + "use"]
    assert len(uses) == len(held["points"])
    for (use, m), (px, py) in zip(uses, held["points"]):
        x, y = float(use.get("x")), float(use.get("y"))
        add(m, [(x + tx, y + ty) for tx, ty in template],
            [(px + tx, py + ty) for tx, ty in box_corners(-h, -h, h, h)])

    [(text, m)] = [(el, m) for el, m in placed if el.tag == NS + "text"]
    [(_, node_x, node_y, _, [(_, _, _, _, _, glyphs)])] = text_nodes(probe.scene_tree(scene))
    xs, ys = text.get("x").split(), text.get("y").split()
    assert len(xs) == len(ys) == len(glyphs)
    add(m, [(float(x), float(y)) for x, y in zip(xs, ys)],
        [(node_x + g[0], node_y + g[1]) for g in glyphs])

    [(image, m)] = [(el, m) for el, m in placed if el.tag == NS + "image"]
    x, y, w, h = (float(image.get(k)) for k in ("x", "y", "width", "height"))
    add(m, box_corners(x, y, x + w, y + h), box_corners(*held["image"]))

    [(group, m)] = [(el, m) for el, m in placed if el.get("clip-path")]
    clip = path_points(clip_paths(document)[group.get("clip-path")[5:-1]])
    cx, cy, cw, ch = held["clip"]
    add(m, clip, box_corners(cx, cy, cx + cw, cy + ch))
    return pairs


@pytest.mark.parametrize("name", EDGE_CASES)
def test_every_point_of_a_group_lands_within_the_budget(name):
    scene, total, held = edge_scene(EDGE_CASES[name])
    pairs = landing_pairs(scene, total, held)
    assert len(pairs) >= 7 + 7 * 4 + 4 + 4
    misses = [(w, e) for w, e in pairs if math.dist(w, e) > TOLERANCE]
    assert not misses, misses[:5]


# ---- groups whose matrices are written exactly keep their bytes ------------------------------

EXACT_GROUPS = [
    # (matrix, the group's start tag as written before the budget took the matrices into account)
    ((1, 0, 0, 1, 0, 0), "<g>"),
    ((1, 0, 0, 1, 12.3456, -7.0625),
     '<g transform="matrix(1.000,0.000,0.000,1.000,12.346,-7.062)">'),
    ((2, 0, 0, 3, 0.5, 0.25), '<g transform="matrix(2.000,0.000,0.000,3.000,0.500,0.250)">'),
    ((0, -1, 1, 0, 24.5, 300.123),
     '<g transform="matrix(0.000,-1.000,1.000,0.000,24.500,300.123)">'),
    ((-1, 0, 0, -1, 600, 600),
     '<g transform="matrix(-1.000,0.000,0.000,-1.000,600.000,600.000)">'),
    ((1, 0, 0, -1, 0, 600), '<g transform="matrix(1.000,0.000,0.000,-1.000,0.000,600.000)">'),
    ((-4, 0, 0, 4, 1.0625, 2), '<g transform="matrix(-4.000,0.000,0.000,4.000,1.062,2.000)">'),
    ((100, 0, 0, 100, 0, 0),
     '<g transform="matrix(100.000,0.000,0.000,100.000,0.000,0.000)">'),
]

# The content far from the origin, in a translated group inside the one under test.
EXACT_CONTENT = [
    '<g transform="matrix(1.000,0.000,0.000,1.000,0.444,0.123)">',
    '<path d="M0.123 5.679 L590.432 12.346 L300.000 600.000 L-4000.062 3999.999 Z" fill="none" '
    'stroke="#000000" stroke-width="1.234" stroke-linejoin="round"/>',
    '<g fill="#00a000" stroke="none">',
    '<use xlink:href="#m0" x="590.432" y="600.000"/>',
    '<use xlink:href="#m0" x="5000.062" y="-3000.001"/>',
    "</g>",
    '<image x="583.307" y="2.500" width="7.125" height="7.125" preserveAspectRatio="none" '
    'xlink:href="data:image/png;base64,"/>',
    "</g>",
    "</g>",
]


@pytest.mark.parametrize("matrix,start_tag", EXACT_GROUPS)
def test_groups_written_exactly_keep_their_bytes(matrix, start_tag):
    scene = core.Scene(600, 600)
    scene.begin_group(*matrix)
    scene.begin_group(1, 0, 0, 1, 0.4444, 0.1234)
    scene.add_path([(0.1234, 5.6789), (590.4321, 12.3456), (300.0001, 599.9999),
                    (-4000.0625, 3999.9995)], stroke_color=BLACK, stroke_width=1.2345, close=True)
    scene.add_markers_xform([590.4321, 5000.0625], [599.9999, -3000.0005], 1, 0, 1, 0, "s", 5.5,
                            (0, 160, 0, 255))
    scene.add_image(bytes(range(16)), 2, 2, 590.4321, 2.5, -7.125, 7.125)
    scene.end_group()
    scene.end_group()
    lines = [re.sub(r"base64,[A-Za-z0-9+/=]+", "base64,", line) for line in body_lines(scene)]
    assert lines == [start_tag, *EXACT_CONTENT]
    defs = scene.to_svg().split("<defs>")[1].split("</defs>")[0]
    assert defs == '<path id="m0" d="M-2.750 -2.750 L2.750 -2.750 L2.750 2.750 L-2.750 2.750 Z"/>\n'
