"""The Scene math methods: layout numbers against the MATH tables of both math fonts read
independently with fontTools (fractions, scripts, radicals, delimiter and big-operator variants),
the alphabet mapping against the Unicode names, tables of edge cases, deep and long labels, the
argument and borrow conventions, and renders read back by Pillow and rsvg-convert.

This process runs on the DejaVu host of conftest.py: the body faces are the embedded Liberation
Sans, so in the "sans" set letters come from Liberation Sans Italic and digits from Liberation Sans
Regular, while the math face is Fira Math (with STIX Two Math behind it)."""

import inspect
import io
import os
import subprocess
import threading
import unicodedata

import numpy as np
import pytest
from PIL import Image

import _tarnwick_core as core
import _tarnwick_probe as probe
from font_hosts import font_bytes
from math_reference import Face, f32, path_bounds

FIRA = Face("FiraMath-Regular.otf")
STIX = Face("STIXTwoMath-Regular.otf")
REGULAR = Face("LiberationSans-Regular.ttf")
ITALIC = Face("LiberationSans-Italic.ttf")
MATH_FACES = {"sans": FIRA, "stix": STIX}
FILE_OF_LENGTH = {len(font_bytes(name)): name for name in (
    "FiraMath-Regular.otf", "STIXTwoMath-Regular.otf", "DejaVuSans.ttf",
    "LiberationSans-Regular.ttf", "LiberationSans-Italic.ttf", "LiberationSans-Bold.ttf",
    "LiberationSans-BoldItalic.ttf")}

SIZE = 20
TOL = 1e-3


@pytest.fixture(params=["sans", "stix"])
def fontset(request):
    core.set_mathtext_fontset(request.param)
    yield request.param
    core.set_mathtext_fontset("sans")


@pytest.fixture
def stix():
    core.set_mathtext_fontset("stix")
    yield
    core.set_mathtext_fontset("sans")


def nodes(label, size=SIZE, **kwargs):
    scene = core.Scene(100, 100)
    scene.add_math(0, 0, label, size, **kwargs)
    return probe.scene_tree(scene)


def texts(tree):
    return [n for n in tree if n[0] == "text"]


def paths(tree):
    return [n for n in tree if n[0] == "path"]


def run_of(node):
    [run] = node[4]
    return run


def file_of(node):
    return FILE_OF_LENGTH[run_of(node)[4]]


# ---- independent model of a glyph in the default style ----------------------------------------

class Glyph:
    """A character as the default style draws it: its face, glyph name and box at a size."""

    def __init__(self, c, size, fontset):
        self.size = f32(size)
        if fontset == "stix":
            self.face, self.char = STIX, math_italic(c)
        elif c.isdigit():
            self.face, self.char = REGULAR, c
        else:
            self.face, self.char = ITALIC, c
        self.name = self.face.name(self.char)
        self.width, self.ascent, self.depth = self.face.box(self.char, size)
        self.from_math = fontset == "stix"
        if self.from_math:
            self.italic = self.face.italic(self.name, size)
        else:  # a body face leaning past its advance
            b = self.face.bounds(self.name)
            self.italic = max(self.face.scale(size) * f32(b[2]) - self.width, f32(0))

    def cut_in(self, corner, height):
        return self.face.cut_in(self.name, corner, height, self.size) if self.from_math else f32(0)


def math_italic(c):
    if c == "h":
        return "\u210e"
    if c.isalpha() and c.isascii():
        return unicodedata.lookup(f"MATHEMATICAL ITALIC {'CAPITAL' if c.isupper() else 'SMALL'} "
                                  f"{c.upper()}")
    return c


def script_size(face, size=SIZE):
    return max(f32(size) * f32(face.constant("ScriptPercentScaleDown")) / f32(100), f32(4))


# ---- fractions, scripts, radicals, delimiters and big operators ------------------------------

