"""Every optional parameter of every function and method: leaving it out gives exactly what passing
the default `inspect.signature` shows gives, and passing another value gives something else, so
that the comparison sees the value the body actually uses when the argument is omitted.

Each case starts from the all-keyword call of test_keywords, drops the parameter under test and
compares three outcomes: the parameter omitted, given its signature default, and given another
value. A method's outcome is its result together with the scene it leaves behind."""

import inspect

import pytest

import _tarnwick_core as core
from test_keywords import FUNCTION_CALLS, METHOD_CALLS, plain, small_scene
from test_module_surface import FUNCTIONS, SCENE_METHODS

# Defaults a signature writes "..." (not a literal), with the value the documentation gives them.
UNWRITTEN_DEFAULTS = {
    ("Scene.add_text", "color"): (0, 0, 0, 255),  # "opaque black when omitted"
    ("Scene.add_math", "color"): (0, 0, 0, 255),
    ("Scene.to_svg", "dpi"): 200.0,
    ("Scene.to_pdf", "dpi"): 200.0,
}

CELL = (10, 12, 14, 8, 20, 6, 0, 1, 2)
# A line of collinear runs with bends of about 0.24 device points: kept at the default thinning
# tolerance of 0.1, gone at 0.5, and every collinear point kept without thinning.
WIGGLE_XS = [i / 20 for i in range(21)]
WIGGLE_YS = [0.5 + (0.03 if i % 5 == 0 else 0.0) for i in range(21)]

# Changes to the all-keyword calls, where they pass a parameter's default or hide a parameter.
CALL_CHANGES = {
    "nice_ticks": dict(max_ticks=3),
    "solve_layout": dict(nrows=2, ncols=2, cells=[CELL] * 3,
                         spans=[(0, 0, 1, 2), (1, 0, 1, 1), (1, 1, 1, 1)],
                         height_ratios=[1.0, 3.0]),
    "Scene.add_band_xform": dict(x_scale="log"),
    "Scene.add_line_xform": dict(xs=WIGGLE_XS, ys=WIGGLE_YS, y_scale="log"),
    "Scene.add_markers_xform": dict(x_scale="log"),
    "Scene.add_markers_xform_colored": dict(edge_color=(0, 0, 0, 255), y_scale="log"),
    "Scene.add_colormapped_image": dict(norm="symlog:0.1"),
    "Scene.add_math": dict(font="body-bold"),
    "Scene.measure_math": dict(text=r"ab $\frac{1}{2}$", font="body-bold"),
    "Scene.missing_glyphs": dict(text="a\u05d0\u0f00", font="math"),
    "Scene.measure_text": dict(font="body-bold"),
    "Scene.font_vmetrics": dict(font="math"),
    "Scene.text_decorations": dict(font="body-bold"),
}

# Other arguments set while one parameter is checked, where another one would hide it.
WHILE_CHECKING = {
    ("Scene.add_line_xform", "simplify_threshold"): dict(simplify=True),
    ("Scene.begin_group", "clip"): dict(clip_circle=None),  # the circle wins over the rectangle
}

# Parameters no outcome can show: the font selector does not change which control words the math
# typesetter knows. Leaving it out must still give what the default gives.
UNSEEN = {("Scene.math_unknown_commands", "font")}


def callables():
    for name in FUNCTIONS:
        yield name, getattr(core, name)
    for name in SCENE_METHODS:
        yield "Scene." + name, getattr(core.Scene, name)


def optional_parameters():
    for name, fn in callables():
        for parameter in inspect.signature(fn).parameters.values():
            if parameter.default is not inspect.Parameter.empty:
                yield name, parameter.name, parameter.default


def scene_with_raster():
    """The scene of the method calls, with an embedded raster so that `dpi` shows in SVG and PDF."""
    scene = small_scene()
    lut = bytes(v for i in range(256) for v in (i, 255 - i, 128, 255))
    scene.add_colormapped_image([0.0, 0.5, 1.0, 0.25], 2, 2, 0.0, 1.0, lut, True, 5, 5, 20, 15)
    return scene


def outcome(name, arguments):
    if not name.startswith("Scene."):
        settings = (core.get_sans_serif(), core.get_mathtext_fontset())
        try:
            return plain(getattr(core, name)(**arguments))
        finally:
            core.set_sans_serif(settings[0])
            core.set_mathtext_fontset(settings[1])
    method = name.split(".")[1]
    scene = scene_with_raster()
    result = getattr(scene, method)(**arguments)
    if method == "begin_group":
        scene.add_path([(0, 0), (9, 9)], stroke_color=(0, 0, 0, 255))
        scene.end_group()
    return plain(result), scene.to_svg()


def full_call(name):
    if name.startswith("Scene."):
        calls = METHOD_CALLS[name[len("Scene."):]]
    else:
        calls = FUNCTION_CALLS[name]
    return dict(calls, **CALL_CHANGES.get(name, {}))


def test_every_unwritten_default_is_known():
    unwritten = {(name, parameter) for name, parameter, default in optional_parameters()
                 if default is Ellipsis}
    assert unwritten == set(UNWRITTEN_DEFAULTS)


@pytest.mark.parametrize("name,parameter,shown", [
    pytest.param(name, parameter, shown, id=f"{name}.{parameter}")
    for name, parameter, shown in optional_parameters()])
def test_an_omitted_argument_is_the_default_the_signature_shows(name, parameter, shown):
    default = UNWRITTEN_DEFAULTS.get((name, parameter), shown)
    call = full_call(name)
    other = call.pop(parameter)
    call.update(WHILE_CHECKING.get((name, parameter), {}))
    omitted = outcome(name, call)
    assert outcome(name, dict(call, **{parameter: default})) == omitted
    if (name, parameter) in UNSEEN:
        assert outcome(name, dict(call, **{parameter: other})) == omitted
    else:
        assert outcome(name, dict(call, **{parameter: other})) != omitted, (
            f"{other!r} for {parameter} changes nothing here: the case cannot see the default")
