"""The text behind the glyphs of Scene.to_pdf, as the readers people use extract it: pdftotext
(poppler) and mutool (MuPDF) must give each run's own text back, also where one glyph is drawn
for several texts (the missing glyph, characters a font draws alike), where a cluster is drawn by
many glyphs and where a text is longer than one ToUnicode entry carries. None of the readers may
warn, and pdftoppm and ghostscript must draw what to_png draws."""

import io
import os
import shutil
import subprocess
import tempfile

import numpy as np
import pytest
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib import TTFont
from PIL import Image

import _tarnwick_core as core
from font_hosts import FONTS, make_font, run_isolated, write_host
from test_pdf import BLACK, assert_renders_alike, checked, dejavu, objects, raster  # noqa: F401

pytestmark = pytest.mark.skipif(
    any(shutil.which(tool) is None for tool in ("qpdf", "pdftotext", "pdftoppm", "mutool", "gs")),
    reason="qpdf, poppler-utils, mupdf-tools and ghostscript are needed")


# ---- the readers --------------------------------------------------------------------------------

def _run_on_file(data, command):
    """Runs `command(path, folder)` on the document written to a temporary folder; the tool must
    succeed without a word on stdout or stderr beyond what `command` reads back."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "doc.pdf")
        with open(path, "wb") as f:
            f.write(checked(data))
        return command(path, folder)


def poppler_lines(data):
    """pdftotext's lines, without empty ones; poppler must not warn."""
    def command(path, _):
        done = subprocess.run(["pdftotext", "-enc", "UTF-8", "-nopgbrk", path, "-"], capture_output=True)
        assert done.returncode == 0 and not done.stderr, done.stderr
        return [line for line in done.stdout.decode().splitlines() if line.strip()]
    return _run_on_file(data, command)


def mupdf_lines(data):
    """mutool's text lines, without empty ones; MuPDF must not warn."""
    def command(path, folder):
        out = os.path.join(folder, "doc.txt")
        done = subprocess.run(["mutool", "convert", "-F", "text", "-o", out, path], capture_output=True)
        assert done.returncode == 0 and not done.stderr and not done.stdout, done.stderr
        with open(out, encoding="utf-8") as f:
            return [line for line in f.read().splitlines() if line.strip()]
    return _run_on_file(data, command)


def gs_rendered(data, dpi):
    """The page as ghostscript renders it, as an RGB array; ghostscript must not warn."""
    def command(path, folder):
        out = os.path.join(folder, "page.png")
        done = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                               f"-r{dpi}", f"-sOutputFile={out}", path], capture_output=True)
        assert done.returncode == 0 and not done.stdout and not done.stderr, done.stdout + done.stderr
        return np.asarray(Image.open(out).convert("RGB")).astype(int)
    return _run_on_file(data, command)


def without_spaces(lines):
    """MuPDF puts a space wherever glyphs leave a gap (beside a mark moved over its base): its
    lines are compared without white space."""
    return ["".join(line.split()) for line in lines]


def assert_read_back(data, lines):
    """Both readers give exactly `lines` (MuPDF up to white space)."""
    assert poppler_lines(data) == lines
    assert without_spaces(mupdf_lines(data)) == without_spaces(lines)


def assert_gs_draws_like(data, reference):
    """Ghostscript's rendering at 72 dpi matches the to_png reference up to anti-aliasing."""
    picture = gs_rendered(data, 72)
    h, w = min(picture.shape[0], reference.shape[0]), min(picture.shape[1], reference.shape[1])
    difference = np.abs(picture[:h, :w] - reference[:h, :w]).max(axis=2)
    assert (reference[:h, :w] < 128).any() and difference.mean() < 4, difference.mean()


def text_scene(lines, size=14, width=420):
    scene = core.Scene(width, 30 * len(lines) + 20)
    for i, line in enumerate(lines):
        scene.add_text(10, 25 + 30 * i, line, size, BLACK)
    return scene


# ---- missing glyphs -----------------------------------------------------------------------------

MISSING = ["\u0928", "CJK \u4f60\u597d", "\u597d \u0928\u4f60 \u0915\u0916 \u0928"]


