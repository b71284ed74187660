"""Scene.to_svg: the document frame, groups with transforms, clips and opacity, the embedded
image sizes, the placement of shaped runs, and what real consumers make of the document (XML
parsing, rsvg-convert renders, Pillow decoding the embedded PNG data)."""

import threading

import numpy as np
import pytest

import _tarnwick_core as core
import _tarnwick_probe as probe
from svg_reading import NS, body_lines, images, parse, render

NAN = float("nan")
BLACK = (0, 0, 0, 255)


def test_empty_scene_is_the_bare_frame():
    assert core.Scene(612, 432).to_svg() == (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        'width="612pt" height="432pt" viewBox="0 0 612 432">\n'
        "</svg>\n")


@pytest.mark.parametrize("width,height,text", [
    (10.5, 0.1, 'width="10.5pt" height="0.1pt" viewBox="0 0 10.5 0.1"'),
    (-0.0, 1e21, 'width="-0pt" height="1000000000000000000000pt" viewBox="0 0 -0 1000000000000000000000"'),
    (NAN, float("inf"), 'width="NaNpt" height="infpt" viewBox="0 0 NaN inf"'),
])
def test_document_size_uses_the_shortest_form(width, height, text):
    assert core.Scene(width, height).to_svg().split("\n")[1].endswith(" " + text + ">")


def positional_digits(value):
    """Python's shortest round-trip digits of `value`, written without an exponent."""
    sign, digits, exponent = __import__("decimal").Decimal(repr(value)).normalize().as_tuple()
    text = "".join(map(str, digits))
    point = len(text) + exponent
    if point <= 0:
        body = "0." + "0" * -point + text
    elif point >= len(text):
        body = text + "0" * (point - len(text))
    else:
        body = text[:point] + "." + text[point:]
    return ("-" if sign else "") + body


def shortest_cases():
    rng = __import__("random").Random(7)
    values = [1e23, 1e39, 9.999999999999999e22, 5e-324, 1.7976931348623157e308, 2.5e-7]
    for exponent in range(-30, 40, 3):
        values.append(rng.uniform(1, 10) * 10.0**exponent)
        values.append(-rng.choice([1, 2, 5]) * 10.0**exponent)
    return values


@pytest.mark.parametrize("value", shortest_cases())
def test_shortest_form_writes_the_round_trip_digits_positionally(value):
    head = core.Scene(value, 1).to_svg().split("\n")[1]
    assert f'width="{positional_digits(value)}pt"' in head


GROUPS = [
    # (begin_group arguments, expected start tag)
    ((1, 0, 0, 1, 0, 0), {}, "<g>"),
    ((1, -0.0, -0.0, 1, -0.0, -0.0), {"opacity": 1.0}, "<g>"),
    ((2, 0.5, -0.25, 1, 10, -0.0004), {}, '<g transform="matrix(2.000,0.500,-0.250,1.000,10.000,-0.000)">'),
    ((1, 0, 0, 1, 0, 0), {"opacity": 0.3}, '<g opacity="0.300">'),
    ((1, 0, 0, 1, 0, 0), {"opacity": -0.5}, '<g opacity="-0.500">'),
    ((1, 0, 0, 1, 0, 0), {"opacity": NAN}, "<g>"),
    ((1, 0, 0, 1, 0, 0), {"opacity": 1.5}, "<g>"),
    ((1, 0, 0, 1, 5, 6), {"opacity": 0.5, "clip": (0, 0, 10, 10)},
     '<g transform="matrix(1.000,0.000,0.000,1.000,5.000,6.000)" opacity="0.500" '
     'clip-path="url(#clip0)">'),
]


@pytest.mark.parametrize("args,keywords,start_tag", GROUPS)
def test_group_attributes(args, keywords, start_tag):
    scene = core.Scene(10, 10)
    scene.begin_group(*args, **keywords)
    scene.end_group()
    assert body_lines(scene) == [start_tag, "</g>"]


