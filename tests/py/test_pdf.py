"""Scene.to_pdf, read by real consumers: qpdf checks every document and shows its objects,
pdffonts lists the embedded subsets, pdftotext extracts the text, pdfinfo shows the metadata and
the structure tree, and pdftoppm renders pages that must match to_png of the same scene."""

import base64
import hashlib
import io
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
import pytest
from PIL import Image

import _tarnwick_core as core
from export_checks import assert_mutation_is_refused
from test_svg import demo_like_scene

NAN = float("nan")
BLACK = (0, 0, 0, 255)

pytestmark = pytest.mark.skipif(
    any(shutil.which(tool) is None for tool in ("qpdf", "pdffonts", "pdftotext", "pdfinfo", "pdftoppm")),
    reason="qpdf and poppler-utils are needed")


# ---- the consumers ------------------------------------------------------------------------------

def run_tool(args, data):
    """The tool's standard output for a document written to a temporary file; the tool must
    succeed."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        done = subprocess.run(args + [f.name], capture_output=True)
    assert done.returncode == 0, done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
    return done.stdout, done.stderr


def checked(data):
    """The document after `qpdf --check` found nothing wrong with it."""
    out, err = run_tool(["qpdf", "--check"], data)
    assert b"No syntax or stream encoding errors found" in out, out + err
    assert b"WARNING" not in out + err
    return data


def objects(data):
    """Every object as qpdf reads it: {"n 0 R": value or {"dict":..., "data": bytes}}."""
    out, _ = run_tool(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized"],
                      checked(data))
    found = {}
    for key, value in json.loads(out)["qpdf"][1].items():
        if not key.startswith("obj:"):
            continue
        if "stream" in value:
            stream = value["stream"]
            found[key[4:]] = {"dict": stream["dict"], "data": base64.b64decode(stream.get("data", ""))}
        else:
            found[key[4:]] = value["value"]
    return found


def fonts(data):
    """pdffonts' rows as dictionaries."""
    out, _ = run_tool(["pdffonts"], checked(data))
    lines = out.decode().splitlines()
    assert lines[0].split()[:3] == ["name", "type", "encoding"]
    rows = []
    for line in lines[2:]:
        name, *kind, encoding, emb, sub, uni, _, _ = line.split()
        rows.append({"name": name, "type": " ".join(kind), "encoding": encoding, "emb": emb,
                     "sub": sub, "uni": uni})
    return rows


