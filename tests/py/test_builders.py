"""The drawing builders of Scene, observed through to_svg: exact path data, device coordinates
from the data-to-device mapping and its axis scales, thinning, bands, markers and images."""

import math

import numpy as np
import pytest

import _tarnwick_core as core
from svg_reading import body_lines, images, parse, path_data

NAN, INF = float("nan"), float("inf")
BLACK = (0, 0, 0, 255)


def f3(v):
    return f"{v:.3f}"


def polyline_d(runs):
    """Path data of subpaths given as lists of device points."""
    groups = []
    for run in runs:
        groups += [("M" if i == 0 else "L") + f"{f3(x)} {f3(y)}" for i, (x, y) in enumerate(run)]
    return " ".join(groups)


def only_path_line(scene):
    lines = body_lines(scene)
    assert len(lines) == 1, lines
    return lines[0]


# ---- add_path -------------------------------------------------------------------------------

PATH_CASES = [
    # (points, keywords, expected element)
    ([], {"close": True}, '<path d="" fill="none" stroke="none"/>'),
    ([(1, 2)], {"close": True}, '<path d="M1.000 2.000 Z" fill="none" stroke="none"/>'),
    ([(NAN, 1), (INF, -INF), (-0.0, 0.0005)], {},
     '<path d="MNaN 1.000 Linf -inf L-0.000 0.001" fill="none" stroke="none"/>'),
    ([(0, 0), (1, 2)], {"stroke_width": 9, "dash": [1, 2], "cap": "round", "join": "miter"},
     '<path d="M0.000 0.000 L1.000 2.000" fill="none" stroke="none"/>'),
    ([(0, 0), (1, 2)], {"stroke_color": (1, 2, 3, 255), "dash": [5.0]},
     '<path d="M0.000 0.000 L1.000 2.000" fill="none" stroke="#010203" stroke-width="1.000" '
     'stroke-linejoin="round"/>'),
    ([(0, 0), (1, 2)], {"stroke_color": (255, 0, 16, 128), "stroke_width": 0.25,
                        "dash": (5.0, 3.0), "cap": "square", "join": "bevel"},
     '<path d="M0.000 0.000 L1.000 2.000" fill="none" stroke="#ff0010" stroke-width="0.250" '
     'stroke-opacity="0.502" stroke-linecap="square" stroke-linejoin="bevel" '
     'stroke-dasharray="5.000,3.000"/>'),
    ([(0, 0), (1, 2)], {"stroke_color": BLACK, "cap": "Round", "join": "Miter",
                        "fill_rule": "EvenOdd"},
     '<path d="M0.000 0.000 L1.000 2.000" fill="none" stroke="#000000" stroke-width="1.000" '
     'stroke-linejoin="round"/>'),
    ([(0, 0), (4, 0), (0, 4)], {"fill_color": (170, 187, 204, 255), "close": True,
                                "fill_rule": "evenodd"},
     '<path d="M0.000 0.000 L4.000 0.000 L0.000 4.000 Z" fill="#aabbcc" fill-rule="evenodd" '
     'stroke="none"/>'),
    ([(0, 0), (4, 0)], {"fill_color": (0, 0, 0, 0), "stroke_color": BLACK, "cap": "butt",
                        "join": "miter"},
     '<path d="M0.000 0.000 L4.000 0.000" fill="#000000" fill-opacity="0.000" stroke="#000000" '
     'stroke-width="1.000"/>'),
]


@pytest.mark.parametrize("points,keywords,expected", PATH_CASES)
def test_add_path_keeps_points_and_applies_keyword_rules(points, keywords, expected):
    scene = core.Scene(100, 100)
    assert scene.add_path(points, **keywords) is None
    assert only_path_line(scene) == expected


def test_dash_none_and_omitted_are_the_same():
    a, b = core.Scene(10, 10), core.Scene(10, 10)
    a.add_path([(0, 0), (1, 1)], stroke_color=BLACK, dash=None)
    b.add_path([(0, 0), (1, 1)], stroke_color=BLACK)
    assert a.to_svg() == b.to_svg()