def test_fraction_gaps_and_rule_follow_the_math_constants(fontset):
    face = MATH_FACES[fontset]
    part = script_size(face)
    n, d = Glyph("1", part, fontset), Glyph("2", part, fontset)
    half_rule = face.constant("FractionRuleThickness", SIZE) / f32(2)
    axis = face.constant("AxisHeight", SIZE)
    u = max(face.constant("FractionNumeratorShiftUp", SIZE),
            face.constant("FractionNumeratorGapMin", SIZE) + half_rule + n.depth + axis)
    v = max(face.constant("FractionDenominatorShiftDown", SIZE),
            face.constant("FractionDenominatorGapMin", SIZE) + half_rule + d.ascent - axis)
    pad = f32(0.12) * f32(SIZE)
    w = max(n.width, d.width)

    tree = nodes("$\\frac{1}{2}$")
    numerator, denominator = texts(tree)
    [rule] = paths(tree)
    assert numerator[2] == pytest.approx(-u, abs=TOL)
    assert denominator[2] == pytest.approx(v, abs=TOL)
    assert numerator[1] == pytest.approx(pad + (w - n.width) / 2, abs=TOL)
    assert file_of(numerator) == (("STIXTwoMath-Regular.otf") if fontset == "stix"
                                  else "LiberationSans-Regular.ttf")
    x0, y0, x1, y1 = path_bounds(rule[1])
    assert (y0, y1) == pytest.approx((-axis - half_rule, half_rule - axis), abs=TOL)
    assert (x0, x1) == pytest.approx((0.25 * pad, w + 1.75 * pad), abs=TOL)
    assert rule[2] == (0, 0, 0, 255) and rule[3] is None
    width, ascent, depth = core.Scene(1, 1).measure_math("$\\frac{1}{2}$", SIZE)
    assert (width, ascent, depth) == pytest.approx((w + 2 * pad, n.ascent + u, v + d.depth), abs=TOL)


def test_binomial_uses_fixed_gaps_and_no_rule(fontset):
    face = MATH_FACES[fontset]
    part = script_size(face)
    n = Glyph("1", part, fontset)
    axis = face.constant("AxisHeight", SIZE)
    u = max(face.constant("FractionNumeratorShiftUp", SIZE),
            f32(0.05) * f32(SIZE) + n.depth + axis)
    tree = nodes("$\\binom{1}{2}$")
    digits = [n for n in texts(tree) if run_of(n)[0].isdigit()]
    assert [run_of(n)[0] for n in digits] == ["1", "2"]
    assert digits[0][2] == pytest.approx(-u, abs=TOL)
    # Only the two parentheses are paths (or glyphs): no rule.
    assert len(paths(tree)) + len(texts(tree)) == 4


def side_script_layout(base, sup, sub, face):
    """Positions of the scripts of one nucleus by the OpenType MATH rules."""
    c = {k: face.constant(k, SIZE) for k in (
        "SuperscriptShiftUp", "SuperscriptBaselineDropMax", "SuperscriptBottomMin",
        "SubscriptShiftDown", "SubscriptBaselineDropMin", "SubscriptTopMax", "SubSuperscriptGapMin",
        "SuperscriptBottomMaxWithSubscript", "SpaceAfterScript")}
    x0, i = base.width, base.italic
    u = v = None
    if sup is not None:
        u = max(c["SuperscriptShiftUp"], base.ascent - c["SuperscriptBaselineDropMax"],
                sup.depth + c["SuperscriptBottomMin"])
    if sub is not None:
        v = max(c["SubscriptShiftDown"], base.depth + c["SubscriptBaselineDropMin"])
        if sup is None:
            v = max(v, sub.ascent - c["SubscriptTopMax"])
    if sup is not None and sub is not None:
        gap = (u - sup.depth) - (sub.ascent - v)
        if gap < c["SubSuperscriptGapMin"]:
            v += c["SubSuperscriptGapMin"] - gap
            d = c["SuperscriptBottomMaxWithSubscript"] - (u - sup.depth)
            if d > 0:
                u, v = u + d, v - d
    out = {}
    if sup is not None:
        out["sup"] = (x0 + i + base.cut_in("TopRight", u) + sup.cut_in("BottomLeft", u), -u)
    if sub is not None:
        out["sub"] = (x0 + base.cut_in("BottomRight", -v) + sub.cut_in("TopLeft", -v), v)
    ends = [out["sup"][0] + sup.width] if sup is not None else []
    ends += [out["sub"][0] + sub.width] if sub is not None else []
    out["width"] = max(ends) + c["SpaceAfterScript"]
    return out