@pytest.mark.parametrize("tagged", [False, True])
def test_missing_glyphs_read_as_the_text_they_stand_for(tagged):
    """No face of the host has Devanagari or CJK: every character is drawn with the body face's
    missing glyph, and each reads back as itself, in the tagged form too."""
    scene = text_scene(MISSING)
    data = scene.to_pdf(tagged=tagged)
    assert_read_back(data, MISSING)
    assert_renders_alike(scene, tagged=tagged)
    assert_gs_draws_like(data, raster(scene, 72))


def test_ordinary_text_keeps_one_code_per_glyph(dejavu):
    """Text whose glyphs always stand for the same characters (DejaVu Sans draws "ffi" and "fi"
    as ligatures) needs no further codes and no spans: the fonts keep the identity map from codes
    to glyphs, and both readers give the ligatures' letters."""
    lines = ["office fish", "\u03a9\u03bc\u03ad\u03b3\u03b1 \u043f\u0440\u0438\u0432\u0435\u0442"]
    data = text_scene(lines).to_pdf()
    assert_read_back(data, lines)
    found = [v for v in objects(data).values() if isinstance(v, dict)]
    maps = [v["data"] for v in found if b"beginbfchar" in v.get("data", b"")]
    assert any(b"> <006600660069>" in m and b"> <00660069>" in m for m in maps)
    truetype = [v for v in found if v.get("/Subtype") == "/CIDFontType2"]
    assert truetype and all(v["/CIDToGIDMap"] == "/Identity" for v in truetype)
    contents = [v["data"] for v in found if b" TJ" in v.get("data", b"")]
    assert contents and not any(b"/ActualText" in c for c in contents)


# ---- clusters -----------------------------------------------------------------------------------

@pytest.mark.parametrize("line", [
    "a" + "\u0300\u0301\u0302\u0303\u0304\u0306\u0307\u0308" * 4 + "b",
    "xe\u0301\u0301\u0301x q\u0301 y",
    "\u0435\u0308\u0301 \u03b1\u0301\u0342",
], ids=["33 marks", "stacked marks", "marks on Cyrillic and Greek"])
def test_clusters_of_many_glyphs_read_whole(line):
    """A base and its marks are one cluster drawn by several glyphs: each glyph stands for a piece
    of it, and the span around the cluster gives its whole text."""
    scene = text_scene([line])
    data = scene.to_pdf()
    assert_read_back(data, [line])
    assert_renders_alike(scene)


def test_a_cluster_longer_than_a_map_entry_reads_whole():
    """e and seventy acute accents: pdftotext reads the cluster's span. MuPDF reads no spans and
    drops marks drawn over the same mark, but reads nothing that is not in the cluster."""
    line = "e" + "\u0301" * 70
    data = text_scene([line]).to_pdf()
    assert poppler_lines(data) == [line]
    [read] = mupdf_lines(data)
    assert read.startswith("e\u0301\u0301") and set(read) == {"e", "\u0301"}


# ---- fonts made for the purpose -----------------------------------------------------------------

def shared_glyph_font():
    """DejaVu Sans whose character map draws the ohm sign with capital omega's glyph, the Kelvin
    sign with K's and the micro sign with mu's, as many fonts do."""
    font = TTFont(io.BytesIO(make_font("DejaVuSans.ttf", family="Shared Glyphs")))
    for table in font["cmap"].tables:
        if table.isUnicode() and 0x03A9 in table.cmap:
            for alias, original in ((0x2126, 0x03A9), (0x212A, 0x004B), (0x00B5, 0x03BC)):
                table.cmap[alias] = table.cmap[original]
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def long_ligature_font():
    """DejaVu Sans whose only ligature draws the nine letters "plottings" as one glyph."""
    font = TTFont(io.BytesIO(make_font("DejaVuSans.ttf", family="Long Ligature")))
    addOpenTypeFeaturesFromString(font, """
        languagesystem DFLT dflt;
        languagesystem latn dflt;
        feature liga { sub p l o t t i n g s by ampersand; } liga;
    """)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