# ---- data-to-device mapping -----------------------------------------------------------------

def symlog(v, t=1.0):
    if math.isnan(v):
        return NAN
    if abs(v) <= t:
        return v * 1.1111111111111112
    sign = -1.0 if math.copysign(1.0, v) < 0 else 1.0
    return sign * t * (math.log(abs(v) / t) / 2.302585092994046 + 1.1111111111111112)


def forward(keyword, v):
    if keyword == "log":
        return math.log10(v) if v > 0 else NAN
    if keyword == "logit":
        return math.log10(v / (1 - v)) if 0 < v < 1 else NAN
    if keyword == "symlog":
        return symlog(v)
    if keyword.startswith("symlog:"):
        return symlog(v, float(keyword[7:]))
    return v


def expected_runs(xs, ys, ax, bx, ay, by, x_scale, y_scale):
    runs, run = [], []
    for x, y in zip(xs, ys):
        dx, dy = bx + ax * forward(x_scale, x), by + ay * forward(y_scale, y)
        if math.isfinite(dx) and math.isfinite(dy):
            run.append((dx, dy))
        else:
            if run:
                runs.append(run)
            run = []
    if run:
        runs.append(run)
    return runs


EDGE_VALUES = [-1e300, -10.0, -2.5, -1.0, -0.5, -0.0, 0.0, 1e-300, 0.001, 0.5, 0.999, 1.0, 2.5,
               10.0, 1e300, INF, NAN]
SCALES = ["linear", "log", "symlog", "symlog:2.5", "logit", "Log", "symlog:0"]


@pytest.mark.parametrize("scale", SCALES)
def test_line_maps_through_the_y_scale_and_splits_at_values_off_its_domain(scale):
    xs = [float(i) for i in range(len(EDGE_VALUES))]
    ax, bx, ay, by = 2.5, -3.0, -1.5, 100.0
    scene = core.Scene(100, 100)
    scene.add_line_xform(xs, EDGE_VALUES, ax, bx, ay, by, BLACK, simplify=False, y_scale=scale)
    keyword = "linear" if scale == "Log" else ("symlog" if scale == "symlog:0" else scale)
    runs = expected_runs(xs, EDGE_VALUES, ax, bx, ay, by, "linear", keyword)
    assert path_data(scene) == [polyline_d(runs)]


@pytest.mark.parametrize("scale", SCALES)
def test_markers_map_through_the_x_scale_and_drop_points_off_its_domain(scale):
    ys = [float(i) for i in range(len(EDGE_VALUES))]
    scene = core.Scene(100, 100)
    scene.add_markers_xform(EDGE_VALUES, ys, 0.5, 7.0, 1.0, 0.0, "s", 2, BLACK, x_scale=scale)
    keyword = "linear" if scale == "Log" else ("symlog" if scale == "symlog:0" else scale)
    points = [p for run in expected_runs(EDGE_VALUES, ys, 0.5, 7.0, 1.0, 0.0, keyword, "linear")
              for p in run]
    uses = [line for line in body_lines(scene) if line.startswith("<use")]
    assert uses == [f'<use xlink:href="#m0" x="{f3(x)}" y="{f3(y)}"/>' for x, y in points]


# ---- add_line_xform -------------------------------------------------------------------------