@pytest.mark.parametrize("label,base,sup,sub", [
    ("$f^2$", "f", "2", None), ("$x_i$", "x", None, "i"), ("$x_i^2$", "x", "2", "i"),
    ("$P^{k}_{j}$", "P", "k", "j"), ("$V_a$", "V", None, "a"), ("$T^j$", "T", "j", None),
])
def test_script_shifts_italic_corrections_and_cut_in_kerns(fontset, label, base, sup, sub):
    face = MATH_FACES[fontset]
    small = script_size(face)
    nucleus = Glyph(base, SIZE, fontset)
    up = Glyph(sup, small, fontset) if sup else None
    down = Glyph(sub, small, fontset) if sub else None
    expected = side_script_layout(nucleus, up, down, face)
    tree = texts(nodes(label))
    by_text = {run_of(n)[0]: n for n in tree}
    for key, glyph in (("sup", up), ("sub", down)):
        if glyph is not None:
            node = by_text[glyph.char]
            assert (node[1], node[2]) == pytest.approx(expected[key], abs=TOL), key
            assert run_of(node)[1] == pytest.approx(float(small))
    width, _, _ = core.Scene(1, 1).measure_math(label, SIZE)
    assert width == pytest.approx(expected["width"], abs=TOL)


def test_stix_kerns_move_scripts(stix):
    # The test above would pass with zero kerns if the fonts had none where it looks: make sure
    # STIX Two Math's kern tables are really met by one of its labels.
    face = STIX
    nucleus, sub = Glyph("V", SIZE, "stix"), Glyph("a", script_size(face), "stix")
    v = side_script_layout(nucleus, None, sub, face)["sub"][1]
    assert nucleus.cut_in("BottomRight", -v) + sub.cut_in("TopLeft", -v) != 0


def test_radical_gaps_rule_and_variant(fontset):
    face = MATH_FACES[fontset]
    body = Glyph("x", SIZE, fontset)
    gap = face.constant("RadicalVerticalGap", SIZE)
    rule = face.constant("RadicalRuleThickness", SIZE)
    extra = face.constant("RadicalExtraAscender", SIZE)
    target = rule + gap + body.ascent + body.depth
    variant = face.variant_for(face.name("\u221a"), target, SIZE)
    s = face.scale(SIZE)
    vb = face.bounds(variant)
    advance = face.advance(variant, SIZE)
    top = body.ascent + gap + rule

    tree = nodes("$\\sqrt{x}$")
    sign, bar = paths(tree)
    [x] = texts(tree)
    sx0, sy0, sx1, sy1 = path_bounds(sign[1])
    assert sy0 == pytest.approx(-top, abs=TOL)
    assert sy1 - sy0 == pytest.approx(s * f32(vb[3] - vb[1]), abs=TOL)
    assert path_bounds(bar[1]) == pytest.approx(
        (advance, -top, advance + body.width, -(gap + body.ascent)), abs=TOL)
    assert (x[1], x[2]) == pytest.approx((advance, 0), abs=TOL)
    width, ascent, depth = core.Scene(1, 1).measure_math("$\\sqrt{x}$", SIZE)
    assert (width, ascent) == pytest.approx((advance + body.width, top + extra), abs=TOL)


def delimiter_check(label, inner, face):
    """The left delimiter of `label` against the variant the MATH table gives for `inner`'s
    extents; returns the variant's name."""
    axis = face.constant("AxisHeight", SIZE)
    _, a, d = core.Scene(1, 1).measure_math(inner, SIZE)
    target = 2 * max(f32(a) - axis, axis + f32(d), f32(0))
    base = face.name("(")
    variant = face.variant_for(base, target, SIZE)
    s = face.scale(SIZE)
    vb = face.bounds(variant)
    first = nodes(label)[0]
    if variant == base:
        assert first[0] == "text" and run_of(first)[5][0][4] == face.gid("(")
        assert first[2] == pytest.approx(s * f32(vb[1] + vb[3]) / f32(2) - axis, abs=TOL)
    else:
        assert first[0] == "path"
        x0, y0, x1, y1 = path_bounds(first[1])
        assert y1 - y0 == pytest.approx(s * f32(vb[3] - vb[1]), abs=TOL)
        assert (y0 + y1) / 2 == pytest.approx(-axis, abs=TOL)  # centred on the axis
    return variant


