"""solve_layout and the Rect, AxesLayout and Layout objects it returns."""

import math

import pytest

import _tarnwick_core as core

RECT_NAMES = ["cell", "plot", "title", "xlabel", "ylabel", "x_tick", "y_tick", "cbar"]
BASE_CELL = (10, 12, 14, 8, 20, 0, 0, 0, 0)


def xywh(rect):
    return (rect.x, rect.y, rect.w, rect.h)


def rects(axes):
    return {name: xywh(getattr(axes, name)) for name in RECT_NAMES}


def with_bands(**changes):
    names = ["title_h", "xlabel_h", "ylabel_w", "x_tick_h", "y_tick_w", "cbar_w", "cbar_h",
             "left_gutter_w", "right_gutter_w"]
    bands = dict(zip(names, BASE_CELL))
    bands.update(changes)
    return tuple(bands[n] for n in names)


BASE_RECTS = {
    "cell": (5, 5, 390, 290), "plot": (39, 15, 356, 260), "title": (5, 5, 390, 10),
    "xlabel": (39, 283, 356, 12), "ylabel": (5, 5, 14, 290), "x_tick": (39, 275, 356, 8),
    "y_tick": (19, 15, 20, 260), "cbar": (395, 5, 0, 290),
}


@pytest.mark.parametrize("cell, expected", [
    (BASE_CELL, BASE_RECTS),
    # The left gutter widens the gap between the label band and the plot...
    (with_bands(left_gutter_w=30), {"plot": (49, 15, 346, 260), "x_tick": (49, 275, 346, 8)}),
    # ... but only when it is wider than the tick-label band.
    (with_bands(y_tick_w=40, left_gutter_w=30), {"plot": (59, 15, 336, 260),
                                                 "y_tick": (19, 15, 40, 260)}),
    # A horizontal colour bar goes below the x label and shortens the plot.
    (with_bands(cbar_h=6), {"plot": (39, 15, 356, 254), "x_tick": (39, 269, 356, 8),
                            "xlabel": (39, 277, 356, 12), "cbar": (39, 289, 356, 6)}),
    # A vertical colour bar and the right gutter narrow the plot.
    (with_bands(cbar_w=30, right_gutter_w=6), {"plot": (39, 15, 320, 260),
                                               "cbar": (365, 5, 30, 290)}),
    # Bands larger than the cell clamp the plot at zero size.
    (with_bands(title_h=500, ylabel_w=500), {"plot": (525, 505, 0, 0)}),
])
def test_single_cell_rectangles(cell, expected):
    layout = core.solve_layout(400, 300, 1, 1, [cell])
    (axes,) = layout.axes
    got = rects(axes)
    for name, rect in expected.items():
        assert got[name] == pytest.approx(rect), name
    assert xywh(layout.suptitle) == (5, 5, 390, 0)
    assert xywh(layout.legend) == (395, 5, 0, 290)


def column_tracks(layout):
    return [(a.cell.x - 5, a.cell.w) for a in layout.axes]


@pytest.mark.parametrize("ratios, expected", [
    (None, [(0, 190), (200, 190)]),
    ([1, 3], [(0, 95), (105, 285)]),
    # Unusable ratios are ignored: a zero, a negative, a NaN, an infinity, the wrong count.
    ([0, 1], [(0, 190), (200, 190)]),
    ([-1, 1], [(0, 190), (200, 190)]),
    ([math.nan, 1], [(0, 190), (200, 190)]),
    ([math.inf, 1], [(0, 190), (200, 190)]),
    ([1, 2, 3], [(0, 190), (200, 190)]),
    ([5e-324, 5e-324], [(0, 190), (200, 190)]),  # subnormal ratios count as > 0
])
def test_column_tracks_and_ratios(ratios, expected):
    layout = core.solve_layout(400, 300, 1, 2, [], wspace=10, width_ratios=ratios)
    assert column_tracks(layout) == pytest.approx(expected)


