"""cube_screen_bbox and project3d against the textbook camera of 3-D axes."""

import itertools
import math

import numpy as np
import pytest

import _tarnwick_core as core


def camera(elev, azim):
    """view, right and up in closed form: view points from the origin towards the eye."""
    e, a = math.radians(elev), math.radians(azim)
    view = np.array([math.cos(e) * math.cos(a), math.cos(e) * math.sin(a), math.sin(e)])
    right = np.array([-math.sin(a), math.cos(a), 0.0])
    up = np.cross(view, right)
    return view, right, up


CORNERS = np.array(list(itertools.product([-0.5, 0.5], repeat=3)))


@pytest.mark.parametrize("elev, azim", [(0, 0), (30, -60), (-20, 135), (10, 400), (89, 10)])
def test_cube_screen_bbox_matches_the_projected_corners(elev, azim):
    _, right, up = camera(elev, azim)
    sx, sy = CORNERS @ right, CORNERS @ up
    expected = (sx.min(), sx.max(), sy.min(), sy.max())
    assert core.cube_screen_bbox(elev, azim) == pytest.approx(expected, abs=1e-12)


def test_cube_screen_bbox_special_cameras():
    assert core.cube_screen_bbox(0, 0) == (-0.5, 0.5, -0.5, 0.5)
    min_x, max_x, min_y, max_y = core.cube_screen_bbox(30, -60)
    assert (min_x, min_y) == (-max_x, -max_y)
    # Looking straight down: right falls back to the x axis and up is the y axis.
    assert core.cube_screen_bbox(90, 0) == pytest.approx((-0.5, 0.5, -0.5, 0.5), abs=1e-12)
    assert all(math.isinf(v) for v in core.cube_screen_bbox(math.nan, 0))


FRAME = dict(xmin=-10.0, xspan=20.0, ymin=0.0, yspan=4.0, zmin=100.0, zspan=50.0,
             ccx=320.0, ccy=240.0, scx=0.1, scy=-0.05, scale=300.0)


@pytest.mark.parametrize("elev, azim", [(30, -60), (0, 0), (45, 200), (-70, 15)])
def test_project3d_matches_the_closed_form_camera(elev, azim):
    rng = np.random.default_rng(1)
    n = 500
    xs = rng.uniform(-10, 10, n)
    ys = rng.uniform(0, 4, n)
    zs = rng.uniform(100, 150, n)
    f = FRAME
    dx, dy, depth = core.project3d(xs, ys, zs.tolist(), elev, azim, **f)
    view, right, up = camera(elev, azim)
    p = np.stack([(xs - f["xmin"]) / f["xspan"] - 0.5, (ys - f["ymin"]) / f["yspan"] - 0.5,
                  (zs - f["zmin"]) / f["zspan"] - 0.5], axis=1)
    np.testing.assert_allclose(dx, f["ccx"] + (p @ right - f["scx"]) * f["scale"], atol=1e-9)
    np.testing.assert_allclose(dy, f["ccy"] - f["scale"] * (p @ up - f["scy"]), atol=1e-9)
    np.testing.assert_allclose(depth, p @ view, atol=1e-12)


def test_box_centre_lands_on_the_device_centre():
    f = dict(FRAME, scx=0.0, scy=0.0)
    dx, dy, depth = core.project3d([0.0], [2.0], [125.0], 30, -60, **f)
    assert dx == pytest.approx([320.0]) and dy == pytest.approx([240.0])
    assert depth == pytest.approx([0.0], abs=1e-15)


def test_lengths_and_non_finite_inputs():
    assert core.project3d([], [], [], 30, -60, **FRAME) == ([], [], [])
    dx, dy, depth = core.project3d([1, 2, 3], [1, 2], [1, 2, 3, 4], 30, -60, **FRAME)
    assert len(dx) == len(dy) == len(depth) == 2
    # A zero span or a NaN coordinate is not dropped: it yields non-finite outputs.
    dx, dy, depth = core.project3d([1.0, math.nan, 2.0], [1, 1, 1], [120, 120, 120], 30, -60,
                                   **dict(FRAME, yspan=0.0))
    assert len(dx) == 3
    assert not any(math.isfinite(v) for v in dx + dy + depth)


def test_argument_errors():
    with pytest.raises(TypeError, match="^argument 'azim': "):
        core.cube_screen_bbox(0, "x")
    with pytest.raises(TypeError, match="^argument 'zs': "):
        core.project3d([1], [1], "1", 0, 0, **FRAME)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'scale'"):
        core.project3d([1], [1], [1], 0, 0, **{k: v for k, v in FRAME.items() if k != "scale"})