def test_delimiter_variant_choice(fontset):
    face = MATH_FACES[fontset]
    inner = "\\frac{\\frac{1}{2}}{\\frac{3}{4}}"
    chosen = delimiter_check(f"$\\left({inner}\\right)$", f"${inner}$", face)
    assert chosen != face.name("(")  # a grown variant was needed
    assert delimiter_check("$\\left(x\\right)$", "$x$", face) == face.name("(")
    rows = "\\\\".join(["x"] * 60)
    matrix = f"\\begin{{matrix}}{rows}\\end{{matrix}}"
    # Taller than every variant: the largest one.
    assert delimiter_check(f"$\\left({matrix}\\right)$", f"${matrix}$", face) == \
        face.vertical_variants(face.name("("))[-1][0]


def test_big_operator_variants(fontset):
    face = MATH_FACES[fontset]
    s = face.scale(SIZE)
    axis = face.constant("AxisHeight", SIZE)
    name = face.name("\u2211")
    display = face.variant_for(name, face.constant("DisplayOperatorMinHeight", SIZE), SIZE)
    assert display != name
    [path] = nodes("$\\displaystyle\\sum$")
    vb = face.bounds(display)
    x0, y0, x1, y1 = path_bounds(path[1])
    assert y1 - y0 == pytest.approx(s * f32(vb[3] - vb[1]), abs=TOL)
    assert (y0 + y1) / 2 == pytest.approx(-axis, abs=TOL)
    # In text style the glyph itself, as a run from the math face, centred on the axis.
    [text] = nodes("$\\sum$")
    b = face.bounds(name)
    assert run_of(text)[5][0][4] == face.gid("\u2211")
    assert text[2] == pytest.approx(s * f32(b[1] + b[3]) / f32(2) - axis, abs=TOL)
    # Integrals keep their scripts at the side in display style.
    integral = nodes("$\\displaystyle\\int_0^1$")
    ix0, _, ix1, _ = path_bounds(paths(integral)[0][1])
    [sub] = [n for n in texts(integral) if run_of(n)[0] == "0"]
    assert sub[1] > (ix0 + ix1) / 2


# ---- alphabets ---------------------------------------------------------------------------------

STYLE_NAMES = {"mathbf": "BOLD", "mathit": "ITALIC", "mathbfit": "BOLD ITALIC",
               "mathbb": "DOUBLE-STRUCK", "mathcal": "SCRIPT", "mathscr": "SCRIPT",
               "mathfrak": "FRAKTUR", "mathsf": "SANS-SERIF", "mathsfbf": "SANS-SERIF BOLD",
               "mathtt": "MONOSPACE", None: "ITALIC"}
LETTERLIKE_PREFIX = {"DOUBLE-STRUCK": "DOUBLE-STRUCK", "SCRIPT": "SCRIPT",
                     "FRAKTUR": "BLACK-LETTER", "ITALIC": None}
DIGIT_NAMES = ["ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"]


def expected_character(style, c):
    """The character Unicode names for `c` in a math alphabet, with the Letterlike holes."""
    if c.isdigit():
        try:
            return unicodedata.lookup(f"MATHEMATICAL {style} DIGIT {DIGIT_NAMES[int(c)]}")
        except KeyError:
            return c  # the style has no digits
    case = "CAPITAL" if c.isupper() else "SMALL"
    try:
        return unicodedata.lookup(f"MATHEMATICAL {style} {case} {c.upper()}")
    except KeyError:  # a hole: the letter lives in Letterlike Symbols
        if style == "ITALIC" and c == "h":
            return unicodedata.lookup("PLANCK CONSTANT")
        return unicodedata.lookup(f"{LETTERLIKE_PREFIX[style]} {case} {c.upper()}")


