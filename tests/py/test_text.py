"""The Scene text methods: the text nodes add_text appends (checked through the test probe),
measurements and metrics against numbers read independently from the font tables with fontTools,
the characters no face has, and the argument and borrow conventions.

This process runs on the DejaVu host of conftest.py: the body faces are the embedded Liberation
Sans, and the fallback chain is Fira Math then DejaVu Sans."""

import inspect
import math

import numpy as np
import pytest

import _tarnwick_core as core
import _tarnwick_probe as probe
from font_hosts import advance_sum, advances, font_bytes, glyph_ids, open_font

SNOWMAN = "\u2603"  # only DejaVu Sans has it
DIGITS = "0123456789"  # no kerning in these faces: one glyph and one advance per character

REGULAR = open_font("LiberationSans-Regular.ttf")
BOLD = open_font("LiberationSans-Bold.ttf")
FIRA = open_font("FiraMath-Regular.otf")
DEJAVU = open_font("DejaVuSans.ttf")


def text_nodes(scene):
    return probe.scene_tree(scene)


def f32(value):
    return float(np.float32(value))


def test_text_signatures():
    signatures = {
        "add_text": '($self, x, y, text, size, color=..., font="body")',
        "measure_text": '($self, text, size, font="body")',
        "font_vmetrics": '($self, size, font="body")',
        "text_decorations": '($self, size, font="body")',
        "missing_glyphs": '($self, text, font="body")',
    }
    for name, signature in signatures.items():
        assert getattr(core.Scene, name).__text_signature__ == signature
    assert str(inspect.signature(core.Scene(1, 1).add_text)) == (
        '(x, y, text, size, color=Ellipsis, font=\'body\')')


# ---- add_text ---------------------------------------------------------------------------------

def test_add_text_appends_one_shaped_run_at_the_baseline_origin():
    scene = core.Scene(100, 100)
    scene.add_text(12.5, 40.25, DIGITS, 10.3)
    [(kind, x, y, color, runs)] = text_nodes(scene)
    assert (kind, x, y, color) == ("text", 12.5, 40.25, (0, 0, 0, 255))
    [(text, size, face_index, _, font_length, glyphs)] = runs
    assert (text, size, face_index) == (DIGITS, f32(10.3), 0)
    assert font_length == len(font_bytes("LiberationSans-Regular.ttf"))
    assert [g[4] for g in glyphs] == glyph_ids(REGULAR, DIGITS)
    assert [g[3] for g in glyphs] == list(range(10))
    expected_advances = advances(REGULAR, DIGITS, 10.3)
    pen = np.float32(0)
    for glyph, advance in zip(glyphs, expected_advances):
        assert glyph[2] == advance
        assert glyph[0] == pen and glyph[1] == 0
        pen = np.float32(pen + advance)


def test_add_text_with_colour_and_selector():
    scene = core.Scene(100, 100)
    scene.add_text(0, 0, "Ab", 10, (10, 20, 30, 40), "bold")
    scene.add_text(0, 0, "Ab", 10, color=(1, 2, 3, 4), font="math")
    (_, _, _, color, [bold]), (_, _, _, _, [math_run]) = text_nodes(scene)
    assert color == (10, 20, 30, 40)
    assert bold[4] == len(font_bytes("LiberationSans-Bold.ttf"))
    assert [g[4] for g in bold[5]] == glyph_ids(BOLD, "Ab")
    assert math_run[4] == len(font_bytes("FiraMath-Regular.otf"))


def test_add_text_falls_back_per_character():
    scene = core.Scene(100, 100)
    scene.add_text(0, 0, "A" + SNOWMAN + " B", 10)
    [(_, _, _, _, runs)] = text_nodes(scene)
    assert [run[0] for run in runs] == ["A", SNOWMAN + " ", "B"]
    assert [run[4] for run in runs] == [len(font_bytes("LiberationSans-Regular.ttf")),
                                        len(font_bytes("DejaVuSans.ttf")),
                                        len(font_bytes("LiberationSans-Regular.ttf"))]
    assert runs[0][3] == runs[2][3], "the body face's buffer is shared by its runs"
    snowman = runs[1][5][0]
    assert snowman[4] == glyph_ids(DEJAVU, SNOWMAN)[0]
    assert snowman[0] == advance_sum(REGULAR, "A", 10)
    assert runs[2][5][0][0] == f32(advance_sum(REGULAR, "A", 10) + advance_sum(DEJAVU, SNOWMAN + " ", 10))


def test_add_text_goes_into_the_open_group_and_keeps_empty_text():
    scene = core.Scene(100, 100)
    scene.begin_group(1, 0, 0, 1, 0, 0)
    scene.add_text(1, 2, "in", 10)
    assert text_nodes(scene) == []
    scene.end_group()
    scene.add_text(3, 4, "", 10)
    [(kind, children), (_, x, y, _, [empty])] = text_nodes(scene)
    assert kind == "group" and children[0][0] == "text" and children[0][4][0][0] == "in"
    assert (x, y) == (3, 4)
    assert empty[0] == "" and empty[5] == []