LINE_CASES = [
    # (xs, ys, keywords, expected runs)
    ([0, 1, NAN, 2, 3], [0, 1, 2, 3, 4], {}, [[(0, 0), (1, 1)], [(2, 3), (3, 4)]]),
    ([NAN, 5, INF], [1, 2, 3], {}, [[(5, 2)]]),
    ([0, 1, 2, 3, 4], [1, 10, 0, 100, -5], {"y_scale": "log"}, [[(0, 0), (1, 1)], [(3, 2)]]),
    ([0, 1, 2, 3, 99, 98], [0, 0, 0, 0], {}, [[(0, 0), (3, 0)]]),
    ([0, 1, 2, 3], [0, 0, 0, 0], {"simplify": False}, [[(0, 0), (1, 0), (2, 0), (3, 0)]]),
    ([0, 1, 2, 3], [0, 0, 0, 0], {"simplify_threshold": 0.0}, [[(0, 0), (1, 0), (2, 0), (3, 0)]]),
    ([0, 1, 2, 3, 4], [0, 0, 0.05, 0.2, 0], {"simplify_threshold": 0.1},
     [[(0, 0), (2, 0.05), (3, 0.2), (4, 0)]]),
    ([0, 1, 2, 3, 4], [0, 0, 0.05, 0.2, 0], {"simplify_threshold": NAN}, [[(0, 0), (4, 0)]]),
    ([NAN, NAN], [1, 2], {}, []),
    ([], [], {}, []),
]


@pytest.mark.parametrize("xs,ys,keywords,runs", LINE_CASES)
def test_add_line_xform_cuts_and_thins_runs(xs, ys, keywords, runs):
    scene = core.Scene(100, 100)
    assert scene.add_line_xform(xs, ys, 1.0, 0.0, 1.0, 0.0, (31, 119, 180, 255), **keywords) is None
    assert only_path_line(scene) == (
        f'<path d="{polyline_d(runs)}" fill="none" stroke="#1f77b4" stroke-width="1.000" '
        'stroke-linecap="round" stroke-linejoin="round"/>')


def test_add_line_xform_stroke_options_and_array_kinds():
    xs = np.linspace(0, 10, 11)
    ys = xs * 2
    a, b = core.Scene(10, 10), core.Scene(10, 10)
    a.add_line_xform(xs, ys, 1, 0, 1, 0, BLACK, stroke_width=2, dash=[3, 1], cap="butt",
                     join="miter", simplify=False)
    b.add_line_xform(xs.tolist(), ys[::-1][::-1].astype(">f8"), 1, 0, 1, 0, BLACK, 2, [3, 1],
                     "butt", "miter", False)
    assert a.to_svg() == b.to_svg()
    assert body_lines(a)[0].endswith('stroke="#000000" stroke-width="2.000" '
                                     'stroke-dasharray="3.000,1.000"/>')


# ---- add_band_xform -------------------------------------------------------------------------

BAND_CASES = [
    # (seq, lo, hi, keywords, expected polygon or None)
    ([0, 1, 2], [0, 0, 0], [1, 2, 3], {}, [(0, 0), (1, 0), (2, 0), (2, 3), (1, 2), (0, 1)]),
    ([0, 1, 2], [0, NAN, 0], [1, 2, 3], {}, [(0, 0), (2, 0), (2, 3), (1, 2), (0, 1)]),
    ([0, 1, 2], [5, 6, 7], [8, 9], {"swap_axes": True}, [(5, 0), (6, 1), (9, 1), (8, 0)]),
    ([1, 10, 100], [1, 1, 1], [2, 2, 2], {"x_scale": "log"},
     [(0, 1), (1, 1), (2, 1), (2, 2), (1, 2), (0, 2)]),
    ([1, 10], [1, 1], [2, 2], {"swap_axes": True, "x_scale": "log"},
     [(0, 1), (0, 10), (math.log10(2), 10), (math.log10(2), 1)]),
    ([0], [0], [1], {}, None),
    ([0, 1], [NAN, NAN], [1, NAN], {}, None),
]


@pytest.mark.parametrize("seq,lo,hi,keywords,polygon", BAND_CASES)
def test_add_band_xform_builds_one_closed_polygon(seq, lo, hi, keywords, polygon):
    scene = core.Scene(100, 100)
    assert scene.add_band_xform(seq, lo, hi, 1.0, 0.0, 1.0, 0.0, (0, 128, 0, 64), **keywords) is None
    if polygon is None:
        assert body_lines(scene) == []
        return
    assert only_path_line(scene) == (f'<path d="{polyline_d([polygon])} Z" fill="#008000" '
                                     'fill-opacity="0.251" stroke="none"/>')


