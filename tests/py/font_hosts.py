"""Font hosts for the text tests: fresh interpreters whose font folders are chosen fixture
folders, and fonts made from the project's fonts/ files with fontTools (renamed families,
collections, tables removed)."""

import io
import json
import os
import subprocess
import sys
import textwrap

from fontTools.ttLib import TTCollection, TTFont, newTable

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FONTS = os.path.join(ROOT, "fonts")
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "fonts")
EMPTY = os.path.join(FIXTURES, "empty")
DEJAVU = os.path.join(FIXTURES, "dejavu")


def font_path(name):
    return os.path.join(FONTS, name)


def font_bytes(name):
    with open(font_path(name), "rb") as f:
        return f.read()


def host_environment(data_dirs):
    """The environment of a process whose only font folders are `<dir>/fonts` for each of
    `data_dirs` (the user's own folders point at the empty host)."""
    env = dict(os.environ)
    env["XDG_DATA_DIRS"] = os.pathsep.join(data_dirs)
    env["XDG_DATA_HOME"] = EMPTY
    env["HOME"] = EMPTY
    return env


def _module_path():
    import _tarnwick_core
    import _tarnwick_probe

    return os.pathsep.join(
        os.path.dirname(m.__file__) for m in (_tarnwick_core, _tarnwick_probe))


def run_isolated(code, data_dirs):
    """Runs `code` in a fresh interpreter on the given host and returns the value it assigns to
    `result` (through JSON). `tw` is the module, `probe` the test probe."""
    env = host_environment(data_dirs)
    env["PYTHONPATH"] = _module_path()
    script = ("import json, _tarnwick_core as tw, _tarnwick_probe as probe\n"
              + textwrap.dedent(code)
              + "\nprint(json.dumps(result))\n")
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def _english_names(font, family, postscript):
    name = font["name"]
    name.names = [n for n in name.names if n.nameID not in (1, 4, 6, 16, 17)]
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        name.setName(family, 1, platform, encoding, language)
        name.setName(postscript, 6, platform, encoding, language)


def make_font(source, family=None, postscript=None, weight=None, drop=(), padding=0):
    """A font file's bytes, renamed and with tables removed as asked; `padding` zero bytes in a
    table that nothing reads make it as large as a big face."""
    font = TTFont(font_path(source))
    if family is not None:
        _english_names(font, family, postscript or family.replace(" ", ""))
    if weight is not None:
        font["OS/2"].usWeightClass = weight
    for tag in drop:
        del font[tag]
    if padding:
        font["zPAD"] = newTable("zPAD")
        font["zPAD"].data = bytes(padding)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def make_collection(font_files):
    """A font collection of the given font files' bytes, in order."""
    collection = TTCollection()
    collection.fonts = [TTFont(io.BytesIO(data)) for data in font_files]
    out = io.BytesIO()
    collection.save(out)
    return out.getvalue()


def write_host(root, files):
    """A host folder `root` whose fonts folder holds `files` ({relative path: bytes})."""
    for relative, data in files.items():
        path = os.path.join(root, "fonts", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return str(root)


# ---- numbers read from the font tables with fontTools, in the module's 32-bit arithmetic ------

def open_font(source, number=0):
    """A font from a file name in fonts/ or from bytes (`number`: the face in a collection)."""
    if isinstance(source, bytes):
        return TTFont(io.BytesIO(source), fontNumber=number)
    return TTFont(font_path(source), fontNumber=number)


def glyph_ids(font, text):
    cmap = font.getBestCmap()
    return [font.getGlyphID(cmap[ord(c)]) if ord(c) in cmap else 0 for c in text]


def advances(font, text, size):
    """Each character's advance in points (32-bit floats), for text the face shapes one glyph per
    character without kerning."""
    import numpy as np

    scale = np.float32(size) / np.float32(font["head"].unitsPerEm)
    order = font.getGlyphOrder()
    return [np.float32(font["hmtx"][order[g]][0]) * scale for g in glyph_ids(font, text)]


def advance_sum(font, text, size):
    import numpy as np

    total = np.float32(0)
    for advance in advances(font, text, size):
        total = np.float32(total + advance)
    return float(total)