@pytest.mark.parametrize("args,kwargs,error,message", [
    ((0, 0, "a", 10, None), {}, TypeError, "argument 'color': 'None' is not an instance of 'tuple'"),
    ((0, 0, "a", 10, (0, 0, 0)), {}, ValueError, "expected tuple of length 4, but got tuple of length 3"),
    ((0, 0, "a", 10, (0, 0, 0, 256)), {}, OverflowError, "out of range integral type conversion attempted"),
    ((0, 0, "a", 10), {"font": 1}, TypeError, "argument 'font': 'int' object is not an instance of 'str'"),
    ((0, 0, 5, 10), {}, TypeError, "argument 'text': 'int' object is not an instance of 'str'"),
    ((0, "y", "a", 10), {}, TypeError, "argument 'y': must be real number, not str"),
    ((0, 0, "a", None), {}, TypeError, "argument 'size': must be real number, not NoneType"),
    ((0, 0, "a"), {}, TypeError, "Scene.add_text() missing 1 required positional argument: 'size'"),
])
def test_add_text_argument_errors_append_nothing(args, kwargs, error, message):
    scene = core.Scene(10, 10)
    with pytest.raises(error) as info:
        scene.add_text(*args, **kwargs)
    assert type(info.value) is error
    assert str(info.value) == message
    assert text_nodes(scene) == []


def test_borrow_conventions():
    scene = core.Scene(10, 10)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        probe.with_scene_borrow(scene, False, lambda: scene.add_text(0, 0, "a", 10))
    # The borrow is checked before any argument is converted.
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        probe.with_scene_borrow(scene, False, lambda: scene.add_text(0, 0, "a", 10, None))
    readers = [lambda: scene.measure_text("a", 10), lambda: scene.font_vmetrics(10),
               lambda: scene.text_decorations(10), lambda: scene.missing_glyphs("a")]
    for read in readers:
        probe.with_scene_borrow(scene, False, read)  # shared with a reader: fine
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            probe.with_scene_borrow(scene, True, read)
    assert text_nodes(scene) == []


# ---- measurements -----------------------------------------------------------------------------

@pytest.mark.parametrize("font,face", [("body", REGULAR), ("bold", BOLD), ("math", FIRA),
                                       ("body-bold", BOLD), ("Bold", REGULAR)])
def test_measure_text_with_the_selected_face(font, face):
    assert core.Scene(1, 1).measure_text(DIGITS, 11, font) == advance_sum(face, DIGITS, 11)


def test_measure_text_has_no_fallback():
    scene = core.Scene(1, 1)
    # The snowman is measured as the body face's missing glyph (glyph 0).
    notdef = float(np.float32(REGULAR["hmtx"][".notdef"][0]) * (np.float32(10) / np.float32(2048)))
    assert scene.measure_text(SNOWMAN, 10) == notdef
    assert scene.missing_glyphs(SNOWMAN) == []


def test_measure_text_sizes():
    scene = core.Scene(1, 1)
    assert scene.measure_text("Wave", 0) == 0
    assert scene.measure_text("Wave", -10) == -scene.measure_text("Wave", 10)
    assert math.isnan(scene.measure_text("Wave", float("nan")))
    assert scene.measure_text("", 10) == 0


def vmetrics_from_tables(font, size):
    """(ascent, descent, line gap, underline offset and thickness, strikeout offset and thickness)
    from the hhea, OS/2 and post tables, in 32-bit floats."""
    s = np.float32(size) / np.float32(font["head"].unitsPerEm)
    os2, hhea, post = font["OS/2"], font["hhea"], font["post"]
    if os2.version >= 4 and os2.fsSelection & 0x80:
        asc, desc, gap = os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap
    else:
        asc, desc, gap = hhea.ascent, hhea.descent, hhea.lineGap
    values = [asc * s, -desc * s, gap * s, -post.underlinePosition * s, post.underlineThickness * s,
              -(os2.yStrikeoutPosition * s), os2.yStrikeoutSize * s]
    return [float(np.float32(np.float32(v))) for v in values]


@pytest.mark.parametrize("font,face", [("body", REGULAR), ("body-bolditalic",
                                                           open_font("LiberationSans-BoldItalic.ttf")),
                                       ("math", FIRA)])
@pytest.mark.parametrize("size", [10, 7.3])
def test_font_vmetrics_and_decorations_from_the_tables(font, face, size):
    scene = core.Scene(1, 1)
    expected = vmetrics_from_tables(face, size)
    assert list(scene.font_vmetrics(size, font)) == expected[:3]
    assert list(scene.text_decorations(size, font=font)) == expected[3:]
    descent, underline, strikeout = expected[1], expected[3], expected[5]
    assert descent > 0 and underline > 0 and strikeout < 0


def test_metrics_at_size_zero():
    scene = core.Scene(1, 1)
    assert scene.text_decorations(0) == (0, 0, 0, 0)
    assert scene.font_vmetrics(0) == (0, 0, 0)


# ---- missing_glyphs ---------------------------------------------------------------------------

@pytest.mark.parametrize("text,font,missing", [
    (" \t\n\r\x00\x1f\x7f\x85\u00a0\u2028\u3000", "body", []),
    ("a\u4e2db\u4e2d\U0001F600 \u4e2d", "body", ["\u4e2d", "\U0001F600"]),
    (SNOWMAN + "\u211d", "body", []),  # DejaVu Sans and Fira Math in the chain have them
    ("x\u4e2d", "math", ["\u4e2d"]),
    ("", "body", []),
])
def test_missing_glyphs(text, font, missing):
    assert core.Scene(1, 1).missing_glyphs(text, font) == missing


def test_missing_glyphs_argument_errors():
    scene = core.Scene(1, 1)
    with pytest.raises(TypeError) as info:
        scene.missing_glyphs(None)
    assert str(info.value) == "argument 'text': 'None' is not an instance of 'str'"
    with pytest.raises(UnicodeEncodeError):
        scene.missing_glyphs("\ud800")