# ---- markers --------------------------------------------------------------------------------

def marker_template(scene):
    root = parse(scene.to_svg())
    return [el.get("d") for el in root.iter("{http://www.w3.org/2000/svg}path") if el.get("id")]


TEMPLATES = [
    ("+", 10, "M-5.000 0.000 L5.000 0.000 M0.000 -5.000 L0.000 5.000"),
    ("x", 10, "M-5.000 -5.000 L5.000 5.000 M-5.000 5.000 L5.000 -5.000"),
    ("s", 10, "M-5.000 -5.000 L5.000 -5.000 L5.000 5.000 L-5.000 5.000 Z"),
    ("D", 10, "M0.000 -5.000 L4.000 0.000 L0.000 5.000 L-4.000 0.000 Z"),
    ("^", 10, "M0.000 -5.000 L4.750 4.000 L-4.750 4.000 Z"),
    ("v", 10, "M0.000 5.000 L-4.750 -4.000 L4.750 -4.000 Z"),
    ("D", -10, "M0.000 5.000 L-4.000 0.000 L0.000 -5.000 L4.000 0.000 Z"),
    ("s", 0, "M0.000 0.000 L0.000 0.000 L0.000 0.000 L0.000 0.000 Z"),
    ("+", -0.0, "M0.000 0.000 L0.000 0.000 M0.000 0.000 L0.000 0.000"),
]


@pytest.mark.parametrize("marker,diameter,expected", TEMPLATES)
def test_marker_templates(marker, diameter, expected):
    scene = core.Scene(10, 10)
    scene.add_markers_xform([1], [1], 1, 0, 1, 0, marker, diameter, BLACK)
    assert marker_template(scene) == [expected]


@pytest.mark.parametrize("marker", ["o", "++", "", "S", "."])
def test_other_marker_names_give_the_circle(marker):
    scene = core.Scene(10, 10)
    scene.add_markers_xform([1], [1], 1, 0, 1, 0, marker, 10, BLACK)
    [d] = marker_template(scene)
    groups = d.split(" C")
    assert groups[0] == "M5.000 0.000"
    assert len(groups) == 5 and groups[-1].endswith(" 5.000 0.000 Z")
    # 5 × 0.551915024494 = 2.7596 for the arm of the first arc, which ends below the centre.
    assert groups[1] == "5.000 2.760 2.760 5.000 0.000 5.000"


RED, BLUE = (255, 0, 0, 255), (0, 0, 255, 128)

MARKER_PAINT = [
    # (marker, fill_color, keywords, expected g start tag)
    ("+", RED, {}, '<g fill="none" stroke="#ff0000" stroke-width="1.000" stroke-linecap="round" '
                   'stroke-linejoin="round">'),
    ("x", RED, {"edge_width": 0.3}, '<g fill="none" stroke="#ff0000" stroke-width="1.000" '
                                    'stroke-linecap="round" stroke-linejoin="round">'),
    ("x", RED, {"edge_width": NAN}, '<g fill="none" stroke="#ff0000" stroke-width="1.000" '
                                    'stroke-linecap="round" stroke-linejoin="round">'),
    ("+", RED, {"edge_color": BLUE, "edge_width": 2.5},
     '<g fill="none" stroke="#0000ff" stroke-width="2.500" stroke-opacity="0.502" '
     'stroke-linecap="round" stroke-linejoin="round">'),
    ("s", RED, {}, '<g fill="#ff0000" stroke="none">'),
    ("o", BLUE, {"edge_color": RED, "edge_width": 0.3},
     '<g fill="#0000ff" fill-opacity="0.502" stroke="#ff0000" stroke-width="0.300" '
     'stroke-linecap="round" stroke-linejoin="round">'),
]


