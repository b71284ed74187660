"""Every function and method called with all of its arguments as keywords gives what the same call
gives positionally: the matcher knows every documented parameter name, and no keyword is refused,
lost or taken for another. (Which field each parameter fills is checked by the suites of the
functions themselves, through their positional behaviour.)"""

import inspect

import pytest

import _tarnwick_core as core

RGB = (10, 120, 230)
LUT = bytes(v for i in range(256) for v in (i, 255 - i, 128, 255))
VIRIDIS = core.colormap_table("viridis")
GRID = [0.0, 1.0, 2.0, 1.0, 3.0, 0.5, 2.0, 1.0, 0.0]
XS, YS = [0.1, 0.4, 0.8, 0.3], [0.2, 0.9, 0.5, 0.7]


def small_scene():
    scene = core.Scene(40, 30)
    scene.add_path([(2, 2), (30, 20)], stroke_color=(0, 0, 0, 255))
    return scene


FUNCTION_CALLS = {
    "nice_ticks": dict(vmin=-3.0, vmax=17.0, max_ticks=5),
    "cube_screen_bbox": dict(elev=30.0, azim=-60.0),
    "project3d": dict(xs=[0.0, 1.0], ys=[0.5, 1.0], zs=[1.0, 0.0], elev=30.0, azim=-60.0, xmin=0.0,
                      xspan=1.0, ymin=0.0, yspan=2.0, zmin=0.0, zspan=1.0, ccx=50.0, ccy=40.0,
                      scx=0.1, scy=-0.1, scale=30.0),
    "solve_layout": dict(width=400.0, height=300.0, nrows=1, ncols=2,
                         cells=[(10, 12, 14, 8, 20, 6, 0, 1, 2)] * 2, outer_margin=4.0, hspace=2.0,
                         wspace=3.0, suptitle_h=5.0, legend_w=6.0,
                         spans=[(0, 0, 1, 1), (0, 1, 1, 1)], width_ratios=[1.0, 2.0],
                         height_ratios=[1.0]),
    "data_range": dict(values=[3.0, -1.0, 2.0]),
    "positive_range": dict(values=[3.0, -1.0, 2.0]),
    "paired_range": dict(xs=XS, ys=YS),
    "offset_range": dict(values=[1.0, 2.0], offsets=[0.5, 3.0], two_sided=False),
    "histogram": dict(values=[1.0, 2.0, 2.5, 3.0], bins=3, range=(0.0, 4.0), density=True),
    "map_colors": dict(values=[0.0, 0.5, 1.0, float("nan")], lut=LUT, vmin=0.0, vmax=1.0,
                       norm="linear"),
    "scenes_to_gif": dict(scenes=[small_scene()], scale=1.0, delay_cs=10, infinite=False),
    "scenes_to_apng": dict(scenes=[small_scene()], dpi=72.0, delay_num=1, delay_den=10,
                           infinite=False),
    "set_sans_serif": dict(families=["DejaVu Sans"]),
    "set_mathtext_fontset": dict(name="stix"),
    "contour_lines": dict(values=GRID, w=3, h=3, levels=[0.5, 1.5]),
    "contourf_image": dict(values=GRID, w=3, h=3, edges=[0.0, 1.0, 3.0],
                           band_lut=bytes([255, 0, 0, 255, 0, 0, 255, 255]), upsample=2),
    "hist2d": dict(xs=XS, ys=YS, nx=2, ny=3, xlo=0.0, xhi=1.0, ylo=0.0, yhi=1.0),
    "gaussian_kde": dict(samples=[0.0, 1.0, 1.5], grid=[0.0, 0.5, 1.0], bandwidth=0.4),
    "hexbin": dict(xs=XS, ys=YS, gridsize=3, xlo=0.0, xhi=1.0, ylo=0.0, yhi=1.0),
    "colormap_table": dict(name="magma"),
    "colormap_table_from_stops": dict(stops=[(0.0, (0, 0, 0)), (1.0, (255, 200, 10))],
                                      space="lab"),
    "categorical_palette": dict(name="tab10"),
    "list_colormaps": dict(category="cyclic"),
    "colormap_rgba_lut": dict(table=VIRIDIS, alpha=0.5),
    "srgb_to_oklab": dict(rgb=RGB),
    "oklab_to_srgb": dict(lab=(0.6, 0.1, -0.1)),
    "srgb_to_oklch": dict(rgb=RGB),
    "oklch_to_srgb": dict(lch=(0.6, 0.1, 200.0)),
    "srgb_to_lab": dict(rgb=RGB),
    "lab_to_srgb": dict(lab=(50.0, 10.0, -20.0)),
    "srgb_to_xyz": dict(rgb=RGB),
    "xyz_to_srgb": dict(xyz=(0.2, 0.3, 0.4)),
    "srgb_to_linear": dict(rgb=RGB),
    "linear_to_srgb": dict(rgb=(0.2, 0.3, 0.4)),
    "srgb_to_cam16ucs": dict(rgb=RGB),
    "cam16ucs_to_srgb": dict(ucs=(50.0, 10.0, 30.0)),
    "cam16ucs_distance": dict(a=RGB, b=(200, 10, 10)),
    "simulate_cvd": dict(rgb=RGB, kind="deuteranopia"),
    "cvd_safety_ratio": dict(table=VIRIDIS, kind="tritanopia"),
    "perceptual_uniformity": dict(table=VIRIDIS),
}

MAPPING = dict(ax=10.0, bx=2.0, ay=-8.0, by=28.0)