def test_alphabet_mapping_against_unicode_names(stix):
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    holes = 0
    for command, style in STYLE_NAMES.items():
        source = "".join(f"\\{command}{{{c}}}" if command else c for c in letters)
        drawn = [run_of(n)[0] for n in texts(nodes(f"${source}$"))]
        expected = [expected_character(style, c) for c in letters]
        assert drawn == expected, command
        holes += sum(0x2100 <= ord(e) <= 0x214F for e in expected)
        for node, e in zip(texts(nodes(f"${source}$")), expected):
            assert run_of(node)[5][0][4] == STIX.gid(e)  # the mapped character's own glyph
    assert holes == 2 + 2 * 11 + 7 + 5  # h twice (italic, default); script twice; ...


def test_greek_in_the_default_style(stix):
    greek = "".join(chr(c) for c in range(0x3B1, 0x3CA))
    drawn = "".join(run_of(n)[0] for n in texts(nodes(f"${greek}\\Gamma\\mathbf{{\\alpha}}$")))
    names = [unicodedata.name(c) for c in drawn]
    assert all(n.startswith("MATHEMATICAL ITALIC SMALL ") for n in names[:len(greek)])
    assert names[len(greek):] == ["GREEK CAPITAL LETTER GAMMA", "GREEK SMALL LETTER ALPHA"]


# ---- edge cases --------------------------------------------------------------------------------

@pytest.mark.parametrize("label,drawn", [
    ("E = mc^2", ["E = mc^2"]),             # no dollar sign: plain text, caret and all
    ("a\\$b", ["a$b"]),                     # an escaped dollar sign: one text segment
    ("\\\\$x$", ["\\$x"]),                  # the second backslash escapes the dollar sign
    ("$$", []),                             # only empty segments: nothing drawn
    ("$\\{\\}$", ["{", "}"]),               # unknown one-character words draw themselves
    ("$\\sfrac{1}{2}$", ["s", "f", "r", "a", "c", "1", "2"]),
    ("$\\operatorname{arg\\,max}$", list("arg\\,max")),
    ("$\\text{a \\alpha}$", ["a \\alpha"]),
    ("$a\\right)b$", ["a", "b"]),          # a stray \right consumes its delimiter
    ("$\\left.x\\right.$", ["x"]),
    ("${a$", ["a"]),                        # an unclosed group runs to the end
    ("$}$", ["}"]),                         # a lone closing brace is a brace
])
def test_labels_draw_these_texts(label, drawn):
    assert [run_of(n)[0] for n in texts(nodes(label))] == drawn


@pytest.mark.parametrize("label,unknown", [
    ("$\\foo$ and $\\qux\\baz$", ["foo", "qux", "baz"]),
    ("\\foo \\bar", []),                    # no dollar sign: no math
    ("a\\$b", []),
    ("$\\{\\sfrac\\end\\vert\\lbrace$", ["{", "sfrac", "end", "vert", "lbrace"]),
    ("$x\\", [""]),                        # a backslash ending the source: the empty name
    ("$\\foo\\foo$", ["foo", "foo"]),
    ("$\\left\\bogus x\\right)$", []),      # unknown delimiter names are not reported
    ("$\\alpha\\frac{a}{b}\\sqrt[3]{x}\\mathbb{R}\\,\\hat{a}\\textcolor{#f00}{a}$", []),
])
def test_unknown_commands(label, unknown):
    assert core.Scene(1, 1).math_unknown_commands(label, 10) == unknown


def test_empty_label_is_one_empty_run_with_the_body_metrics():
    scene = core.Scene(10, 10)
    ascent, descent, _ = scene.font_vmetrics(12)
    assert scene.measure_math("", 12) == pytest.approx((0, ascent, descent))
    [node] = nodes("", 12)
    assert run_of(node)[0] == "" and run_of(node)[5] == []
    assert core.Scene(1, 1).measure_math("$$", 12) == (0, 0, 0)