@pytest.mark.parametrize("marker,fill,keywords,start_tag", MARKER_PAINT)
def test_add_markers_xform_paint(marker, fill, keywords, start_tag):
    scene = core.Scene(10, 10)
    scene.add_markers_xform([1, 2], [3, 4], 1, 0, 1, 0, marker, 4, fill, **keywords)
    assert body_lines(scene) == [start_tag, '<use xlink:href="#m0" x="1.000" y="3.000"/>',
                                 '<use xlink:href="#m0" x="2.000" y="4.000"/>', "</g>"]


def test_colored_markers_keep_colours_aligned_with_kept_points():
    scene = core.Scene(10, 10)
    colors = [RED, BLUE, (1, 2, 3, 255), (4, 5, 6, 255)]
    scene.add_markers_xform_colored([NAN, 1, 2, 3, 4, 5], [0, 1, 2, 3, 4], 1, 0, 1, 0, "x", 4,
                                    colors)
    assert body_lines(scene) == [
        '<g fill="#0000ff" fill-opacity="0.502" stroke="none">',
        '<use xlink:href="#m0" x="1.000" y="1.000" fill="#0000ff" fill-opacity="0.502"/>',
        # Opaque colours say so: the group's fill-opacity would pass to them otherwise.
        '<use xlink:href="#m0" x="2.000" y="2.000" fill="#010203" fill-opacity="1.000"/>',
        '<use xlink:href="#m0" x="3.000" y="3.000" fill="#040506" fill-opacity="1.000"/>',
        "</g>"]


def test_markers_without_finite_points_write_nothing_and_keep_the_ids():
    scene = core.Scene(10, 10)
    scene.add_markers_xform([NAN], [1], 1, 0, 1, 0, "s", 4, RED)
    scene.add_markers_xform_colored([1, 2], [-1, 0], 1, 0, 1, 0, "s", 4, [RED, RED],
                                    y_scale="log")
    scene.add_markers_xform_colored([1], [1], 1, 0, 1, 0, "D", 4, [BLUE], edge_color=RED,
                                    edge_width=0.5)
    assert body_lines(scene) == [
        '<g fill="#0000ff" fill-opacity="0.502" stroke="#ff0000" stroke-width="0.500" '
        'stroke-linecap="round" stroke-linejoin="round">',
        '<use xlink:href="#m0" x="1.000" y="1.000" fill="#0000ff" fill-opacity="0.502"/>',
        "</g>"]


# ---- images ---------------------------------------------------------------------------------

A, B, C, D = (1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12), (13, 14, 15, 16)


def pixels_of(picture):
    return list(picture.getdata())


@pytest.mark.parametrize("flip_x,flip_y,expected", [
    (False, False, [A, B, C, D]),
    (True, False, [B, A, D, C]),
    (False, True, [C, D, A, B]),
    (True, True, [D, C, B, A]),
])
def test_add_image_flips_whole_pixels(flip_x, flip_y, expected):
    scene = core.Scene(10, 10)
    rgba = bytes(A + B + C + D)
    scene.add_image(rgba, 2, 2, 1, 1, 2, 2, flip_x=flip_x, flip_y=flip_y)
    [(attributes, picture)] = images(scene.to_svg(72))
    assert picture.size == (2, 2)
    assert pixels_of(picture) == expected


def test_add_image_accepts_bytes_bytearray_and_int_lists_and_drops_extra_bytes_when_flipping():
    documents = []
    for rgba in (bytes(A + B + (99,)), bytearray(A + B + (99,)), list(A + B + (99,))):
        scene = core.Scene(10, 10)
        scene.add_image(rgba, 2, 1, 0, 0, 2, 1, flip_x=True)
        documents.append(scene.to_svg(72))
    assert documents[0] == documents[1] == documents[2]
    [(_, picture)] = images(documents[0])
    assert pixels_of(picture) == [B, A]