METHOD_CALLS = {
    "add_path": dict(points=[(1.0, 1.0), (20.0, 5.0), (8.0, 25.0)], stroke_color=(255, 0, 0, 255),
                     stroke_width=2.0, fill_color=(0, 0, 255, 128), close=True, dash=[2.0, 1.0],
                     cap="round", join="bevel", fill_rule="evenodd"),
    "add_band_xform": dict(seq=[0.0, 1.0, 2.0], lo=[0.1, 0.2, 0.1], hi=[1.0, 2.0, 1.5], **MAPPING,
                           fill_color=(0, 200, 0, 255), swap_axes=True, x_scale="linear",
                           y_scale="log"),
    "add_line_xform": dict(xs=XS, ys=YS, **MAPPING, stroke_color=(0, 0, 0, 255), stroke_width=1.5,
                           dash=[1.0, 2.0], cap="square", join="miter", simplify=False,
                           simplify_threshold=0.5, x_scale="symlog", y_scale="linear"),
    "add_markers_xform": dict(xs=XS, ys=YS, **MAPPING, marker="s", diameter=4.0,
                              fill_color=(9, 8, 7, 255), edge_color=(0, 0, 0, 255), edge_width=0.5,
                              x_scale="linear", y_scale="logit"),
    "add_markers_xform_colored": dict(xs=XS, ys=YS, **MAPPING, marker="^", diameter=3.0,
                                      colors=[(i * 60, 0, 0, 255) for i in range(4)],
                                      edge_color=None, edge_width=2.0, x_scale="log",
                                      y_scale="linear"),
    "add_colormapped_image": dict(values=[0.0, 0.5, 1.0, 0.25], width=2, height=2, vmin=0.0,
                                  vmax=1.0, lut=LUT, origin_upper=False, x=1.0, y=2.0, w=20.0,
                                  h=10.0, norm="linear", flip_x=True),
    "add_text": dict(x=1.0, y=20.0, text="Keywords", size=8.0, color=(1, 2, 3, 255),
                     font="body-bold"),
    "add_math": dict(x=1.0, y=20.0, text=r"$x^2$ and $\alpha$", size=8.0, color=(1, 2, 3, 255),
                     font="body"),
    "measure_math": dict(text=r"$\frac{1}{2}$", size=9.0, font="body-italic"),
    "missing_glyphs": dict(text="ab\u0f00", font="body"),
    "math_unknown_commands": dict(text=r"$\nosuchcommand x$", size=9.0, font="body"),
    "add_image": dict(rgba=bytes(range(16)), width=2, height=2, x=1.0, y=1.0, w=-10.0, h=10.0,
                      flip_x=True, flip_y=True),
    "begin_group": dict(a=1.0, b=0.0, c=0.0, d=1.0, e=2.0, f=3.0, clip=(0.0, 0.0, 5.0, 5.0),
                        opacity=0.5, clip_circle=(2.0, 2.0, 1.0)),
    "measure_text": dict(text="Keywords", size=10.0, font="body"),
    "font_vmetrics": dict(size=10.0, font="body-italic"),
    "text_decorations": dict(size=10.0, font="body"),
    "to_pdf": dict(tagged=True, title="Keywords", alt="A line", dpi=100.0),
    "to_svg": dict(dpi=100.0),
    "to_png": dict(dpi=50.0, transparent=True),
}


def positional(fn, keywords, skip_self):
    names = list(inspect.signature(fn).parameters)[1 if skip_self else 0:]
    assert set(names) == set(keywords), "the table must give every parameter"
    return [keywords[name] for name in names]


def plain(value):
    """Results with the module's own classes turned into comparable values."""
    if isinstance(value, core.Rect):
        return (value.x, value.y, value.w, value.h)
    if isinstance(value, core.AxesLayout):
        return {name: plain(getattr(value, name)) for name in
                ("cell", "plot", "title", "xlabel", "ylabel", "x_tick", "y_tick", "cbar")}
    if isinstance(value, core.Layout):
        return ([plain(a) for a in value.axes], plain(value.suptitle), plain(value.legend))
    return value


def test_the_tables_cover_every_registered_entry():
    from test_module_surface import FUNCTIONS, NO_ARGUMENT_FUNCTIONS, SCENE_METHODS
    assert set(FUNCTION_CALLS) == set(FUNCTIONS) - NO_ARGUMENT_FUNCTIONS
    assert set(METHOD_CALLS) == set(SCENE_METHODS) - {"end_group"}


@pytest.mark.parametrize("name", FUNCTION_CALLS)
def test_module_function_with_all_keywords(name):
    fn = getattr(core, name)
    keywords = FUNCTION_CALLS[name]
    settings = (core.get_sans_serif(), core.get_mathtext_fontset())
    try:
        by_keyword = plain(fn(**keywords))
        by_position = plain(fn(*positional(fn, keywords, skip_self=False)))
    finally:
        core.set_sans_serif(settings[0])
        core.set_mathtext_fontset(settings[1])
    assert by_keyword == by_position


@pytest.mark.parametrize("name", METHOD_CALLS)
def test_scene_method_with_all_keywords(name):
    keywords = METHOD_CALLS[name]
    outcomes = []
    for use_keywords in (True, False):
        scene = small_scene()
        method = getattr(scene, name)
        if use_keywords:
            result = method(**keywords)
        else:
            result = method(*positional(getattr(core.Scene, name), keywords, skip_self=True))
        if name == "begin_group":
            scene.add_path([(0, 0), (9, 9)], stroke_color=(0, 0, 0, 255))
            scene.end_group()
        outcomes.append((result, scene.to_svg()))
    assert outcomes[0] == outcomes[1]