def test_clip_paths_are_numbered_in_writing_order_and_live_in_defs():
    scene = core.Scene(100, 100)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 10, -5))
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 1, 1), clip_circle=(5, 5, 3))
    scene.add_path([(0, 0), (1, 1)], stroke_color=BLACK)
    scene.end_group()
    scene.end_group()
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(1, 2, 3, 4))
    scene.end_group()
    lines = scene.to_svg().split("\n")
    circle = [el.get("d") for el in parse(scene.to_svg()).iter("{http://www.w3.org/2000/svg}path")][1]
    assert circle.startswith("M8.000 5.000 C") and circle.endswith(" 8.000 5.000 Z")
    assert lines[2:6] == [
        '<defs><clipPath id="clip0" clipPathUnits="userSpaceOnUse"><path d="M0.000 0.000 '
        'L10.000 0.000 L10.000 -5.000 L0.000 -5.000 Z"/></clipPath>',
        f'<clipPath id="clip1" clipPathUnits="userSpaceOnUse"><path d="{circle}"/></clipPath>',
        '<clipPath id="clip2" clipPathUnits="userSpaceOnUse"><path d="M1.000 2.000 L4.000 2.000 '
        'L4.000 6.000 L1.000 6.000 Z"/></clipPath>',
        "</defs>",
    ]
    assert body_lines(scene) == [
        '<g clip-path="url(#clip0)">', '<g clip-path="url(#clip1)">',
        '<path d="M0.000 0.000 L1.000 1.000" fill="none" stroke="#000000" stroke-width="1.000" '
        'stroke-linejoin="round"/>',
        "</g>", "</g>", '<g clip-path="url(#clip2)">', "</g>"]


def test_groups_never_ended_are_not_written():
    scene = core.Scene(10, 10)
    scene.add_path([(0, 0)])
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 1, 1))
    scene.add_path([(1, 1)])
    assert body_lines(scene) == ['<path d="M0.000 0.000" fill="none" stroke="none"/>']
    assert "<defs>" not in scene.to_svg()


# ---- embedded images ------------------------------------------------------------------------

def image_scene(pixels_w, pixels_h, dest_w, dest_h, transforms=()):
    scene = core.Scene(100, 100)
    for matrix in transforms:
        scene.begin_group(*matrix)
    scene.add_image(bytes(pixels_w * pixels_h * 4), pixels_w, pixels_h, 0, 0, dest_w, dest_h)
    for _ in transforms:
        scene.end_group()
    return scene


@pytest.mark.parametrize("pixels,dest,transforms,dpi,size", [
    ((50, 50), (100, 100), (), 144, (200, 200)),
    ((150, 150), (100, 100), (), 144, (150, 150)),
    ((4000, 4000), (100, 100), (), 144, (200, 200)),
    ((1, 50), (100, 100), (), 144, (1, 200)),
    ((50, 50), (100, 100), (), 0, (278, 278)),
    ((50, 50), (100, 100), (), NAN, (278, 278)),
    ((50, 50), (100, 100), (), -1, (278, 278)),
    ((50, 50), (100, 100), ((2, 0, 0, 2, 5, 5),), 72, (200, 200)),
    ((50, 50), (100, 100), ((2, 0, 0, 2, 0, 0), (1.5, 0, 0, 1, 3, 0)), 72, (300, 200)),
    ((20, 20), (10, 10), ((1, 0, 0, 1, 0, 0), (0, 0, 0, 0, 0, 0)), 72, (20, 20)),
])
def test_embedded_image_size_follows_dpi_and_the_group_transforms(pixels, dest, transforms, dpi,
                                                                  size):
    scene = image_scene(*pixels, *dest, transforms)
    [(attributes, picture)] = images(scene.to_svg(dpi))
    assert picture.size == size
    assert (attributes["width"], attributes["height"]) == (f"{dest[0]:.3f}", f"{dest[1]:.3f}")


def test_default_dpi_is_200():
    scene = image_scene(50, 50, 100, 100)
    assert scene.to_svg() == scene.to_svg(200) == scene.to_svg(dpi=200.0)
    assert images(scene.to_svg())[0][1].size == (278, 278)