@pytest.mark.parametrize("x,y,w,h,expected", [
    (5, 1, -10, 2, ("-5.000", "1.000", "10.000", "2.000")),
    (5, 1, 10, -2, ("5.000", "-1.000", "10.000", "2.000")),
    (5, 1, NAN, 2, ("5.000", "1.000", "0.000", "2.000")),
])
def test_image_destination_is_normalised(x, y, w, h, expected):
    scene = core.Scene(10, 10)
    scene.add_image(bytes(A * 4), 2, 2, x, y, w, h)
    [(attributes, _)] = images(scene.to_svg(72))
    assert (attributes["x"], attributes["y"], attributes["width"], attributes["height"]) == expected


def test_images_that_cannot_be_encoded_are_left_out():
    scene = core.Scene(10, 10)
    scene.add_image(b"", 0, 0, 0, 0, 5, 5)                       # no pixels
    scene.add_image(bytes(15), 2, 2, 0, 0, 2, 2, flip_y=True)    # one byte short: kept unflipped
    scene.add_image(bytes(A), 1, 1, 0, 0, 1, 1)                  # a usable neighbour
    scene.add_colormapped_image([], 0, 3, 0, 1, bytes(1024), True, 0, 0, 1, 1)
    document = scene.to_svg(72)
    [(_, picture)] = images(document)
    assert pixels_of(picture) == [A]


def ramp_lut():
    """Entry i is (i, 0, 255 - i, 255): every colour names its entry."""
    return bytes(b for i in range(256) for b in (i, 0, 255 - i, 255))


def entry(i):
    return (i, 0, 255 - i, 255)


CLEAR = (0, 0, 0, 0)

COLORMAPPED = [
    # (values, width, height, vmin, vmax, keywords, expected pixels)
    ([0.0, 0.5, 1.0, 2.0, -1.0, NAN], 3, 2, 0, 1, {"origin_upper": True},
     [entry(0), entry(128), entry(255), entry(255), entry(0), CLEAR]),
    ([0.0, 0.5, 1.0, 2.0, -1.0, NAN], 3, 2, 0, 1, {"origin_upper": False},
     [entry(255), entry(0), CLEAR, entry(0), entry(128), entry(255)]),
    ([0.0, 0.5, 1.0, 2.0, -1.0, NAN], 3, 2, 0, 1, {"origin_upper": True, "flip_x": True},
     [entry(255), entry(128), entry(0), CLEAR, entry(0), entry(255)]),
    ([1, 10, 100, 0, -5, 1000], 3, 2, 1, 100, {"origin_upper": True, "norm": "log"},
     [entry(0), entry(128), entry(255), CLEAR, CLEAR, entry(255)]),
    ([5, 5], 2, 1, 5, 5, {"origin_upper": True}, [entry(0), entry(0)]),
]


@pytest.mark.parametrize("values,width,height,vmin,vmax,keywords,expected", COLORMAPPED)
def test_add_colormapped_image_colours_through_norm_and_table(values, width, height, vmin, vmax,
                                                              keywords, expected):
    scene = core.Scene(10, 10)
    origin_upper = keywords.pop("origin_upper")
    scene.add_colormapped_image(np.array(values, dtype=float), width, height, vmin, vmax,
                                ramp_lut(), origin_upper, 0, 0, width, height, **keywords)
    [(_, picture)] = images(scene.to_svg(72))
    assert picture.size == (width, height)
    assert pixels_of(picture) == expected


def is_panic(error):
    return type(error).__name__ == "PanicException" and not isinstance(error, Exception)


@pytest.mark.parametrize("values,lut", [
    ([0.0, 0.5, 1.0], ramp_lut()),               # three values for a 2 x 2 grid
    ([0.0, 0.0, 0.0, 1.0], ramp_lut()[:1020]),   # no entry 255 in the table
])
def test_colormapped_image_with_short_inputs_raises_the_panic_and_appends_nothing(values, lut,
                                                                                  capfd):
    scene = core.Scene(10, 10)
    with pytest.raises(BaseException) as info:
        scene.add_colormapped_image(values, 2, 2, 0, 1, lut, True, 0, 0, 2, 2)
    assert is_panic(info.value)
    capfd.readouterr()
    assert body_lines(scene) == []
    scene.add_path([(0, 0)])  # the borrow was given back
    assert len(body_lines(scene)) == 1