def test_segments_join_side_by_side():
    scene = core.Scene(1, 1)
    parts = [scene.measure_math(p, 10) for p in ("a", "$b$", "c")]
    joined = scene.measure_math("a$b$c", 10)
    assert joined[0] == pytest.approx(sum(p[0] for p in parts), abs=1e-4)
    assert joined[1] == max(p[1] for p in parts)
    xs = [n[1] for n in texts(nodes("a$b$c", 10))]
    assert xs == pytest.approx([0, parts[0][0], parts[0][0] + parts[1][0]], abs=1e-4)


def test_colours_positions_and_node_kinds():
    tree = nodes("$\\textcolor{#00c}{a\\textcolor{#c00}{b}}c\\colorbox{#ff000080}{d}\\hat{e}$",
                 10, color=(1, 2, 3, 255))
    kinds = [(n[0], run_of(n)[0] if n[0] == "text" else None) for n in tree]
    assert kinds == [("text", "a"), ("text", "b"), ("text", "c"), ("path", None), ("text", "d"),
                     ("text", "e"), ("path", None)]
    assert [n[3] for n in texts(tree)] == [(0, 0, 204, 255), (204, 0, 0, 255), (1, 2, 3, 255),
                                           (1, 2, 3, 255), (1, 2, 3, 255)]
    box, accent = paths(tree)
    assert box[2] == (255, 0, 0, 128) and box[3] is None and box[4] == 0
    assert accent[2] is None and accent[3][1:] == ((1, 2, 3, 255), 1, 1, None)
    assert accent[3][0] == pytest.approx(0.7)
    # The call's x and y are taken as 32-bit floats before the offsets are added.
    scene = core.Scene(10, 10)
    scene.add_math(0.1, 1e-9, "$x$", 10)
    [node] = probe.scene_tree(scene)
    assert (node[1], node[2]) == (float(f32(0.1)), float(f32(1e-9)))


def test_math_goes_into_the_open_group():
    scene = core.Scene(10, 10)
    scene.begin_group(1, 0, 0, 1, 0, 0)
    scene.add_math(0, 0, "$\\frac{a}{b}$", 10)
    scene.end_group()
    [(kind, children)] = probe.scene_tree(scene)
    assert kind == "group" and [c[0] for c in children] == ["text", "text", "path"]


# ---- deep and long labels ----------------------------------------------------------------------

DEEP_LABELS = ["$" + "{" * 100_000 + "$", "$" + "x^" * 100_000 + "$",
               "$" + "\\frac{" * 10_000 + "$", "$" + "\\left(" * 20_000 + "$",
               "$" + "\\begin{matrix}" * 8_000 + "$", "$" + "\\sqrt[" * 20_000 + "$",
               "$" + "x_{" * 40_000 + "$", "$" + "\\textcolor{#f00}{" * 7_000 + "$"]


def test_deep_labels_on_the_smallest_thread_stack():
    results = []

    def work():
        scene = core.Scene(10, 10)
        for label in DEEP_LABELS:
            results.append((scene.measure_math(label, 10), scene.math_unknown_commands(label, 10)))
            scene.add_math(0, 0, label, 10)

    previous = threading.stack_size(256 * 1024)
    try:
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert len(results) == len(DEEP_LABELS)
    assert all(w > 0 and np.isfinite(w) for (w, _, _), _ in results)


def test_past_the_nesting_limit_the_rest_is_plain_characters():
    tree = nodes("$" + "{" * 1000 + "x" + "}" * 1000 + "$", 10)
    drawn = "".join(run_of(n)[0] for n in texts(tree))
    # Some braces are parsed as groups, the rest drawn: every x, brace and closing brace past
    # the limit is one glyph, and the label ends with the closing braces it still has.
    assert drawn.count("x") == 1 and drawn.startswith("{") and drawn.endswith("}")
    assert 900 < drawn.count("{") < 1000


# ---- conventions -------------------------------------------------------------------------------

def test_math_signatures():
    signatures = {
        "add_math": '($self, x, y, text, size, color=..., font="body")',
        "measure_math": '($self, text, size, font="body")',
        "math_unknown_commands": '($self, text, size, font="body")',
    }
    for name, signature in signatures.items():
        assert getattr(core.Scene, name).__text_signature__ == signature
    assert str(inspect.signature(core.Scene(1, 1).measure_math)) == "(text, size, font='body')"