def test_embedded_pixels_are_resampled_as_the_image_kind_says():
    lut = bytes(b for i in range(256) for b in (i, 0, 255 - i, 200))
    scene = core.Scene(10, 10)
    # Two values per point: the first point averages 0 and 1 in value space (entry 128, not a
    # blend of the two end colours), the second sees only NaN and stays empty.
    scene.add_colormapped_image([0.0, 1.0, NAN, NAN], 4, 1, 0, 1, lut, True, 0, 0, 2, 1)
    # An RGBA image is averaged in premultiplied form.
    scene.add_image(bytes((255, 0, 0, 255, 0, 0, 255, 0)), 2, 1, 0, 5, 1, 1)
    [(_, mapped), (_, rgba)] = images(scene.to_svg(72))
    assert list(mapped.getdata()) == [(128, 0, 127, 200), (0, 0, 0, 0)]
    assert list(rgba.getdata()) == [(255, 0, 0, 128)]


def test_dpi_argument_errors():
    with pytest.raises(TypeError) as info:
        core.Scene(1, 1).to_svg("high")
    assert str(info.value) == "argument 'dpi': must be real number, not str"
    with pytest.raises(TypeError) as info:
        core.Scene(1, 1).to_svg(dpi=None)
    assert str(info.value) == "argument 'dpi': must be real number, not NoneType"
    assert core.Scene.to_svg.__text_signature__ == "($self, dpi=...)"


# ---- per-marker colours -----------------------------------------------------------------------

def effective_fill_opacity(element, parents):
    """The fill-opacity a reader uses for `element`: its own, else the nearest ancestor's, else 1."""
    for node in [element, *reversed(parents)]:
        if node.get("fill-opacity") is not None:
            return float(node.get("fill-opacity"))
    return 1.0


@pytest.mark.parametrize("alphas", [
    (64, 255, 128),     # a translucent first colour, then an opaque one
    (255, 64, 255),     # an opaque first colour
    (0, 255, 255, 0),
    (255, 255),
    (100, 100),
])
def test_each_marker_shows_its_own_colour_opacity(alphas):
    scene = core.Scene(200, 20)
    xs = [10 + 20 * i for i in range(len(alphas))]
    colours = [(0, 0, 255, a) for a in alphas]
    scene.add_markers_xform_colored(xs, [10] * len(xs), 1, 0, 1, 0, "s", 12, colours)
    root = parse(scene.to_svg())
    group = next(root.iter(NS + "g"))
    uses = list(group.iter(NS + "use"))
    assert len(uses) == len(alphas)
    for use, alpha in zip(uses, alphas):
        assert effective_fill_opacity(use, [root, group]) == pytest.approx(alpha / 255, abs=6e-4)


def test_rsvg_draws_an_opaque_marker_opaque_after_a_translucent_one():
    scene = core.Scene(60, 20)
    scene.add_markers_xform_colored([10, 30, 50], [10, 10, 10], 1, 0, 1, 0, "s", 12,
                                    [(0, 0, 255, 64), (0, 0, 255, 255), (0, 0, 255, 128)])
    picture = render(scene.to_svg())
    assert [picture.getpixel((x, 10))[3] for x in (10, 30, 50)] == [64, 255, 128]


# ---- real consumers -------------------------------------------------------------------------

def demo_like_scene():
    scene = core.Scene(120, 80)
    scene.add_path([(0, 0), (120, 0), (120, 80), (0, 80)], fill_color=(255, 255, 255, 255),
                   close=True)
    scene.add_path([(10, 10), (30, 10), (30, 30), (10, 30)], fill_color=(255, 0, 0, 255), close=True)
    # A big blue square clipped to 20 x 20 points at (50, 10), inside a translated group.
    scene.begin_group(1, 0, 0, 1, 40, 0, clip=(10, 10, 20, 20))
    scene.add_path([(0, 0), (80, 0), (80, 80), (0, 80)], fill_color=(0, 0, 255, 255), close=True)
    scene.end_group()
    # Half-opaque black through the group opacity.
    scene.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    scene.add_band_xform([80, 110], [10, 10], [30, 30], 1, 0, 1, 0, BLACK)
    scene.end_group()
    scene.add_markers_xform([15, 25], [50, 50], 1, 0, 1, 0, "s", 6, (0, 160, 0, 255))
    scene.add_markers_xform_colored([35, 45], [50, 50], 1, 0, 1, 0, "o", 6,
                                    [(255, 0, 255, 255), (0, 255, 255, 255)])
    scene.add_image(bytes((255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255)), 2, 2,
                    60, 40, 20, 20)
    lut = bytes(b for i in range(256) for b in (i, i, 0, 255))
    scene.add_colormapped_image(np.array([0.0, 1.0]), 2, 1, 0, 1, lut, True, 90, 40, 20, 10)
    scene.add_line_xform(np.linspace(0, 1, 50), np.zeros(50), 100, 10, 1, 75, BLACK,
                         stroke_width=2)
    return scene