@pytest.mark.parametrize("rgba,width,height,flip", [
    (bytes(4), 4294967295, 1, False),
    (b"", 100000, 100000, False),
    (bytes(16), 100000, 100000, True),
    (bytes(4), 2**32 - 1, 2**32 - 1, True),
])
def test_add_image_stores_any_buffer_and_the_exporters_skip_it(rgba, width, height, flip):
    # The caller already holds the buffer: nothing is checked or allocated for the size it names,
    # and a buffer that does not fill the grid draws nothing in any back end.
    scene = core.Scene(10, 10)
    assert scene.add_image(rgba, width, height, 0, 0, 10, 10, flip_x=flip) is None
    empty = core.Scene(10, 10)
    assert scene.to_png(72) == empty.to_png(72)
    assert images(scene.to_svg()) == []


def test_colormapped_sizes_past_the_allocation_limit_are_refused(capfd):
    scene = core.Scene(10, 10)
    # Sizes whose pixel count overflows cannot have their values either: refused before anything
    # is allocated.
    with pytest.raises(BaseException) as info:
        scene.add_colormapped_image([0.0], 2**32 - 1, 2**32 - 1, 0, 1, ramp_lut(), True, 0, 0, 1, 1)
    assert is_panic(info.value)
    capfd.readouterr()
    assert body_lines(scene) == []


# ---- argument errors leave the scene unchanged ----------------------------------------------

def call(method, *args, **kwargs):
    scene = core.Scene(10, 10)
    with pytest.raises(Exception) as info:
        getattr(scene, method)(*args, **kwargs)
    assert body_lines(scene) == []
    return type(info.value), str(info.value)


LINE = ([0, 1], [0, 1], 1, 0, 1, 0)
ERRORS = [
    (("add_path", "ab"), (TypeError, "argument 'points': a str cannot be read as a sequence of items")),
    (("add_path", [(0, 0, 0)]), (ValueError, "expected tuple of length 2, but got tuple of length 3")),
    (("add_path", [[0, 0]]), (TypeError, "argument 'points': 'list' object is not an instance of 'tuple'")),
    (("add_path", [(0, 0)], [255, 0, 0, 255]),
     (TypeError, "argument 'stroke_color': 'list' object is not an instance of 'tuple'")),
    (("add_path", [(0, 0)], (255, 0, 0, 256)),
     (OverflowError, "out of range integral type conversion attempted")),
    (("add_path", [(0, 0)], None, 1.0, None, 1),
     (TypeError, "argument 'close': 'int' object is not an instance of 'bool'")),
    (("add_path", [(0, 0)], None, 1.0, None, False, "ab"),
     (TypeError, "argument 'dash': a str cannot be read as a sequence of items")),
    (("add_path", [(0, 0)], None, 1.0, None, False, None, None),
     (TypeError, "argument 'cap': 'None' is not an instance of 'str'")),
    (("add_line_xform", "xs", [0], 1, 0, 1, 0, BLACK),
     (TypeError, "argument 'xs': a str cannot be read as a sequence of items")),
    (("add_line_xform", [0], [0], 1, "b", 1, 0, BLACK),
     (TypeError, "argument 'bx': must be real number, not str")),
    (("add_line_xform", *LINE, (0, 0, 0)),
     (ValueError, "expected tuple of length 4, but got tuple of length 3")),
    (("add_line_xform", *LINE, BLACK, 1.0, None, "round", "round", 1),
     (TypeError, "argument 'simplify': 'int' object is not an instance of 'bool'")),
    (("add_line_xform", *LINE, BLACK, None),
     (TypeError, "argument 'stroke_width': must be real number, not NoneType")),
    (("add_band_xform", [0, 1], [0, 1], None, 1, 0, 1, 0, BLACK),
     (TypeError, "argument 'hi': 'None' is not an instance of 'Sequence'")),
    (("add_band_xform", [0, 1], [0, 1], [1, 2], 1, 0, 1, 0, BLACK, False, 3),
     (TypeError, "argument 'x_scale': 'int' object is not an instance of 'str'")),
    (("add_markers_xform", *LINE, 1, 10, BLACK),
     (TypeError, "argument 'marker': 'int' object is not an instance of 'str'")),
    (("add_markers_xform", *LINE, "o", 10, BLACK, [1, 2, 3, 4]),
     (TypeError, "argument 'edge_color': 'list' object is not an instance of 'tuple'")),
    (("add_markers_xform_colored", *LINE, "o", 10, [BLACK, [0, 0, 0, 0]]),
     (TypeError, "argument 'colors': 'list' object is not an instance of 'tuple'")),
    (("add_markers_xform_colored", *LINE, "o", 10, [BLACK, (0, 0, 0, -1)]),
     (OverflowError, "out of range integral type conversion attempted")),
    (("add_image", "rgba", 1, 1, 0, 0, 1, 1),
     (TypeError, "argument 'rgba': a str cannot be read as a sequence of items")),
    (("add_image", [256], 1, 1, 0, 0, 1, 1),
     (OverflowError, "out of range integral type conversion attempted")),
    (("add_image", b"", 2**32, 1, 0, 0, 1, 1),
     (OverflowError, "out of range integral type conversion attempted")),
    (("add_image", b"", 1, 1.0, 0, 0, 1, 1),
     (TypeError, "argument 'height': 'float' object cannot be interpreted as an integer")),
    (("add_image", b"", 1, 1, 0, 0, 1, "h"),
     (TypeError, "argument 'h': must be real number, not str")),
    (("add_colormapped_image", [0.0], 1, 1, 0, 1, bytes(1024), 1, 0, 0, 1, 1),
     (TypeError, "argument 'origin_upper': 'int' object is not an instance of 'bool'")),
    (("add_colormapped_image", [0.0], 1, 1, 0, 1, "lut", True, 0, 0, 1, 1),
     (TypeError, "argument 'lut': a str cannot be read as a sequence of items")),
    (("add_colormapped_image", [0.0], 1, 1, 0, 1, bytes(1024), True, 0, 0, 1, 1, "linear", None),
     (TypeError, "argument 'flip_x': 'None' is not an instance of 'bool'")),
]


