"""The font functions and the hosts they see: face resolution against the installed fonts with
the embedded Liberation Sans as the last resort, the text fallback chain, the two settings and
their argument errors, and many threads using them at once.

Tests that depend on which fonts are installed run in fresh interpreters on fixture hosts
(tests/fixtures/fonts, or fonts made into a temporary folder); this process itself runs on the
DejaVu host that conftest.py sets up."""

import inspect
import threading

import pytest

import _tarnwick_core as core
import _tarnwick_probe as probe
from font_hosts import (EMPTY, advance_sum, font_bytes, make_collection, make_font, open_font,
                        run_isolated, write_host)

LIBERATION_FILES = ["LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                    "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"]
SELECTORS = ["body", "body-bold", "body-italic", "body-bolditalic"]
SNOWMAN = "\u2603"  # DejaVu Sans and STIX Two Math have it; Liberation Sans and Fira Math do not
REALS = "\u211d"  # Fira Math has it; Liberation Sans does not


@pytest.fixture
def default_settings():
    yield
    core.set_sans_serif([])
    core.set_mathtext_fontset("sans")


def test_text_signatures():
    signatures = {
        core.set_sans_serif: "(families)",
        core.get_sans_serif: "()",
        core.set_mathtext_fontset: "(name)",
        core.get_mathtext_fontset: "()",
        core.resolved_font_name: "()",
        core.resolved_font_variants: "()",
        core.body_font_bytes: "()",
    }
    for function, signature in signatures.items():
        assert str(inspect.signature(function)) == signature, function.__name__
    with pytest.raises(TypeError):
        core.get_sans_serif(1)


def test_empty_host_resolves_everything_to_the_embedded_liberation_sans():
    result = run_isolated(f"""
        fresh = [tw.get_sans_serif(), tw.get_mathtext_fontset()]
        default = [tw.resolved_font_name(), tw.resolved_font_variants(), tw.body_font_bytes().hex()]
        tw.set_sans_serif(["No Such Family"])
        unknown = [tw.resolved_font_name(), tw.resolved_font_variants(), tw.body_font_bytes().hex()]
        scene = tw.Scene(10, 10)
        result = dict(fresh=fresh, default=default, unknown=unknown,
                      missing=scene.missing_glyphs("a{SNOWMAN}{REALS}"))
        """, [EMPTY])
    assert result["fresh"] == [["Arial", "Helvetica", "Liberation Sans"], "sans"]
    regular = font_bytes("LiberationSans-Regular.ttf").hex()
    # The database's own Liberation Sans faces, under their own PostScript names.
    assert result["default"] == ["Liberation Sans", [
        ["body", "LiberationSans"], ["body-bold", "LiberationSans-Bold"],
        ["body-italic", "LiberationSans-Italic"], ["body-bolditalic", "LiberationSans-BoldItalic"],
    ], regular]
    # The final fallback, under the names the module gives it.
    assert result["unknown"] == ["Liberation Sans", [
        ["body", "LiberationSans-Regular"], ["body-bold", "LiberationSans-Bold"],
        ["body-italic", "LiberationSans-Italic"], ["body-bolditalic", "LiberationSans-BoldItalic"],
    ], regular]
    # The chain is only the math face: Fira Math has the reals, nothing has the snowman.
    assert result["missing"] == [SNOWMAN]


def test_fallback_chain_keeps_the_math_face_it_was_built_with():
    result = run_isolated(f"""
        scene = tw.Scene(10, 10)
        tw.set_mathtext_fontset("stix")
        stix = scene.missing_glyphs("{SNOWMAN}")
        tw.set_mathtext_fontset("sans")
        sans = scene.missing_glyphs("{SNOWMAN}")
        scene.add_text(0, 0, "a{SNOWMAN}", 10)
        runs = probe.scene_tree(scene)[0][4]
        result = dict(stix=stix, sans=sans, font_sizes=[run[4] for run in runs])
        """, [EMPTY])
    assert result["stix"] == [] and result["sans"] == []
    assert result["font_sizes"] == [len(font_bytes("LiberationSans-Regular.ttf")),
                                    len(font_bytes("STIXTwoMath-Regular.otf"))]


def test_installed_dejavu_sans_joins_the_chain_and_can_be_the_body_face(default_settings):
    scene = core.Scene(10, 10)
    assert scene.missing_glyphs(SNOWMAN) == []
    scene.add_text(0, 0, "A" + SNOWMAN, 10)
    runs = probe.scene_tree(scene)[0][4]
    assert [run[0] for run in runs] == ["A", SNOWMAN]
    assert runs[1][4] == len(font_bytes("DejaVuSans.ttf"))

    core.set_sans_serif(["DejaVu Sans"])
    assert core.resolved_font_name() == "DejaVu Sans"
    # The host has no bold or italic DejaVu Sans: every style resolves to the one face.
    assert core.resolved_font_variants() == [(s, "DejaVuSans") for s in SELECTORS]
    assert core.body_font_bytes() == font_bytes("DejaVuSans.ttf")

    # Family names match case-sensitively.
    core.set_sans_serif(["dejavu sans"])
    assert core.resolved_font_name() == "Liberation Sans"
    assert core.body_font_bytes() == font_bytes("LiberationSans-Regular.ttf")


def test_host_collections_weights_and_unusable_files(tmp_path):
    pair = make_collection([
        make_font("LiberationSans-Regular.ttf", "Fixture Pair A"),
        make_font("DejaVuSans.ttf", "Fixture Pair B"),
    ])
    host = write_host(tmp_path, {
        "pair.ttc": pair,
        "nested/weights-regular.ttf": make_font("LiberationSans-Regular.ttf", "Fixture Weights",
                                                "FixtureWeights-Regular"),
        "nested/weights-bold.ttf": make_font("LiberationSans-Bold.ttf", "Fixture Weights",
                                             "FixtureWeights-Bold"),
        "broken.ttf": make_font("LiberationSans-Regular.ttf", "Fixture Broken", drop=["head"]),
        "garbage.otf": b"not a font at all" * 10,
    })
    result = run_isolated("""
        scene = tw.Scene(10, 10)
        out = {}
        tw.set_sans_serif(["Fixture Pair B"])
        out["pair"] = [tw.resolved_font_name(), tw.body_font_bytes().hex(),
                       scene.measure_text("2024", 10), scene.measure_text("2024", 10, "math")]
        tw.set_sans_serif(["Fixture Weights"])
        out["weights"] = tw.resolved_font_variants()
        tw.set_sans_serif(["Fixture Broken"])
        out["broken_name"] = tw.resolved_font_name()
        faults = []
        for call in (lambda: scene.measure_text("a", 10), lambda: scene.font_vmetrics(10),
                     lambda: scene.text_decorations(10), lambda: scene.add_text(0, 0, " ab", 10)):
            try:
                call()
                faults.append(None)
            except BaseException as error:
                faults.append([type(error).__name__, str(error)])
        out["faults"] = faults
        out["missing"] = scene.missing_glyphs("a b")
        scene.add_text(0, 0, "ab", 10)  # every character falls back: the broken face is not shaped
        out["nodes"] = len(probe.scene_tree(scene))
        result = out
        """, [host])
    name, body, width, math_width = result["pair"]
    assert name == "Fixture Pair B"
    assert bytes.fromhex(body) == pair  # the whole collection
    assert width == advance_sum(open_font(pair, 1), "2024", 10)
    assert math_width == advance_sum(open_font("FiraMath-Regular.otf"), "2024", 10)
    assert result["weights"] == [["body", "FixtureWeights-Regular"],
                                 ["body-bold", "FixtureWeights-Bold"],
                                 ["body-italic", "FixtureWeights-Regular"],
                                 ["body-bolditalic", "FixtureWeights-Bold"]]
    assert result["broken_name"] == "Fixture Broken"
    assert result["faults"] == [["PanicException", "invalid font data"]] * 4
    # The broken face covers nothing; Fira Math (the chain) has a and b.
    assert result["missing"] == []
    assert result["nodes"] == 1  # only the text that did not fault


def test_font_bytes_are_released_with_their_last_user(tmp_path):
    # A regular face padded to the size of a big CJK face, so that a buffer kept after its last
    # user shows in the process's memory; the other styles are small faces of the same family.
    padding = 24 << 20
    host = write_host(tmp_path, {
        "ballast-regular.ttf": make_font("LiberationSans-Regular.ttf", "Ballast Sans",
                                         "BallastSans-Regular", padding=padding),
        "ballast-bold.ttf": make_font("LiberationSans-Bold.ttf", "Ballast Sans",
                                      "BallastSans-Bold"),
        "ballast-italic.ttf": make_font("LiberationSans-Italic.ttf", "Ballast Sans",
                                        "BallastSans-Italic"),
        "ballast-bolditalic.ttf": make_font("LiberationSans-BoldItalic.ttf", "Ballast Sans",
                                            "BallastSans-BoldItalic"),
    })
    # Every round resolves the body faces anew (a new buffer each) and uses them through every
    # cache: shaping, metrics and the math faces; a scene draws with them and is deleted after
    # the setting has dropped them, so the scene is their last user.
    result = run_isolated("""
        def resident_bytes():
            with open("/proc/self/status") as status:
                return next(int(line.split()[1]) * 1024 for line in status
                            if line.startswith("VmRSS:"))

        tw.set_sans_serif(["Ballast Sans"])
        names = tw.resolved_font_variants()
        resident = []
        for round_ in range(10):
            scene = tw.Scene(120, 40)
            scene.measure_text("Ballast", 10)
            scene.font_vmetrics(10)
            scene.measure_math("Ballast $x^2$", 10)
            scene.add_text(2, 20, "Ballast", 10)
            scene.add_math(2, 35, "$x$ Ballast", 10)
            scene.to_png(72)
            tw.set_sans_serif(["Ballast Sans"])
            del scene
            resident.append(resident_bytes())
        result = dict(names=names, resident=resident)
        """, [host])
    assert result["names"][0] == ["body", "BallastSans-Regular"]
    # The first rounds settle the allocator; after them a buffer kept per round would add the
    # padding eight times over.
    resident = result["resident"]
    assert max(resident[1:]) - resident[1] < 2 * padding, resident


# ---- settings and their errors --------------------------------------------------------------

def test_sans_serif_setting_round_trip(default_settings):
    assert core.get_sans_serif() == ["Arial", "Helvetica", "Liberation Sans"]
    core.set_sans_serif(("B", "", "B"))
    stored = core.get_sans_serif()
    assert stored == ["B", "", "B"]
    stored.append("C")
    assert core.get_sans_serif() == ["B", "", "B"], "a copy is returned"
    core.set_sans_serif([])
    assert core.get_sans_serif() == ["Arial", "Helvetica", "Liberation Sans"]


@pytest.mark.parametrize("value,message", [
    (5, "argument 'families': 'int' object is not an instance of 'Sequence'"),
    (None, "argument 'families': 'None' is not an instance of 'Sequence'"),
    (["Arial", 3], "argument 'families': 'int' object is not an instance of 'str'"),
])
def test_sans_serif_conversion_errors_change_nothing(default_settings, value, message):
    core.set_sans_serif(["Kept"])
    with pytest.raises(TypeError) as info:
        core.set_sans_serif(value)
    assert str(info.value) == message
    assert core.get_sans_serif() == ["Kept"]


def test_sans_serif_refuses_a_str(default_settings):
    core.set_sans_serif(["Kept"])
    with pytest.raises(TypeError) as info:
        core.set_sans_serif("Liberation Sans")
    assert type(info.value) is TypeError
    assert str(info.value).startswith("argument 'families': ")
    assert core.get_sans_serif() == ["Kept"]


@pytest.mark.parametrize("name,shown", [
    ("STIX", '"STIX"'),
    ("sans ", '"sans "'),
    ("", '""'),
    ('a"b\\c', '"a\\"b\\\\c"'),
    ("x\ny\t\x01\x7f\x85", '"x\\ny\\t\\u{1}\\u{7f}\\u{85}"'),
    ("h\u00e9", '"h\u00e9"'),
])
def test_unknown_mathtext_fontset(default_settings, name, shown):
    core.set_mathtext_fontset("stix")
    with pytest.raises(ValueError) as info:
        core.set_mathtext_fontset(name)
    assert type(info.value) is ValueError
    assert str(info.value) == f"unknown mathtext fontset {shown}; expected 'sans' or 'stix'"
    assert core.get_mathtext_fontset() == "stix"


def test_mathtext_fontset_switches_the_math_face(default_settings):
    scene = core.Scene(10, 10)
    sans = scene.measure_text("x", 100, "math")
    core.set_mathtext_fontset("stix")
    assert core.get_mathtext_fontset() == "stix"
    stix = scene.measure_text("x", 100, "math")
    core.set_mathtext_fontset("sans")
    assert scene.measure_text("x", 100, "math") == sans
    assert stix != sans
    with pytest.raises(TypeError) as info:
        core.set_mathtext_fontset(None)
    assert str(info.value) == "argument 'name': 'None' is not an instance of 'str'"


# ---- concurrency ------------------------------------------------------------------------------

def test_many_threads_resolve_faces_and_measure_text(default_settings):
    scene = core.Scene(10, 10)
    core.set_sans_serif(["DejaVu Sans"])
    dejavu = (core.resolved_font_name(), scene.measure_text("Threads 42", 10))
    core.set_sans_serif([])
    liberation = (core.resolved_font_name(), scene.measure_text("Threads 42", 10))
    assert dejavu != liberation
    seen, errors = [], []

    def work(index):
        try:
            mine = core.Scene(10, 10)
            for round_ in range(60):
                if index % 4 == 0 and round_ % 5 == 0:
                    core.set_sans_serif(["DejaVu Sans"] if round_ % 2 else [])
                seen.append((core.resolved_font_name(), scene.measure_text("Threads 42", 10)))
                mine.add_text(0, round_, "a" + SNOWMAN + REALS, 10)
                assert scene.missing_glyphs(SNOWMAN + "\u4e2d") == ["\u4e2d"]
                assert scene.font_vmetrics(10)[0] > 0
                assert len(core.resolved_font_variants()) == 4
            assert len(probe.scene_tree(mine)) == 60
        except BaseException as error:  # noqa: B902 - the panic exception included
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(12)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    # A name and a width always belong to the same setting's face... unless the setting changed
    # between the two calls; each is one of the two faces' values either way.
    assert {name for name, _ in seen} <= {dejavu[0], liberation[0]}
    assert {width for _, width in seen} <= {dejavu[1], liberation[1]}