@pytest.mark.parametrize("zoom", [1, 2])
def test_rsvg_renders_every_node_kind_where_it_belongs(zoom):
    document = demo_like_scene().to_svg(144)
    parse(document)
    picture = render(document, zoom)
    assert picture.size == (120 * zoom, 80 * zoom)

    def at(x, y):
        return picture.getpixel((int(x * zoom), int(y * zoom)))

    expectations = [
        ((20, 20), (255, 0, 0, 255)),        # filled path
        ((60, 20), (0, 0, 255, 255)),        # inside the clip
        ((45, 20), (255, 255, 255, 255)),    # the blue square outside its clip is cut away
        ((95, 20), (127, 127, 127, 255)),    # band at half opacity over white
        ((15, 50), (0, 160, 0, 255)),        # square markers
        ((25, 50), (0, 160, 0, 255)),
        ((35, 50), (255, 0, 255, 255)),      # per-marker colours
        ((45, 50), (0, 255, 255, 255)),
        ((65, 45), (255, 0, 0, 255)),        # image quadrants, top row first
        ((75, 45), (0, 255, 0, 255)),
        ((65, 55), (0, 0, 255, 255)),
        ((75, 55), (255, 255, 0, 255)),
        ((95, 45), (0, 0, 0, 255)),          # colormapped: entry 0, then entry 255
        ((105, 45), (255, 255, 0, 255)),
        ((50, 75), (0, 0, 0, 255)),          # the line
        ((50, 70), (255, 255, 255, 255)),
    ]
    for (x, y), colour in expectations:
        actual = at(x, y)
        assert all(abs(a - b) <= 2 for a, b in zip(actual, colour)), ((x, y), actual, colour)