HOST_CASES = {
    "shared": ("Shared Glyphs", ["\u03a9mega \u2126hm", "\u212aelvin Kilo", "\u00b5m \u03bcs"]),
    "ligature": ("Long Ligature", ["plottings", "our plottings"]),
    "cff": ("Fira Math", MISSING + ["office \u2211 \u03b1\u03b2 x\u00b2"]),
}


@pytest.fixture(scope="module")
def host_documents(tmp_path_factory):
    """Each case of HOST_CASES drawn with its face as the body face, in a fresh interpreter whose
    only fonts are the three: the documents, the to_png references and the glyph ids of each line."""
    folder = tmp_path_factory.mktemp("pdf-text")
    with open(os.path.join(FONTS, "FiraMath-Regular.otf"), "rb") as f:
        fira = f.read()
    host = write_host(folder / "host", {"SharedGlyphs.ttf": shared_glyph_font(),
                                        "LongLigature.ttf": long_ligature_font(),
                                        "FiraMath-Regular.otf": fira})
    glyphs = run_isolated(f"""
        result = {{}}
        for name, (family, lines) in {HOST_CASES!r}.items():
            tw.set_sans_serif([family])
            assert tw.resolved_font_name() == family
            scene = tw.Scene(420, 30 * len(lines) + 20)
            for i, line in enumerate(lines):
                scene.add_text(10, 25 + 30 * i, line, 14, (0, 0, 0, 255))
            open({str(folder)!r} + "/" + name + ".pdf", "wb").write(scene.to_pdf())
            open({str(folder)!r} + "/" + name + ".png", "wb").write(scene.to_png(72))
            result[name] = [[g[4] for run in node[4] for g in run[5]] for node in probe.scene_tree(scene)]
    """, [host])
    documents = {}
    for name in HOST_CASES:
        documents[name] = ((folder / f"{name}.pdf").read_bytes(),
                           np.asarray(Image.open(folder / f"{name}.png").convert("RGB")).astype(int),
                           glyphs[name])
    return documents


def test_a_glyph_drawn_for_several_texts_reads_as_each(host_documents):
    data, reference, glyphs = host_documents["shared"]
    assert glyphs[0][0] == glyphs[0][6] and glyphs[1][0] == glyphs[1][7] and glyphs[2][0] == glyphs[2][3]
    assert_read_back(data, HOST_CASES["shared"][1])
    assert_gs_draws_like(data, reference)


def test_a_ligature_longer_than_a_map_entry_reads_through_its_span(host_documents):
    """The nine letters of one glyph need more than a ToUnicode entry holds (MuPDF takes eight
    UTF-16 units at most): pdftotext reads them from the glyph's span, and no reader warns."""
    data, reference, glyphs = host_documents["ligature"]
    assert len(glyphs[0]) == 1
    assert poppler_lines(data) == HOST_CASES["ligature"][1]
    assert without_spaces(mupdf_lines(data))[1].startswith("our")
    assert_gs_draws_like(data, reference)


def test_cff_fonts_draw_missing_glyphs_through_added_cids(host_documents):
    """A CFF face shows the missing glyph for other texts with CIDs after its glyphs, each drawing
    a copy of the missing glyph."""
    from fontTools.cffLib import CFFFontSet

    data, reference, _ = host_documents["cff"]
    assert_read_back(data, HOST_CASES["cff"][1])
    assert_gs_draws_like(data, reference)
    [program] = [v["data"] for v in objects(data).values()
                 if isinstance(v, dict) and v.get("dict", {}).get("/Subtype") == "/CIDFontType0C"]
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(program), None)
    top = cff.topDictIndex[0]
    glyph_count = len(TTFont(os.path.join(FONTS, "FiraMath-Regular.otf")).getGlyphOrder())
    added = [name for name in top.charset if int(name[3:] if name != ".notdef" else 0) >= glyph_count]
    # The missing glyph stands for five texts: the first has its own code, four have added CIDs.
    assert added == [f"cid{glyph_count + i:05d}" for i in range(4)]
    assert top.CIDCount == glyph_count + 4
    notdef = top.CharStrings[".notdef"]
    notdef.decompile()
    for name in added:
        copy = top.CharStrings[name]
        copy.decompile()
        assert copy.program == notdef.program