def test_rows_suptitle_and_legend_share_the_figure():
    layout = core.solve_layout(300, 220, 2, 1, [], outer_margin=10, hspace=20, suptitle_h=30,
                               legend_w=50, height_ratios=[3, 1])
    # avail 280 x 200; the grid is 230 x 170 below the suptitle and left of the legend.
    assert [xywh(a.cell) for a in layout.axes] == pytest.approx(
        [(10, 40, 230, 112.5), (10, 172.5, 230, 37.5)])
    assert xywh(layout.suptitle) == (10, 10, 280, 30)
    assert xywh(layout.legend) == (240, 40, 50, 170)


def test_missing_cells_are_zero_bands_and_zero_counts_as_one():
    layout = core.solve_layout(400, 300, 0, 0, [])
    (axes,) = layout.axes
    assert rects(axes)["plot"] == (5, 5, 390, 290)

    layout = core.solve_layout(400, 300, 1, 2, [BASE_CELL])
    first, second = layout.axes
    assert first.title.h == 10
    assert second.title.h == 0 and xywh(second.plot) == xywh(second.cell)


def test_margin_larger_than_the_figure_gives_empty_cells():
    layout = core.solve_layout(100, 100, 2, 2, [BASE_CELL] * 4, outer_margin=60)
    for axes in layout.axes:
        assert xywh(axes.cell) == (60, 60, 0, 0)
        assert (axes.plot.w, axes.plot.h) == (0, 0)


@pytest.mark.parametrize("spans, cells", [
    ([(0, 0, 1, 2)], [(5, 5, 390, 145)]),
    ([(1, 0, 1, 1), (0, 1, 2, 1)], [(5, 150, 195, 145), (200, 5, 195, 290)]),
    ([(5, 5, 9, 9)], [(200, 150, 195, 145)]),  # cut at the grid's edge
    ([(0, 0, 0, 0)], [(5, 5, 195, 145)]),      # a zero span covers one track
    # A span so large that start + span wraps around 64 bits still ends at the grid's edge.
    ([(1, 0, 2**64 - 1, 2**64 - 1)], [(5, 150, 390, 145)]),
    ([(0, 1, 2**64 - 1, 2**64 - 1)], [(200, 5, 195, 290)]),
    ([], []),
])
def test_spans(spans, cells):
    layout = core.solve_layout(400, 300, 2, 2, [], spans=spans)
    assert [xywh(a.cell) for a in layout.axes] == pytest.approx(cells)


def test_span_bands_come_from_the_cells_in_span_order():
    layout = core.solve_layout(400, 300, 2, 2, [with_bands(title_h=1), with_bands(title_h=2)],
                               spans=[(0, 0, 1, 1), (1, 1, 1, 1), (0, 1, 1, 1)])
    assert [a.title.h for a in layout.axes] == [1, 2, 0]


def test_negative_and_nan_bands_flow_through():
    layout = core.solve_layout(400, 300, 1, 1, [with_bands(title_h=-10, cbar_h=math.nan)])
    (axes,) = layout.axes
    assert axes.plot.y == -5 and axes.title.h == -10
    # A NaN cbar_h is not > 0: the vertical bar's rectangle is used.
    assert (axes.cbar.x, axes.cbar.w) == (395, 0)


@pytest.mark.parametrize("kwargs, exc, message", [
    (dict(cells=[(1,) * 7]), ValueError, "expected tuple of length 9, but got tuple of length 7"),
    (dict(cells=[[0] * 9]), TypeError, "argument 'cells': 'list' object is not an instance of 'tuple'"),
    (dict(cells="abc"), TypeError, "argument 'cells'"),
    (dict(cells=[], spans=[(0, 0, 1)]), ValueError, "expected tuple of length 4, but got tuple of length 3"),
    (dict(cells=[], spans=[(0, 0, -1, 1)]), OverflowError, None),
    (dict(cells=[], width_ratios=["x"]), TypeError, "argument 'width_ratios'"),
    (dict(cells=[], outer_margin=None), TypeError, "argument 'outer_margin'"),
])
def test_argument_errors(kwargs, exc, message):
    with pytest.raises(exc) as info:
        core.solve_layout(400, 300, 1, 1, **kwargs)
    if message:
        assert str(info.value).startswith(message)


