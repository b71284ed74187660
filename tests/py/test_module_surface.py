import inspect

import pytest

import _tarnwick_core as core

CLASSES = ["Scene", "Rect", "AxesLayout", "Layout"]

FUNCTIONS = [
    "nice_ticks", "cube_screen_bbox", "project3d", "solve_layout", "data_range",
    "positive_range", "paired_range", "offset_range", "histogram", "map_colors",
    "scenes_to_gif", "scenes_to_apng", "set_sans_serif", "get_sans_serif",
    "set_mathtext_fontset", "get_mathtext_fontset", "resolved_font_name",
    "resolved_font_variants", "body_font_bytes", "contour_lines", "contourf_image", "hist2d",
    "gaussian_kde", "hexbin", "colormap_table", "colormap_table_from_stops",
    "categorical_palette", "list_colormaps", "list_palettes", "colormap_rgba_lut",
    "srgb_to_oklab", "oklab_to_srgb", "srgb_to_oklch", "oklch_to_srgb", "srgb_to_lab",
    "lab_to_srgb", "srgb_to_xyz", "xyz_to_srgb", "srgb_to_linear", "linear_to_srgb",
    "srgb_to_cam16ucs", "cam16ucs_to_srgb", "cam16ucs_distance", "simulate_cvd",
    "cvd_safety_ratio", "perceptual_uniformity",
]

SCENE_METHODS = [
    "add_path", "add_band_xform", "add_line_xform", "add_markers_xform",
    "add_markers_xform_colored", "add_colormapped_image", "add_text", "add_math",
    "measure_math", "missing_glyphs", "math_unknown_commands", "add_image", "begin_group",
    "end_group", "measure_text", "font_vmetrics", "text_decorations", "to_pdf", "to_svg",
    "to_png",
]

NO_ARGUMENT_FUNCTIONS = {
    "get_mathtext_fontset", "get_sans_serif", "resolved_font_name", "resolved_font_variants",
    "body_font_bytes", "list_palettes",
}


def test_all_lists_classes_then_functions_in_registration_order():
    assert core.__all__[:4] == CLASSES
    assert core.__all__[4:] == FUNCTIONS
    for name in core.__all__:
        assert hasattr(core, name)


def test_module_docstring_is_empty():
    assert core.__doc__ == ""


@pytest.mark.parametrize("name", CLASSES)
def test_classes_live_in_builtins_and_cannot_be_subclassed(name):
    cls = getattr(core, name)
    assert cls.__module__ == "builtins"
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("name", ["Rect", "AxesLayout", "Layout"])
def test_result_classes_cannot_be_instantiated(name):
    with pytest.raises(TypeError):
        getattr(core, name)()


def test_class_docstrings():
    assert core.Scene.__doc__ == (
        "A scene under construction.\n\nDrawing calls append to the *current group* if one is "
        "open (see\n[`Scene::begin_group`] / [`Scene::end_group`]), else to the scene root."
    )
    assert core.Scene.__text_signature__ == "(width, height)"
    assert str(inspect.signature(core.Scene)) == "(width, height)"
    assert core.Rect.__doc__ == "An axis-aligned rectangle `(x, y, w, h)` returned by [`solve_layout`]."
    assert core.AxesLayout.__doc__ == "Computed rectangles for one axes."
    assert core.Layout.__doc__ == "The full solved figure layout."


def test_scene_methods_keep_the_class_order():
    present = [name for name in vars(core.Scene) if name in SCENE_METHODS]
    assert present == SCENE_METHODS


def callables():
    for name in FUNCTIONS:
        yield name, getattr(core, name)
    for name in SCENE_METHODS:
        yield "Scene." + name, getattr(core.Scene, name)


@pytest.mark.parametrize("name,fn", list(callables()))
def test_every_docstring_starts_with_a_usable_text_signature(name, fn):
    short = name.split(".")[-1]
    assert fn.__text_signature__ is not None, name
    signature = inspect.signature(fn)
    if "." in name:
        assert fn.__text_signature__.startswith("($self")
    elif short in NO_ARGUMENT_FUNCTIONS:
        assert str(signature) == "()"
    assert all(p.kind == p.POSITIONAL_OR_KEYWORD for p in list(signature.parameters.values())[1 if "." in name else 0:])


def test_begin_group_signature_and_docstring_layout():
    assert core.Scene.begin_group.__text_signature__ == (
        "($self, a, b, c, d, e, f, clip=None, opacity=1.0, clip_circle=None)"
    )
    assert core.Scene.end_group.__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        core.Scene(1, 1).end_group(1)


def test_module_functions_are_bound_to_their_module():
    for name in FUNCTIONS:
        assert getattr(core, name).__self__ is core, name


def test_a_second_module_object_binds_its_own_functions():
    import importlib.util

    spec = importlib.util.find_spec("_tarnwick_core")
    second = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(second)
    assert second is not core
    assert second.__all__ == core.__all__
    for name in FUNCTIONS:
        assert getattr(second, name).__self__ is second, name
    assert second.nice_ticks(0, 1) == core.nice_ticks(0, 1)
