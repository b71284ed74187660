"""The built-in colormap and palette registries against the published values in
data/colormaps.json (every table, every palette), the "_r" rule, the categories and the
argument rules."""

import json
import os

import pytest

import _tarnwick_core as core

ROOT = os.environ.get("TARNWICK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
with open(os.path.join(ROOT, "data", "colormaps.json"), encoding="utf-8") as source:
    DATA = json.load(source)

CATEGORIES = {
    "perceptually_uniform": ["cividis", "inferno", "magma", "plasma", "viridis"],
    "diverging": [
        "BrBG", "PRGn", "PiYG", "PuOr", "RdBu", "RdGy", "RdYlBu", "RdYlGn", "Spectral", "berlin",
        "bwr", "cet_bjy", "cet_bkr", "cet_bky", "cet_bwy", "cet_coolwarm", "cet_cwr", "cet_gwv",
        "cmo_balance", "cmo_curl", "cmo_delta", "cmo_diff", "cmo_tarn", "coolwarm", "managua",
        "seismic", "vanimo"],
    "cyclic": ["cet_colorwheel", "cet_isolum", "cmo_phase", "hsv", "twilight", "twilight_shifted"],
    "miscellaneous": [
        "CMRmap", "brg", "cet_rainbow", "cet_rainbow4", "cmo_topo", "cubehelix", "flag",
        "gist_earth", "gist_ncar", "gist_rainbow", "gist_stern", "gnuplot", "gnuplot2", "jet",
        "nipy_spectral", "ocean", "prism", "rainbow", "terrain", "turbo"],
}

PALETTE_SIZES = {
    "Accent": 8, "Dark2": 8, "Paired": 12, "Pastel1": 9, "Pastel2": 8, "Set1": 9, "Set2": 8,
    "Set3": 12, "cet_glasbey": 256, "cet_glasbey_cool": 256, "cet_glasbey_dark": 256,
    "cet_glasbey_hv": 256, "cet_glasbey_light": 256, "cet_glasbey_warm": 256, "okabe_ito": 8,
    "sns_bright": 10, "sns_colorblind": 10, "sns_dark": 10, "sns_deep": 10, "sns_muted": 10,
    "sns_pastel": 10, "tab10": 10, "tab20": 20, "tab20b": 20, "tab20c": 20,
}


def as_tuples(rows):
    return [tuple(row) for row in rows]


def test_every_colormap_matches_the_published_values():
    names = core.list_colormaps()
    assert names == list(DATA["colormaps"])
    assert len(names) == 127 and names[0] == "Blues" and names[-1] == "winter"
    for name, table in DATA["colormaps"].items():
        expected = as_tuples(table)
        assert core.colormap_table(name) == expected, name
        assert core.colormap_table(name + "_r") == expected[::-1], name


def test_every_palette_matches_the_published_values():
    assert core.list_palettes() == list(DATA["palettes"]) == list(PALETTE_SIZES)
    for name, colours in DATA["palettes"].items():
        got = core.categorical_palette(name)
        assert got == as_tuples(colours), name
        assert len(got) == PALETTE_SIZES[name]


def test_registry_order_is_byte_order():
    names = core.list_colormaps()
    assert names == sorted(names, key=lambda n: n.encode())


def test_published_anchor_values():
    assert core.colormap_table("viridis")[0] == (68, 1, 84)
    assert core.colormap_table("viridis")[255] == (253, 231, 37)
    assert core.colormap_table("viridis_r")[0] == core.colormap_table("viridis")[255]
    assert core.colormap_table("Blues")[0] == (247, 251, 255)
    assert core.categorical_palette("tab10")[0] == (31, 119, 180)
    assert core.categorical_palette("okabe_ito")[1] == (0xE6, 0x9F, 0x00)


@pytest.mark.parametrize("group", [["gray", "grey"], ["Greys", "Grays", "grays"],
                                   ["gist_gray", "gist_grey"], ["gist_yarg", "gist_yerg"]])
def test_aliases_share_one_table(group):
    tables = [core.colormap_table(name) for name in group]
    assert all(table == tables[0] for table in tables)


@pytest.mark.parametrize("name", ["Blues_r_r", "_r", "VIRIDIS", "viridis ", "", "viridis_R",
                                  "r", "tab10", "viridis\x00"])
def test_unknown_colormaps_give_none(name):
    assert core.colormap_table(name) is None


@pytest.mark.parametrize("name", ["tab10_r", "TAB10", "viridis", "", "tab10 "])
def test_unknown_palettes_give_none(name):
    assert core.categorical_palette(name) is None


def test_results_are_fresh_objects():
    first = core.colormap_table("magma")
    first[0] = None
    assert core.colormap_table("magma")[0] == tuple(DATA["colormaps"]["magma"][0])
    assert core.list_colormaps() is not core.list_colormaps()


def test_categories():
    all_names = core.list_colormaps()
    listed = {word: core.list_colormaps(word) for word in
              ["perceptually_uniform", "sequential", "diverging", "cyclic", "miscellaneous"]}
    for word, members in CATEGORIES.items():
        assert listed[word] == members  # registry order
    others = set().union(*CATEGORIES.values())
    assert listed["sequential"] == [n for n in all_names if n not in others]
    assert {word: len(names) for word, names in listed.items()} == {
        "perceptually_uniform": 5, "sequential": 69, "diverging": 27, "cyclic": 6,
        "miscellaneous": 20}
    assert core.list_colormaps(None) == all_names
    assert core.list_colormaps(category="cyclic") == listed["cyclic"]


@pytest.mark.parametrize("word", ["Cyclic", "cyclic ", "", "qualitative", "perceptually uniform"])
def test_unknown_category_gives_an_empty_list(word):
    assert core.list_colormaps(word) == []


def test_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'category': 'int' object is not an instance of 'str'$"):
        core.list_colormaps(3)
    with pytest.raises(TypeError, match=r"^argument 'name': 'None' is not an instance of 'str'$"):
        core.colormap_table(None)
    with pytest.raises(TypeError, match=r"^argument 'name': 'bytes' object is not an instance of 'str'$"):
        core.categorical_palette(b"tab10")
    with pytest.raises(TypeError, match=r"list_palettes\(\) takes no arguments \(1 given\)$"):
        core.list_palettes(1)
    with pytest.raises(UnicodeEncodeError):
        core.colormap_table("\ud800")