@pytest.mark.parametrize("nrows, ncols", [(10**6, 10**6), (2**64 - 1, 1)])
def test_grid_too_large_to_hold_is_a_memory_error(nrows, ncols):
    with pytest.raises(MemoryError, match=rf"^solve_layout would allocate {nrows} x {ncols} grid"):
        core.solve_layout(400, 300, nrows, ncols, [])


# ---- the result objects -------------------------------------------------------------------------

def test_rect_getters_and_far_corner():
    layout = core.solve_layout(-10, 100, 1, 1, [], outer_margin=-2, legend_w=-3)
    legend = layout.legend
    assert (legend.x, legend.w) == (1.0, -3.0)
    assert legend.x1 == -2.0
    assert legend.y1 == legend.y + legend.h
    assert all(type(getattr(legend, n)) is float for n in ["x", "y", "w", "h", "x1", "y1"])


@pytest.mark.parametrize("outer_margin, suptitle_h, width, expected", [
    (10, -3, 120.25, "Rect(x=10.00, y=10.00, w=100.25, h=-3.00)"),
    (0.125, 0.375, 10.25, "Rect(x=0.12, y=0.12, w=10.00, h=0.38)"),  # exact ties go to even
    (5, math.nan, 10, "Rect(x=5.00, y=5.00, w=0.00, h=NaN)"),
    (5, math.inf, 10, "Rect(x=5.00, y=5.00, w=0.00, h=inf)"),
    (5, -math.inf, 10, "Rect(x=5.00, y=5.00, w=0.00, h=-inf)"),
    (5, 1e20, 10, "Rect(x=5.00, y=5.00, w=0.00, h=100000000000000000000.00)"),
])
def test_rect_repr(outer_margin, suptitle_h, width, expected):
    layout = core.solve_layout(width, 100, 1, 1, [], outer_margin=outer_margin,
                               suptitle_h=suptitle_h)
    assert repr(layout.suptitle) == expected


def test_every_access_gives_a_new_object_with_equal_values():
    layout = core.solve_layout(400, 300, 2, 2, [BASE_CELL] * 4)
    first, second = layout.axes, layout.axes
    assert first is not second and len(first) == 4
    assert all(a is not b for a, b in zip(first, second))
    assert [rects(a) for a in first] == [rects(b) for b in second]
    axes = first[0]
    p1, p2 = axes.plot, axes.plot
    assert p1 is not p2 and xywh(p1) == xywh(p2)
    assert layout.suptitle is not layout.suptitle
    # What the caller holds outlives the layout it came from.
    expected = xywh(p2)
    del layout, first, second, axes, p2
    assert xywh(p1) == expected


def test_axes_of_a_layout_without_cells_is_an_empty_list():
    assert core.solve_layout(400, 300, 2, 2, [], spans=[]).axes == []


@pytest.mark.parametrize("obj, attr", [
    (lambda l: l.suptitle, "x"), (lambda l: l.suptitle, "x1"),
    (lambda l: l.axes[0], "plot"), (lambda l: l, "axes"), (lambda l: l, "legend"),
])
def test_there_are_no_setters(obj, attr):
    target = obj(core.solve_layout(400, 300, 1, 1, []))
    with pytest.raises(AttributeError):
        setattr(target, attr, 1.0)


def test_getters_have_empty_docstrings_and_defaults_show_in_the_signature():
    for cls, names in [(core.Rect, ["x", "y", "w", "h", "x1", "y1"]),
                       (core.AxesLayout, RECT_NAMES),
                       (core.Layout, ["axes", "suptitle", "legend"])]:
        for name in names:
            assert vars(cls)[name].__doc__ == "", (cls, name)
    assert core.solve_layout.__text_signature__ == (
        "(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, wspace=0.0, "
        "suptitle_h=0.0, legend_w=0.0, spans=None, width_ratios=None, height_ratios=None)")
    assert type(core.solve_layout(1, 1, 1, 1, [])) is core.Layout