@pytest.mark.parametrize("args,kwargs,error,message", [
    ((0, 0, "$a$", 10, None), {}, TypeError,
     "argument 'color': 'None' is not an instance of 'tuple'"),
    ((0, 0, "$a$", 10, (0, 0, 0)), {}, ValueError,
     "expected tuple of length 4, but got tuple of length 3"),
    ((0, 0, "$a$", 10), {"font": 1}, TypeError,
     "argument 'font': 'int' object is not an instance of 'str'"),
    ((0, 0, 5, 10), {}, TypeError, "argument 'text': 'int' object is not an instance of 'str'"),
    (("x", 0, "$a$", 10), {}, TypeError, "argument 'x': must be real number, not str"),
    ((0, 0, "$a$"), {}, TypeError,
     "Scene.add_math() missing 1 required positional argument: 'size'"),
])
def test_add_math_argument_errors_append_nothing(args, kwargs, error, message):
    scene = core.Scene(10, 10)
    with pytest.raises(error) as info:
        scene.add_math(*args, **kwargs)
    assert type(info.value) is error and str(info.value) == message
    assert probe.scene_tree(scene) == []


def test_measure_and_unknown_argument_errors():
    scene = core.Scene(10, 10)
    for method in (scene.measure_math, scene.math_unknown_commands):
        with pytest.raises(TypeError) as info:
            method("$a$", None)
        assert str(info.value) == "argument 'size': must be real number, not NoneType"


def test_math_borrow_conventions():
    scene = core.Scene(10, 10)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        probe.with_scene_borrow(scene, False, lambda: scene.add_math(0, 0, "$a$", 10))
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        probe.with_scene_borrow(scene, False, lambda: scene.add_math(0, 0, None, 10))
    for read in (lambda: scene.measure_math("$a$", 10),
                 lambda: scene.math_unknown_commands("$a$", 10)):
        probe.with_scene_borrow(scene, False, read)
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            probe.with_scene_borrow(scene, True, read)


def test_selector_chooses_the_body_faces():
    bold = texts(nodes("$x2$", 10, font="bold italic"))
    assert [file_of(n) for n in bold] == ["LiberationSans-BoldItalic.ttf",
                                          "LiberationSans-Bold.ttf"]
    plain = texts(nodes("a$x$", 10, font="bold"))
    assert file_of(plain[0]) == "LiberationSans-Bold.ttf"


# ---- real consumers ----------------------------------------------------------------------------

GALLERY = [
    r"$\frac{a+b}{c} = \sqrt[3]{x^2_i}\quad\binom{n}{k}$",
    r"$\displaystyle\sum_{i=1}^{n} i^2 \int_0^\infty e^{-x}\,dx$",
    r"$\left(\frac{1}{2}\right) \begin{pmatrix} a & b \\ c & d \end{pmatrix}$",
    r"$\hat{x}\,\vec{v}\,\textcolor{#c00}{\mathbb{R}}\,\colorbox{#ff0}{\mathcal{L}}$",
]


def gallery_scene():
    scene = core.Scene(300, 40 * len(GALLERY))
    for i, label in enumerate(GALLERY):
        scene.add_math(5, 30 + 40 * i, label, 14)
    return scene


def test_png_of_math_has_ink_in_every_row(fontset):
    image = Image.open(io.BytesIO(gallery_scene().to_png(72))).convert("RGBA")
    alpha = np.asarray(image)[:, :, 3]
    for i in range(len(GALLERY)):
        assert alpha[40 * i:40 * (i + 1)].max() > 200


def test_svg_of_math_renders_with_rsvg(fontset, tmp_path):
    svg = gallery_scene().to_svg()
    assert "<text" in svg and "<path" in svg
    path = tmp_path / "math.svg"
    path.write_text(svg)
    out = tmp_path / "math.png"
    subprocess.run(["rsvg-convert", "-o", str(out), str(path)], check=True, timeout=60)
    assert np.asarray(Image.open(out).convert("RGBA"))[:, :, 3].max() > 200