def pdftotext(data):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "doc.pdf")
        with open(path, "wb") as f:
            f.write(checked(data))
        done = subprocess.run(["pdftotext", "-enc", "UTF-8", "-nopgbrk", path, "-"], capture_output=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.decode()


def info(data, *options):
    out, _ = run_tool(["pdfinfo", *options], checked(data))
    return out.decode()


def rendered(data, dpi):
    """The page rendered by pdftoppm as an RGB array."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "doc.pdf")
        with open(path, "wb") as f:
            f.write(checked(data))
        done = subprocess.run(["pdftoppm", "-r", str(dpi), "-png", "-singlefile", path,
                               os.path.join(folder, "page")], capture_output=True)
        assert done.returncode == 0 and not done.stderr, done.stderr
        return np.asarray(Image.open(os.path.join(folder, "page.png")).convert("RGB")).astype(int)


def raster(scene, dpi):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi))).convert("RGB")).astype(int)


def assert_renders_alike(scene, resolution=72, mean_limit=4, **kwargs):
    """pdftoppm's rendering of the PDF at `resolution` matches to_png up to anti-aliasing: nearly
    every pixel agrees closely, and the few that do not lie on edges. (Poppler widens lines
    thinner than a pixel to a whole pixel: scenes compared here keep their lines wider.)"""
    pdf = rendered(scene.to_pdf(**kwargs), resolution)
    png = raster(scene, resolution)
    h, w = min(pdf.shape[0], png.shape[0]), min(pdf.shape[1], png.shape[1])
    assert abs(pdf.shape[0] - png.shape[0]) <= 1 and abs(pdf.shape[1] - png.shape[1]) <= 1
    difference = np.abs(pdf[:h, :w] - png[:h, :w]).max(axis=2)
    assert difference.mean() < mean_limit, difference.mean()
    assert (difference > 64).mean() < 0.02, (difference > 64).mean()
    return pdf


# ---- the method ---------------------------------------------------------------------------------

def test_signature_and_docstring():
    assert core.Scene.to_pdf.__text_signature__ == "($self, tagged=False, title=None, alt=None, dpi=...)"
    assert core.Scene.to_pdf.__doc__ == (
        "Render to PDF bytes (real, embedded/subsetted, editable text). When\n"
        "`tagged` is set, emit a tagged/accessible PDF whose content is one\n"
        "`Figure` structure element carrying `alt` text, plus document metadata.")


@pytest.mark.parametrize("args,kwargs,message", [
    (("yes",), {}, "argument 'tagged': 'str' object is not an instance of 'bool'"),
    ((True, 3), {}, "argument 'title': 'int' object is not an instance of 'str'"),
    ((), {"alt": b"x"}, "argument 'alt': 'bytes' object is not an instance of 'str'"),
    ((), {"dpi": "x"}, "argument 'dpi': must be real number, not str"),
    ((), {"dpi": None}, "argument 'dpi': must be real number, not NoneType"),
    # Parameters convert in order: the first bad one is reported.
    ((1, 2, 3, "x"), {}, "argument 'tagged': 'int' object is not an instance of 'bool'"),
    ((True, None, 5), {"dpi": "x"}, "argument 'alt': 'int' object is not an instance of 'str'"),
    ((), {"scale": 2}, "Scene.to_pdf() got an unexpected keyword argument 'scale'"),
    ((False, None, None, 72, 1), {},
     "Scene.to_pdf() takes from 0 to 4 positional arguments but 5 were given"),
])
def test_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as error:
        core.Scene(10, 10).to_pdf(*args, **kwargs)
    assert type(error.value) is TypeError
    assert str(error.value) == message


@pytest.mark.parametrize("size,message", [
    ((0, 432), "figure size must be positive, got 0 x 432 pt"),
    ((612, -1), "figure size must be positive, got 612 x -1 pt"),
    ((-0.0, 5), "figure size must be positive, got -0 x 5 pt"),
    ((NAN, 5), "figure size must be positive, got NaN x 5 pt"),
    ((5, math.inf), "figure size must be positive, got 5 x inf pt"),
    ((1e39, 10), "figure size must be positive, got 1" + "0" * 39 + " x 10 pt"),
    # Finite in 32 bits, beyond what the page box holds: the size error, not an internal fault.
    ((3.4028234663852886e38, 10), "figure size must be positive, got 34028234663852886" + "0" * 22 + " x 10 pt"),
    ((10, 3.402823364973241e38), "figure size must be positive, got 10 x 3402823364973241" + "0" * 23 + " pt"),
])
def test_size_errors(size, message):
    for tagged in (False, True):
        with pytest.raises(ValueError) as error:
            core.Scene(*size).to_pdf(tagged)
        assert type(error.value) is ValueError
        assert str(error.value) == message


def test_an_empty_scene_is_one_page_of_its_size():
    data = checked(core.Scene(612, 432.5).to_pdf())
    assert data.startswith(b"%PDF-1.7\n")
    text = info(data)
    assert "Pages:           1" in text
    assert "Page size:       612 x 432.5 pts" in text
    assert "Tagged:          no" in text
    assert "Producer" not in text and "Title" not in text


def test_defaults_and_keywords():
    scene = core.Scene(50, 40)
    scene.add_path([(0, 0), (50, 40)], stroke_color=(200, 0, 0, 255))
    assert scene.to_pdf() == scene.to_pdf(False, None, None, 200.0)
    assert scene.to_pdf(True) == scene.to_pdf(tagged=True, alt="figure")
    # Untagged documents ignore the title and the alternative text.
    assert scene.to_pdf(title="T", alt="A") == scene.to_pdf()


# ---- tagging and metadata -----------------------------------------------------------------------

def structure(data):
    """(alternative text, title) of every Figure element, and the catalog, read through qpdf."""
    found = objects(data)
    figures = [(v.get("/Alt"), v.get("/T")) for v in found.values()
               if isinstance(v, dict) and v.get("/S") == "/Figure"]
    [catalog] = [v for v in found.values() if isinstance(v, dict) and v.get("/Type") == "/Catalog"]
    return figures, catalog


def test_tagged_documents_have_one_figure_with_its_alternative_text():
    scene = core.Scene(200, 60)
    scene.add_text(10, 30, "Tagged text", 12, BLACK)
    data = scene.to_pdf(tagged=True, title="Pr\u00e9sentation \u03a9", alt="A chart (with parens)")
    text = info(data)
    assert "Title:           Pr\u00e9sentation \u03a9" in text
    assert "Producer:        tarnwick" in text
    assert "Tagged:          yes" in text
    assert "Metadata Stream: yes" in text
    assert info(data, "-struct-text").splitlines() == [
        'Figure "A chart (with parens)"', '  "Tagged text"']
    figures, catalog = structure(data)
    assert figures == [("u:A chart (with parens)", "u:A chart (with parens)")]
    assert catalog["/Lang"] == "u:en"
    assert catalog["/MarkInfo"] == {"/Marked": True}
    metadata = info(data, "-meta")
    assert "<pdf:Producer>tarnwick</pdf:Producer>" in metadata
    assert "Pr\u00e9sentation \u03a9" in metadata and "<rdf:li>en</rdf:li>" in metadata


def test_tagged_defaults_and_an_empty_scene():
    data = core.Scene(100, 50).to_pdf(tagged=True)
    figures, catalog = structure(data)
    assert figures == [("u:figure", "u:figure")]
    assert "Title" not in info(data)
    assert info(data, "-struct").splitlines() == ["Figure \"figure\""]


def test_untagged_documents_carry_no_structure_or_metadata():
    figures, catalog = structure(core.Scene(100, 50).to_pdf(title="T", alt="A"))
    assert figures == []
    assert "/Lang" not in catalog and "/StructTreeRoot" not in catalog


# ---- fonts and text -----------------------------------------------------------------------------

@pytest.fixture
def dejavu():
    """DejaVu Sans (the test host's one font, which ligates "fi" and "ffi") as the body face."""
    previous = core.get_sans_serif()
    core.set_sans_serif(["DejaVu Sans"])
    assert core.resolved_font_name() == "DejaVu Sans"
    yield
    core.set_sans_serif(previous)


def test_fonts_are_embedded_subsets_with_unicode_maps(dejavu):
    scene = core.Scene(300, 100)
    scene.add_text(10, 30, "Regular text", 12, BLACK)
    scene.add_text(10, 50, "Bold text", 12, BLACK, "bold")
    scene.add_text(10, 70, "Regular again", 12, BLACK)
    rows = fonts(scene.to_pdf())
    assert len(rows) == 2
    for row in rows:
        assert row["type"] == "CID TrueType" and row["encoding"] == "Identity-H"
        assert (row["emb"], row["sub"], row["uni"]) == ("yes", "yes", "yes")
        tag, _, name = row["name"].partition("+")
        assert len(tag) == 6 and tag.isupper() and name.startswith("DejaVuSans")


def test_text_is_extracted_with_ligatures_and_other_scripts(dejavu):
    scene = core.Scene(400, 120)
    scene.add_text(10, 30, "office fish", 14, BLACK)
    scene.add_text(10, 60, "\u03a9\u03bc\u03ad\u03b3\u03b1 \u043f\u0440\u0438\u0432\u0435\u0442", 14, BLACK)
    scene.add_text(10, 90, "a < b & \"c\"", 14, (200, 0, 0, 128))
    data = scene.to_pdf()
    lines = [line for line in pdftotext(data).splitlines() if line.strip()]
    assert lines == ["office fish", "\u03a9\u03bc\u03ad\u03b3\u03b1 \u043f\u0440\u0438\u0432\u0435\u0442",
                     'a < b & "c"']
    # "ffi" and "fi" were drawn as ligature glyphs: the maps give each its whole cluster. (The
    # test host's DejaVu Sans has no Cyrillic: that run falls back to a second font.)
    maps = [v["data"] for v in objects(data).values()
            if isinstance(v, dict) and b"beginbfchar" in v.get("data", b"")]
    assert len(maps) == len(fonts(data)) == 2
    assert any(b"> <006600660069>" in m and b"> <00660069>" in m for m in maps)


def test_cff_fonts_are_embedded_as_cid_keyed_type0c(tmp_path):
    """A CFF-outline face (Fira Math, from a font folder of its own) in a fresh interpreter."""
    from font_hosts import FONTS, run_isolated

    host = tmp_path / "host"
    (host / "fonts").mkdir(parents=True)
    shutil.copy(os.path.join(FONTS, "FiraMath-Regular.otf"), host / "fonts")
    out = tmp_path / "fira.pdf"
    png = tmp_path / "fira.png"
    run_isolated(f"""
        tw.set_sans_serif(["Fira Math"])
        scene = tw.Scene(240, 50)
        scene.add_text(10, 30, "office \u2211 \u03b1\u03b2 x\u00b2", 18, (0, 0, 0, 255))
        open({str(out)!r}, "wb").write(scene.to_pdf())
        open({str(png)!r}, "wb").write(scene.to_png(96))
        result = tw.resolved_font_name()
    """, [str(host)])
    data = out.read_bytes()
    [row] = fonts(data)
    assert row["name"].endswith("+FiraMath-Regular") and row["type"] == "CID Type 0C"
    assert (row["emb"], row["sub"], row["uni"]) == ("yes", "yes", "yes")
    assert pdftotext(data).strip() == "office \u2211 \u03b1\u03b2 x\u00b2"
    # fontTools reads the embedded program as a CID-keyed CFF whose CIDs are the glyph ids.
    from fontTools.cffLib import CFFFontSet

    [program] = [v["data"] for v in objects(data).values()
                 if isinstance(v, dict) and v.get("dict", {}).get("/Subtype") == "/CIDFontType0C"]
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(program), None)
    top = cff.topDictIndex[0]
    assert top.ROS == ("Adobe", "Identity", 0)
    assert top.charset[:3] == [".notdef", "cid00001", "cid00002"]
    for name in top.charset:
        top.CharStrings[name].decompile()
    picture = rendered(data, 96)
    reference = np.asarray(Image.open(png).convert("RGB")).astype(int)
    h, w = min(picture.shape[0], reference.shape[0]), min(picture.shape[1], reference.shape[1])
    difference = np.abs(picture[:h, :w] - reference[:h, :w]).max(axis=2)
    assert (reference[:h, :w] < 128).any() and difference.mean() < 4


def test_text_renders_where_to_png_draws_it():
    scene = core.Scene(260, 90)
    scene.add_text(10, 30, "Hamburgefonstiv office", 16, BLACK)
    scene.add_text(10, 60, "\u03a9\u03bc\u03ad\u03b3\u03b1 \u2014 20 \u00b0C", 14, (0, 90, 200, 255))
    scene.begin_group(0, -1, 1, 0, 240, 85)
    scene.add_text(0, 0, "turned", 12, (150, 0, 0, 160), "italic")
    scene.end_group()
    assert_renders_alike(scene, 96)


# ---- drawing ------------------------------------------------------------------------------------

@pytest.mark.parametrize("dpi", [72, 144])
def test_every_node_kind_renders_as_to_png_draws_it(dpi):
    picture = assert_renders_alike(demo_like_scene(), dpi)
    scale = dpi / 72

    def at(x, y):
        return tuple(picture[int(y * scale), int(x * scale)])

    expectations = [
        ((20, 20), (255, 0, 0)), ((60, 20), (0, 0, 255)), ((45, 20), (255, 255, 255)),
        ((95, 20), (127, 127, 127)), ((15, 50), (0, 160, 0)), ((35, 50), (255, 0, 255)),
        ((45, 50), (0, 255, 255)), ((65, 45), (255, 0, 0)), ((75, 55), (255, 255, 0)),
        ((95, 45), (0, 0, 0)), ((105, 45), (255, 255, 0)), ((50, 75), (0, 0, 0)),
    ]
    for (x, y), colour in expectations:
        assert all(abs(a - b) <= 3 for a, b in zip(at(x, y), colour)), ((x, y), at(x, y), colour)


def test_groups_clips_strokes_and_transparency_render_as_to_png_draws_them():
    scene = core.Scene(200, 140)
    # A rotated, scaled group with a circular clip.
    scene.begin_group(0.8, 0.6, -0.6, 0.8, 60, 10, clip_circle=(30, 30, 28))
    scene.add_path([(0, 0), (60, 0), (60, 60), (0, 60)], fill_color=(30, 120, 200, 255), close=True)
    scene.add_path([(0, 30), (60, 30)], stroke_color=(255, 255, 255, 255), stroke_width=4)
    scene.end_group()
    # Overlapping children at half group opacity composite once, as a whole.
    scene.begin_group(1, 0, 0, 1, 110, 10, opacity=0.5)
    scene.add_path([(0, 0), (50, 0), (50, 50), (0, 50)], fill_color=(200, 0, 0, 255), close=True)
    scene.add_path([(25, 25), (75, 25), (75, 75), (25, 75)], fill_color=(0, 0, 200, 255), close=True)
    scene.end_group()
    # Dashes, caps and joins, a translucent stroke over an opaque fill, and even-odd filling.
    scene.add_path([(10, 100), (60, 100), (60, 130)], stroke_color=(0, 0, 0, 255), stroke_width=5,
                   dash=[8, 4], cap="round", join="miter")
    scene.add_path([(80, 90), (120, 90), (120, 130), (80, 130)], fill_color=(250, 200, 0, 255),
                   stroke_color=(0, 100, 0, 128), stroke_width=8, close=True)
    scene.add_path([(140, 90), (190, 90), (190, 135), (140, 135), (140, 90), (155, 100), (175, 100),
                    (175, 125), (155, 125), (155, 100)], fill_color=(120, 0, 160, 200),
                   fill_rule="evenodd", close=True)
    assert_renders_alike(scene, 72)
    assert_renders_alike(scene, 150)


def test_images_with_alpha_and_scaling_render_as_to_png_draws_them():
    scene = core.Scene(160, 100)
    scene.add_path([(0, 0), (160, 0), (160, 100), (0, 100)], fill_color=(0, 0, 0, 255), close=True)
    gradient = np.zeros((16, 32, 4), dtype=np.uint8)
    gradient[..., 0] = np.linspace(0, 255, 32)[None, :]
    gradient[..., 1] = np.linspace(255, 0, 16)[:, None]
    gradient[..., 3] = np.linspace(60, 255, 32)[None, :]
    scene.add_image(gradient.tobytes(), 32, 16, 10, 10, 64, 32)
    scene.add_image(gradient.tobytes(), 32, 16, 80, 10, 70, 70, flip_x=True)
    values = np.sin(np.linspace(0, 6, 40 * 20)).reshape(20, 40)
    lut = bytes(b for i in range(256) for b in (i, 255 - i, 128, 255))
    scene.add_colormapped_image(values.ravel(), 40, 20, -1, 1, lut, True, 10, 50, 60, 40)
    data = scene.to_pdf(dpi=72)
    masks = [v for v in objects(data).values()
             if isinstance(v, dict) and v.get("dict", {}).get("/ColorSpace") == "/DeviceGray"]
    assert masks, "the translucent image carries a soft mask"
    # Poppler smooths enlarged images where to_png repeats pixels: a little more difference.
    assert_renders_alike(scene, 72, mean_limit=6, dpi=72)


def test_elements_that_would_need_non_finite_numbers_are_left_out():
    scene = core.Scene(120, 60)
    scene.add_path([(0, 0), (NAN, 40), (40, 40)], fill_color=(255, 0, 0, 255), close=True)
    scene.begin_group(1, 0, 0, 1, NAN, 0)
    scene.add_path([(0, 0), (120, 0), (120, 60)], fill_color=(255, 0, 0, 255), close=True)
    scene.end_group()
    scene.begin_group(1e39, 0, 0, 1, 0, 0)
    scene.add_path([(0, 0), (1, 0), (1, 1)], fill_color=(255, 0, 0, 255), close=True)
    scene.end_group()
    scene.add_path([(10, 10), (50, 10)], stroke_color=(255, 0, 0, 255), stroke_width=NAN)
    scene.add_text(NAN, 30, "lost", 12, (255, 0, 0, 255))
    scene.add_image(bytes(16), 2, 2, NAN, 0, 10, 10)
    scene.add_path([(60, 20), (100, 20), (100, 50), (60, 50)], fill_color=(0, 0, 255, 255), close=True)
    scene.add_text(5, 55, "kept", 10, BLACK)
    data = checked(scene.to_pdf())
    assert pdftotext(data).split() == ["kept"]
    picture = rendered(data, 72)
    assert tuple(picture[35, 80]) == (0, 0, 255)
    assert not ((picture[..., 0] > 200) & (picture[..., 1] < 60) & (picture[..., 2] < 60)).any()


def huge_page_scene():
    scene = core.Scene(1e19, 100)
    scene.add_text(10, 50, "wide", 10, BLACK)
    return scene


def far_group_scene():
    # Nothing of the group reaches the page, but its transform is still written.
    scene = core.Scene(100, 100)
    scene.begin_group(1, 0, 0, 1, 1e20, 0)
    scene.add_text(0, 50, "far", 10, BLACK)
    scene.end_group()
    return scene


def wide_stroke_scene():
    scene = core.Scene(100, 100)
    scene.add_path([(0, 50), (100, 50)], stroke_color=BLACK, stroke_width=1e20, dash=[1e20, 1e20])
    return scene


def huge_text_scene():
    scene = core.Scene(100, 100)
    scene.add_text(10, 50, "A", 1e20, BLACK)
    return scene


@pytest.mark.parametrize("make", [huge_page_scene, far_group_scene, wide_stroke_scene, huge_text_scene])
def test_numbers_past_the_64_bit_integers_are_written_as_reals(make):
    # Bare digits of 2^63 or more are an integer qpdf cannot read at all (checked fails).
    found = objects(make().to_pdf())
    [page] = [v for v in found.values() if isinstance(v, dict) and v.get("/Type") == "/Page"]
    if make is huge_page_scene:
        assert page["/MediaBox"][2] == pytest.approx(1e19)
    else:
        content = found[page["/Contents"]]["data"]
        assert re.search(rb"(?<![\d.])100000002004087734272\.0(?!\d)", content), content


def test_a_group_enlarging_10_to_the_20_renders_as_to_png_draws_it():
    scene = core.Scene(120, 60)
    scene.begin_group(1e20, 0, 0, 1e20, 10, 10)
    scene.add_path([(0, 0), (8e-19, 0), (8e-19, 4e-19), (0, 4e-19)], fill_color=(0, 0, 200, 255), close=True)
    scene.end_group()
    picture = assert_renders_alike(scene, 72)
    assert tuple(picture[30, 50]) == (0, 0, 200)


def test_fills_that_bound_no_area_draw_nothing():
    # Coloured "+" and "x" markers without an edge are filled lines; so are a filled two-point
    # path and a filled straight polyline. to_png draws none of them (only the green stroke);
    # ghostscript drew each as a hairline, poppler as a faint one.
    scene = core.Scene(160, 60)
    scene.add_markers_xform_colored([0, 1], [0, 0], 40, 20, 1, 20, "+", 16, [(200, 0, 0, 255)] * 2)
    scene.add_markers_xform_colored([0], [0], 1, 120, 1, 20, "x", 16, [(200, 0, 0, 255)])
    scene.add_path([(10, 40), (150, 40)], fill_color=BLACK)
    scene.add_path([(10, 50), (80, 50), (150, 50)], fill_color=BLACK, stroke_color=(0, 150, 0, 255),
                   stroke_width=2)
    data = scene.to_pdf()
    pictures = [raster(scene, 144), rendered(data, 144)]
    if shutil.which("gs"):
        pictures.append(rendered_by("gs", data, 144))
    for picture in pictures:
        assert tuple(picture[100, 160]) == (0, 150, 0)
        outside = np.concatenate([picture[:96], picture[104:]])
        assert outside.min() > 230, np.argwhere(outside.min(axis=2) <= 230)[:5]


def test_images_the_writer_cannot_encode_are_left_out():
    scene = core.Scene(40, 40)
    scene.add_image(bytes(15), 2, 2, 0, 0, 10, 10)   # a buffer of the wrong length
    scene.add_image(bytes(), 0, 0, 0, 0, 10, 10)     # no pixels
    scene.add_path([(20, 20), (30, 20), (30, 30)], fill_color=(0, 0, 255, 255), close=True)
    data = scene.to_pdf()
    assert not [v for v in objects(data).values()
                if isinstance(v, dict) and v.get("dict", {}).get("/Subtype") == "/Image"]
    assert rendered(data, 72)[27, 28].tolist() == [0, 0, 255]


def test_a_large_scatter_is_one_form_placed_many_times():
    rng = np.random.default_rng(1)
    xs, ys = rng.uniform(0, 100, 600), rng.uniform(0, 100, 600)
    scene = core.Scene(120, 120)
    scene.add_markers_xform(xs, ys, 1, 10, 1, 10, "o", 6, (31, 119, 180, 255),
                            edge_color=(0, 0, 0, 255), edge_width=1)
    data = scene.to_pdf()
    found = objects(data)
    forms = [v for v in found.values() if isinstance(v, dict) and v.get("dict", {}).get("/Subtype") == "/Form"]
    assert len(forms) == 1
    [page] = [v for v in found.values() if isinstance(v, dict) and v.get("/Type") == "/Page"]
    content = found[page["/Contents"]]["data"]
    assert content.count(b"/X0 Do") == 600
    # to_png stamps sprites at a quantised sub-pixel offset: edges differ a little more.
    assert_renders_alike(scene, 144, mean_limit=6)


def test_exports_are_deterministic_and_run_side_by_side():
    scene = demo_like_scene()
    scene.add_text(5, 75, "threads", 8, BLACK)
    expected = scene.to_pdf(tagged=True, title="t")
    results = [None] * 4

    def export(i):
        results[i] = scene.to_pdf(tagged=True, title="t")

    threads = [threading.Thread(target=export, args=(i,)) for i in range(len(results))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


def test_every_stream_opens_with_its_exact_length_and_the_table_points_at_every_object():
    scene = demo_like_scene()
    scene.add_text(5, 75, "lengths", 8, BLACK)
    scene.add_image(bytes(range(256)) * 4, 16, 16, 150, 60, 20, 20)
    for data in (scene.to_pdf(), scene.to_pdf(tagged=True, title="t")):
        checked(data)
        streams = list(re.finditer(rb"\d+ 0 obj\n<< /Length (\d+)( /[^\n]*)? >>\nstream\n", data))
        # Page content, form, image and mask, font program, ToUnicode, ICC profile, XMP packet.
        assert len(streams) >= 8 and len(streams) == data.count(b"\nendstream\n")
        for stream in streams:
            end = stream.end() + int(stream.group(1))
            assert data[end:end + 18] == b"\nendstream\nendobj\n"
        table = int(data[data.rindex(b"startxref\n") + 10:].split()[0])
        first, count = map(int, data[table:].split(b"\n")[1].split())
        entries = data[table:].split(b"\n")[3:2 + count]
        assert (first, len(entries)) == (0, count - 1)
        for number, entry in enumerate(entries, 1):
            assert re.fullmatch(rb"\d{10} 00000 n ", entry)
            offset = int(entry[:10])
            assert data[offset:offset + 20].startswith(b"%d 0 obj\n" % number)


def test_mutating_during_an_export_is_refused():
    rng = np.random.default_rng(2)
    scene = core.Scene(200, 200)
    scene.add_markers_xform(rng.uniform(0, 200, 100_000), rng.uniform(0, 200, 100_000), 1, 0, 1, 0,
                            "o", 2, BLACK)
    assert_mutation_is_refused(scene, scene.to_pdf)


def test_groups_nested_300000_deep_give_the_document_of_the_flat_content():
    # Groups that change nothing push nothing: the documents are byte for byte those of the same
    # content without them, also when drawn on a thread with a small native stack.
    from test_deep_nesting import deep_scene, on_small_stack

    flat = checked(deep_scene(0).to_pdf(tagged=True))
    deep = deep_scene()
    assert on_small_stack(lambda: deep.to_pdf(tagged=True)) == flat
    assert deep.to_pdf(tagged=True) == flat


def test_demo_writes_both_pdfs(tmp_path):
    root = os.environ.get("TARNWICK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
    subprocess.run([sys.executable, os.path.join(root, "examples", "demo.py"), str(tmp_path)], check=True,
                   capture_output=True, env=dict(os.environ))
    plain = (tmp_path / "demo.pdf").read_bytes()
    tagged = (tmp_path / "demo-tagged.pdf").read_bytes()
    assert "Tagged:          no" in info(plain)
    text = info(tagged)
    assert "Title:           Exponential growth on a log axis" in text and "Tagged:          yes" in text
    assert "Exponential growth on a log axis" in pdftotext(plain)
    # The body faces of the labels, plus the math face of the formula; each an embedded subset
    # that text can be copied from.
    rows = fonts(plain)
    assert sorted(row["name"].split("+", 1)[1] for row in rows) == [
        "LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic", "STIXTwoMath-Regular"]
    assert all((row["emb"], row["sub"], row["uni"]) == ("yes", "yes", "yes") for row in rows)
    picture = rendered(plain, 50)
    reference = np.asarray(Image.open(tmp_path / "demo.png").convert("RGB").resize(
        (picture.shape[1], picture.shape[0]), Image.BILINEAR)).astype(int)
    assert np.abs(picture - reference).max(axis=2).mean() < 8


# ---- geometry far off the page ------------------------------------------------------------------

def rendered_by(tool, data, dpi):
    """The page rendered by mutool or ghostscript (anti-aliased) as an RGB array."""
    with tempfile.TemporaryDirectory() as folder:
        path, out = os.path.join(folder, "doc.pdf"), os.path.join(folder, "page.png")
        with open(path, "wb") as f:
            f.write(data)
        if tool == "mutool":
            args = ["mutool", "draw", "-q", "-r", str(dpi), "-o", out, path]
        else:
            args = ["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", f"-r{dpi}",
                    "-dGraphicsAlphaBits=4", "-dTextAlphaBits=4", f"-sOutputFile={out}", path]
        done = subprocess.run(args, capture_output=True)
        assert done.returncode == 0, done.stderr
        return np.asarray(Image.open(out).convert("RGB")).astype(int)


def assert_pictures_alike(picture, reference, mean_limit=4):
    h, w = min(picture.shape[0], reference.shape[0]), min(picture.shape[1], reference.shape[1])
    assert abs(picture.shape[0] - reference.shape[0]) <= 1 and abs(picture.shape[1] - reference.shape[1]) <= 1
    difference = np.abs(picture[:h, :w] - reference[:h, :w]).max(axis=2)
    assert difference.mean() < mean_limit, difference.mean()
    assert (difference > 64).mean() < 0.02, (difference > 64).mean()


def content_numbers(data):
    """Every number in the page's content and in the forms it draws."""
    found = objects(data)
    streams = [v["data"] for v in found.values() if isinstance(v, dict) and "data" in v and (
        v["dict"].get("/Subtype") == "/Form" or not v["dict"].get("/Subtype") and "/N" not in v["dict"]
        and v["dict"].get("/Type") != "/Metadata")]
    text = b"\n".join(streams).decode("latin-1")
    return [float(n) for n in re.findall(r"(?<![\w#<])-?(?:\d+\.?\d*|\.\d+)(?![\w>])", text)]


def pole_scene():
    """A line through a pole: two points a hair either side of it map to ±10^12 points."""
    x = np.sort(np.append(np.linspace(0, 1, 1000), [.5 - 1e-12, .5 + 1e-12]))
    scene = core.Scene(300, 200)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(20, 10, 260, 180))
    scene.add_line_xform(x, 1 / (x - .5), 260, 20, -9, 100, (31, 119, 180, 255), 1.5)
    scene.end_group()
    return scene


def far_scene():
    """Something of every kind reaching far off the page, beside what stays on it."""
    scene = core.Scene(240, 160)
    # A vertex past 2^63, and a dashed line that comes onto the page from 10^13 points away.
    scene.add_path([(10, 10), (1e30, 20)], stroke_color=BLACK, stroke_width=2)
    scene.add_path([(-1e13, 150), (230, 150)], stroke_color=(0, 120, 0, 255), stroke_width=3,
                   dash=[7, 3])
    # A fill with a vertex 10^12 points up: a wedge standing on the bottom edge.
    scene.add_path([(30, 140), (70, -1e12), (110, 140)], fill_color=(200, 40, 40, 255), close=True)
    # A group clipped by a circle whose arc, 10^9 points in radius, crosses the page.
    scene.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(180, 1e9 + 60, 1e9))
    scene.add_path([(120, 20), (230, 20), (230, 140), (120, 140)], fill_color=(30, 90, 200, 255),
                   close=True)
    scene.end_group()
    # Markers, text and an image far off the page, beside ones on it.
    scene.add_markers_xform(np.array([-1e13, 40, 1e12, 80, 5e5]), np.array([100, 100, 100, 100, 1e9]),
                            1, 0, 1, 0, "o", 10, (250, 150, 0, 255), edge_color=BLACK, edge_width=1)
    scene.add_markers_xform_colored(np.array([60, 3e15]), np.array([120, 120]), 1, 0, 1, 0, "s", 10,
                                    [(0, 150, 150, 255), (0, 150, 150, 255)])
    scene.add_text(1e12, 50, "far", 12, BLACK)
    scene.add_text(150, 100, "near", 12, BLACK)
    scene.add_image(bytes([0, 0, 0, 255]) * 4, 2, 2, 3e13, 0, 10, 10)
    scene.add_image(bytes([255, 0, 255, 255]) * 4, 2, 2, 200, 30, 20, 20)
    return scene


def shrunk_scene():
    """A group shrinking a millionfold, with a line running to 10^20 points in its user space:
    numbers there stay below 2^31 too, where mupdf and ghostscript go wrong."""
    scene = core.Scene(200, 100)
    scene.begin_group(1e-6, 0, 0, 1e-6, 0, 0)
    scene.add_path([(2e7, 4e7), (1e20, 4e7)], stroke_color=(150, 0, 150, 255), stroke_width=4e6)
    scene.add_path([(1e20, 6e7), (-1e20, 6e7), (-1e20, 8e7), (1e20, 8e7)],
                   fill_color=(0, 150, 0, 255), close=True)
    scene.end_group()
    return scene


@pytest.mark.parametrize("make,largest", [(pole_scene, 1e6), (far_scene, 1e6), (shrunk_scene, 2**31)])
def test_geometry_far_off_the_page_renders_as_to_png_draws_it(make, largest):
    scene = make()
    data = checked(scene.to_pdf())
    # Nothing written lies far off the page: every reader takes these numbers.
    assert max(abs(n) for n in content_numbers(data)) < largest
    # poppler draws what to_png draws, and so do mupdf and ghostscript.
    assert_renders_alike(scene, 72)
    reference = raster(scene, 72)
    for tool in ("mutool", "gs"):
        if shutil.which(tool):
            assert_pictures_alike(rendered_by(tool, data, 72), reference, mean_limit=6)


def test_what_cannot_reach_the_page_is_left_out():
    data = far_scene().to_pdf()
    assert pdftotext(data).split() == ["near"]
    images = [v for v in objects(data).values()
              if isinstance(v, dict) and v.get("dict", {}).get("/Subtype") == "/Image"]
    assert len(images) == 1
    # Two of the five uncoloured markers and one of the two coloured ones reach the page.
    found = objects(data)
    [page] = [v for v in found.values() if isinstance(v, dict) and v.get("/Type") == "/Page"]
    content = found[page["/Contents"]]["data"]
    assert content.count(b" Do\n") == 2 + 1  # the markers' form twice, the image once
    # Each placed with a translation, and the one coloured square too.
    assert content.count(b"1 0 0 1 ") == 2 + 1 + 1


def test_fills_cut_to_the_page_keep_their_inside_for_both_rules():
    # A five-pointed star reaching 10^9 points out: even-odd leaves its centre empty, nonzero
    # fills it; the cut star must do the same.
    scene = core.Scene(200, 200)
    star = [(100 + 1e9 * math.sin(k * 4 * math.pi / 5), 100 - 1e9 * math.cos(k * 4 * math.pi / 5))
            for k in range(5)]
    scene.add_path(star, fill_color=(0, 0, 200, 255), close=True, fill_rule="evenodd")
    scene.begin_group(0.5, 0, 0, 0.5, 50, 50)
    scene.add_path(star, fill_color=(200, 0, 0, 255), close=True, fill_rule="nonzero")
    scene.end_group()
    picture = assert_renders_alike(scene, 72)
    assert tuple(picture[100, 100]) == (200, 0, 0)
    assert max(abs(n) for n in content_numbers(checked(scene.to_pdf()))) < 1e6


# ---- dash patterns ------------------------------------------------------------------------------

@pytest.mark.parametrize("dash", [
    [NAN, 2], [math.inf, 1], [3, NAN], [1e-30, 1e-30], [1e-30, 3e-30], [4, 2, 1], [5], [-1, 2], [0, 0],
    [6, 3], [1, 2, 5, 2], [12, 0.001],
], ids=str)
def test_dash_patterns_render_as_to_png_draws_them(dash):
    scene = core.Scene(160, 60)
    scene.add_path([(10, 15), (150, 15)], stroke_color=BLACK, stroke_width=6, dash=dash)
    scene.add_path([(10, 30), (70, 50), (150, 30)], stroke_color=(0, 0, 180, 255), stroke_width=4,
                   dash=dash, cap="round")
    assert_renders_alike(scene, 72)
    assert_renders_alike(scene, 144)


def test_patterns_finer_than_readers_draw_are_drawn_at_their_coverage():
    # Lines dashed with a period of 0.003 points: to_png draws them at a third of the colour;
    # mupdf and ghostscript would draw them solid, poppler lighter.
    scene = core.Scene(200, 100)
    for k in range(30):
        scene.add_path([(10, 5 + 3 * k), (190, 5 + 3 * k)], stroke_color=BLACK, stroke_width=2,
                       dash=[0.001, 0.002])
    picture = assert_renders_alike(scene, 72)
    assert abs(picture[5 + 3 * 10, 100].mean() - 170) < 20
    data = scene.to_pdf()
    for tool in ("mutool", "gs"):
        if shutil.which(tool):
            # (Without the coverage they differ by about 100.)
            assert_pictures_alike(rendered_by(tool, data, 72), picture, mean_limit=8)
    # A zigzag 5.4 million points long dashed every 0.3 points: 18 million dashes, which poppler
    # refuses to draw ("Bogus memory allocation size"); drawn at its coverage, it takes it.
    zigzag = core.Scene(200, 100)
    zigzag.add_path([(10 + (i % 2) * 180, 5 + i * 0.003) for i in range(30_000)],
                    stroke_color=BLACK, stroke_width=0.5, dash=[0.1, 0.2])
    rendered(zigzag.to_pdf(), 36)


# ---- the same bytes in every process ------------------------------------------------------------

def test_the_same_scene_gives_the_same_bytes_in_separate_processes(tmp_path):
    script = """
import sys, numpy as np, _tarnwick_core as tw
sys.path.insert(0, {tests!r})
from test_svg import demo_like_scene
scene = demo_like_scene()
scene.add_text(5, 75, "process", 8, (0, 0, 0, 255))
open(sys.argv[1], "wb").write(scene.to_pdf(tagged=True, title="t"))
""".format(tests=os.path.dirname(__file__))
    outputs = []
    for i in range(2):
        out = tmp_path / f"{i}.pdf"
        subprocess.run([sys.executable, "-c", script, str(out)], check=True, env=dict(os.environ))
        outputs.append(out.read_bytes())
        # The profile's creation time used to be the clock's second: let it move on.
        time.sleep(1.1)
    assert outputs[0] == outputs[1]


def test_the_srgb_profile_carries_a_fixed_date_and_its_identifier():
    [profile] = [v["data"] for v in objects(core.Scene(10, 10).to_pdf()).values()
                 if isinstance(v, dict) and v.get("dict", {}).get("/N") == 3]
    assert profile[36:40] == b"acsp" and profile[16:20] == b"RGB "
    assert struct.unpack(">6H", profile[24:36]) == (2000, 1, 1, 0, 0, 0)
    # The identifier is the MD5 of the profile with its flags, intent and identifier zeroed.
    blanked = bytearray(profile)
    blanked[44:48] = bytes(4)
    blanked[64:68] = bytes(4)
    blanked[84:100] = bytes(16)
    assert profile[84:100] == hashlib.md5(bytes(blanked)).digest()