def test_exports_are_deterministic_and_run_side_by_side():
    scene = demo_like_scene()
    expected = scene.to_svg()
    results = []

    def export():
        results.append(scene.to_svg())

    threads = [threading.Thread(target=export) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


# ---- text from add_text -----------------------------------------------------------------------

def test_text_from_add_text_embeds_its_font_once_and_renders():
    import base64
    import re

    scene = core.Scene(200, 60)
    scene.add_text(10, 30, "HH <&>\x01\"'", 24, (0, 0, 0, 255))
    scene.add_text(10, 55, "Again", 12, (200, 0, 0, 128))
    document = scene.to_svg()
    rules = re.findall(r"@font-face\{font-family:'(TarnwickFont\d+)';src:url\(data:font/ttf;"
                       r"base64,([A-Za-z0-9+/=]+)\) format\('truetype'\);\}\n", document)
    assert [family for family, _ in rules] == ["TarnwickFont0"]
    font = base64.b64decode(rules[0][1], validate=True)
    assert font[:4] in (b"\x00\x01\x00\x00", b"OTTO", b"true", b"ttcf")
    texts = [el for el in parse(document).iter("{http://www.w3.org/2000/svg}text")]
    assert [el.text for el in texts] == ["HH <&>\"'", "Again"]
    assert texts[0].get("font-family") == "'TarnwickFont0', sans-serif"
    assert texts[1].get("opacity") == "0.502"
    assert len(texts[0].get("x").split(" ")) == len(texts[0].get("y").split(" "))

    picture = render(document)
    ink = [(x, y) for y in range(60) for x in range(200) if picture.getpixel((x, y))[3] > 128]
    assert ink, "rsvg-convert drew no text"
    assert all(8 <= x <= 140 and 8 <= y <= 58 for x, y in ink)


# ---- shaped runs ------------------------------------------------------------------------------
# A reader gives x and y values to characters, not glyphs, and shapes anew after every character
# placed absolutely. A run keeps a position per glyph only where glyph i draws character i;
# every other run gets its start and its width and is shaped by the reader from the embedded
# font, held left to right where it has right-to-left characters, as we shape it.

@pytest.fixture
def dejavu_body():
    core.set_sans_serif(["DejaVu Sans"])
    yield
    core.set_sans_serif([])


def utf8_offsets(text):
    offsets, offset = [], 0
    for c in text:
        offsets.append(offset)
        offset += len(c.encode())
    return offsets


HEBREW = "\u05e9\u05dc\u05d5\u05dd"
POINTED_HEBREW = "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd"

RUN_FORMS = [
    # (text, the form of each run: "glyphs" (a position per glyph), "start" (start and width) or
    #  "start ltr" (start and width, held left to right))
    ("plain words", ["glyphs"]),
    ("office fluffy affine", ["start"]),  # the ffi, fl, ff ligatures
    ("cafe\u0301", ["start"]),  # e and the mark composed into one glyph
    ("Tie\u0302\u0301ng Vie\u0323\u0302t", ["start"]),  # marks merged into their base's cluster
    (HEBREW, ["glyphs"]),  # no face has these: one missing glyph per letter
    (POINTED_HEBREW, ["start ltr"]),  # points merged into their letter's cluster
    ("office " + HEBREW, ["start ltr"]),
    ("office \U0001d465 affine", ["start", "glyphs", "start"]),  # the italic x from the math face
]


@pytest.mark.parametrize("text,forms", RUN_FORMS)
def test_runs_keep_glyph_positions_only_where_each_glyph_draws_one_character(dejavu_body, text,
                                                                               forms):
    scene = core.Scene(400, 40)
    scene.add_text(12.5, 30.25, text, 10)
    [(_, node_x, node_y, _, runs)] = probe.scene_tree(scene)
    elements = list(parse(scene.to_svg()).iter(NS + "text"))
    assert len(elements) == len(runs) == len(forms)
    pen = np.float32(0)
    for element, (run_text, _, _, _, _, glyphs), form in zip(elements, runs, forms):
        assert element.text == run_text
        one_per_character = [g[3] for g in glyphs] == utf8_offsets(run_text)
        assert (form == "glyphs") == one_per_character
        width = np.float32(0)
        for glyph in glyphs:
            width = np.float32(width + np.float32(glyph[2]))
        if form == "glyphs":
            assert element.get("x") == " ".join(f"{node_x + g[0]:.3f}" for g in glyphs)
            assert element.get("y") == " ".join(f"{node_y + g[1]:.3f}" for g in glyphs)
            assert element.get("textLength") is None
        else:
            # The run's origin: where the previous runs of the text end.
            assert element.get("x") == f"{node_x + glyphs[0][0]:.3f}" == f"{node_x + pen:.3f}"
            assert element.get("y") == f"{node_y:.3f}"
            assert element.get("textLength") == f"{width:.3f}"
        held = (element.get("direction"), element.get("unicode-bidi"))
        assert held == (("ltr", "bidi-override") if form == "start ltr" else (None, None))
        pen = np.float32(pen + width)


def allowed_in_xml(c):
    return c in "\t\n\r" or (ord(c) >= 0x20 and c not in "\ufffe\uffff")


@pytest.mark.parametrize("text", ["ab\x00cd", "a\x07\x1fb c", "x\ufffey\uffffz", "tab\there"])
def test_characters_left_out_of_the_content_give_up_their_glyph_positions(dejavu_body, text):
    scene = core.Scene(400, 40)
    scene.add_text(12.5, 30.25, text, 10)
    [(_, node_x, node_y, _, [(run_text, _, _, _, _, glyphs)])] = probe.scene_tree(scene)
    character_at = dict(zip(utf8_offsets(run_text), run_text))
    assert [g[3] for g in glyphs] == utf8_offsets(run_text)
    kept = [g for g in glyphs if allowed_in_xml(character_at[g[3]])]
    [element] = parse(scene.to_svg()).iter(NS + "text")
    assert element.text == "".join(c for c in run_text if allowed_in_xml(c))
    # The n-th position belongs to the n-th character of the content.
    assert element.get("x") == " ".join(f"{node_x + g[0]:.3f}" for g in kept)
    assert element.get("y") == " ".join(f"{node_y + g[1]:.3f}" for g in kept)
    assert len(element.get("x").split()) == len(element.text)