@pytest.mark.parametrize("arguments,expected", ERRORS)
def test_argument_errors_name_the_argument_and_append_nothing(arguments, expected):
    method, *args = arguments
    assert call(method, *args) == expected


def test_negative_size_uses_the_interpreters_overflow_error():
    kind, _ = call("add_image", b"", -1, 1, 0, 0, 1, 1)
    assert kind is OverflowError


def test_builders_append_to_the_innermost_open_group():
    scene = core.Scene(10, 10)
    scene.begin_group(1, 0, 0, 1, 0, 0)
    scene.add_line_xform([0, 1], [0, 1], 1, 0, 1, 0, BLACK)
    scene.add_markers_xform([1], [1], 1, 0, 1, 0, "s", 2, BLACK)
    scene.add_image(bytes(A), 1, 1, 0, 0, 1, 1)
    assert body_lines(scene) == []   # nothing is exported while the group is open
    scene.end_group()
    lines = body_lines(scene)
    assert lines[0] == "<g>" and lines[-1] == "</g>"
    assert [line.split(" ")[0] for line in lines[1:-1]] == ["<path", "<g", "<use", "</g>", "<image"]


def test_text_signatures():
    assert core.Scene.add_band_xform.__text_signature__ == (
        '($self, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, x_scale="linear", '
        'y_scale="linear")')
    assert core.Scene.add_colormapped_image.__text_signature__ == (
        '($self, values, width, height, vmin, vmax, lut, origin_upper, x, y, w, h, '
        'norm="linear", flip_x=False)')
    assert core.Scene.add_path.__doc__ == (
        "Add a (poly)line path. `points` is a list of `(x, y)` tuples in the\n"
        "current local coordinate space (points, y-down, origin top-left).")
