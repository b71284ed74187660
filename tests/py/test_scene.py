"""Scene construction and groups as Python sees them. The tree itself is checked by the C++ suite
and, once they exist, through the exporters."""

import math

import pytest

import _tarnwick_core as core


@pytest.mark.parametrize("args,kwargs", [
    ((640, 480), {}),
    ((-5.0, math.nan), {}),
    ((), {"height": 2, "width": 1}),
    ((math.inf, 0), {}),
])
def test_scene_accepts_any_float_sizes(args, kwargs):
    assert isinstance(core.Scene(*args, **kwargs), core.Scene)


@pytest.mark.parametrize("args,exc,message", [
    (("a", 1), TypeError, "argument 'width': must be real number, not str"),
    ((1, None), TypeError, "argument 'height': must be real number, not NoneType"),
])
def test_scene_size_conversion_errors(args, exc, message):
    with pytest.raises(exc) as info:
        core.Scene(*args)
    assert str(info.value) == message


IDENTITY = (1, 0, 0, 1, 0, 0)

GROUP_ERRORS = [
    ({"clip": [0, 0, 1, 1]}, TypeError, "argument 'clip': 'list' object is not an instance of 'tuple'"),
    ({"clip": (0, 0, 1)}, ValueError, "expected tuple of length 4, but got tuple of length 3"),
    ({"clip": (0, 0, 1, "x")}, TypeError, "argument 'clip': must be real number, not str"),
    # The clip is converted (and refused) even when a clip circle would win.
    ({"clip": (0, 0, 1), "clip_circle": (1, 1, 1)}, ValueError,
     "expected tuple of length 4, but got tuple of length 3"),
    ({"opacity": None}, TypeError, "argument 'opacity': must be real number, not NoneType"),
    ({"clip_circle": (1, 1)}, ValueError, "expected tuple of length 3, but got tuple of length 2"),
    ({"clip_circle": 3}, TypeError, "argument 'clip_circle': 'int' object is not an instance of 'tuple'"),
]


@pytest.mark.parametrize("kwargs,exc,message", GROUP_ERRORS)
def test_begin_group_conversion_errors(kwargs, exc, message):
    scene = core.Scene(10, 10)
    with pytest.raises(exc) as info:
        scene.begin_group(*IDENTITY, **kwargs)
    assert type(info.value) is exc
    assert str(info.value) == message


def test_begin_group_stores_unusual_values_without_complaint():
    scene = core.Scene(10, 10)
    scene.begin_group(math.nan, 0, 0, -1, math.inf, 0, clip=(0, 0, -10, 5), opacity=1.5)
    scene.begin_group(*IDENTITY, opacity=-1, clip_circle=(0, 0, math.inf))
    scene.begin_group(*IDENTITY, clip_circle=(0, 0, 1e300))
    scene.begin_group(*IDENTITY, clip_circle=(0, 0, math.nan))
    for _ in range(5):
        assert scene.end_group() is None


def test_group_calls_return_none_and_accept_keywords():
    scene = core.Scene(10, 10)
    assert scene.end_group() is None
    assert scene.begin_group(a=1, b=0, c=0, d=1, e=2, f=3, opacity=0.5) is None
    assert scene.end_group() is None
