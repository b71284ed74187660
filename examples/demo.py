"""Builds an example figure with the native core and writes every format the module can export
into the output folder (default: out/)."""

import math
import os
import sys

import _tarnwick_core as tw

WIDTH, HEIGHT = 460.8, 345.6  # 6.4 x 4.8 in, in points


def build_figure():
    scene = tw.Scene(WIDTH, HEIGHT)
    drawn = []

    # The plot area: a group translated to the axes' corner and clipped to it.
    scene.begin_group(1, 0, 0, 1, 60, 40, clip=(0, 0, 360, 250))
    if hasattr(scene, "add_path"):
        scene.add_path([(0, 0), (360, 0), (360, 250), (0, 250)], stroke_color=(0, 0, 0, 255),
                       fill_color=(250, 250, 250, 255), close=True)
        drawn.append("frame")
    if hasattr(scene, "add_band_xform"):
        xs = [i / 10 for i in range(1, 101)]
        lo = [math.exp(x / 3) / 1.6 for x in xs]
        hi = [math.exp(x / 3) * 1.6 for x in xs]
        scene.add_band_xform(xs, lo, hi, 36.0, 0.0, -250 / 1.5, 250.0, (31, 119, 180, 60),
                             y_scale="log")
        drawn.append("band")
    if hasattr(scene, "add_line_xform"):
        xs = [i / 10 for i in range(1, 101)]
        ys = [math.exp(x / 3) for x in xs]
        # x in [0, 10] -> [0, 360]; log10(y) in [0, 1.5] -> [250, 0]
        scene.add_line_xform(xs, ys, 36.0, 0.0, -250 / 1.5, 250.0, (31, 119, 180, 255),
                             stroke_width=2.0, y_scale="log")
        drawn.append("line on a log axis")
    if hasattr(scene, "add_markers_xform"):
        xs = [0.5 + i for i in range(10)]
        ys = [math.exp(x / 3) * (1.3 if i % 2 else 0.75) for i, x in enumerate(xs)]
        scene.add_markers_xform(xs, ys, 36.0, 0.0, -250 / 1.5, 250.0, "D", 7.0,
                                (255, 127, 14, 255), edge_color=(0, 0, 0, 255), edge_width=0.5,
                                y_scale="log")
        colors = [(int(25 * i), 160, 255 - int(25 * i), 255) for i in range(10)]
        scene.add_markers_xform_colored(xs, [y * 0.5 for y in ys], 36.0, 0.0, -250 / 1.5, 250.0,
                                        "o", 6.0, colors, y_scale="log")
        drawn.append("markers")
    scene.end_group()

    # A colour bar beside the plot: a colormapped image of a vertical ramp.
    if hasattr(scene, "add_colormapped_image"):
        lut = bytes(b for i in range(256) for b in (68 + (185 * i) // 255, 1 + (230 * i) // 255,
                                                    84 + (-48 * i) // 255, 255))
        rows = 64
        values = [float(rows - 1 - r) for r in range(rows) for _ in range(2)]
        scene.begin_group(1, 0, 0, 1, 430, 40, clip=(0, 0, 16, 250))
        scene.add_colormapped_image(values, 2, rows, 0.0, rows - 1.0, lut, True, 0, 0, 16, 250)
        scene.end_group()
        drawn.append("colormapped image")
    if hasattr(scene, "add_text"):
        add_axis_text(scene)
        drawn.append("title, axis labels and tick labels")
    return scene, drawn


def add_axis_text(scene):
    """Title, axis labels and tick labels around the plot area (60, 40, 360 x 250)."""
    left, top, width, height = 60, 40, 360, 250
    black = (0, 0, 0, 255)
    ascent, _, _ = scene.font_vmetrics(10)

    title = "Exponential growth on a log axis"
    scene.add_text(left + (width - scene.measure_text(title, 14, "bold")) / 2, top - 12, title,
                   14, black, "bold")

    for value in range(0, 11, 2):  # x in [0, 10] -> [0, 360]
        label = str(value)
        x = left + value * 36 - scene.measure_text(label, 10) / 2
        scene.add_text(x, top + height + 6 + ascent, label, 10, black)
    xlabel = "time x (s)"
    scene.add_text(left + (width - scene.measure_text(xlabel, 12)) / 2, top + height + 36, xlabel,
                   12, black)

    for value in (1, 3, 10, 30):  # log10(y) in [0, 1.5] -> [250, 0]
        label = str(value)
        y = top + height - math.log10(value) * height / 1.5 + ascent / 2
        scene.add_text(left - 6 - scene.measure_text(label, 10), y, label, 10, black)
    if hasattr(scene, "add_math"):
        add_math_labels(scene)
        return
    # The y label reads upwards: a group turned a quarter turn anticlockwise around its origin.
    ylabel = "y = exp(x / 3)"
    scene.begin_group(0, -1, 1, 0, 24, top + (height + scene.measure_text(ylabel, 12)) / 2)
    scene.add_text(0, 0, ylabel, 12, (31, 119, 180, 255), "italic")
    scene.end_group()


def add_math_labels(scene):
    """The y label as math in the "sans" set (Fira Math) and a formula inside the plot in the
    "stix" set (STIX Two Math); each label keeps the set it was laid out with."""
    left, top, height = 60, 40, 250
    previous = tw.get_mathtext_fontset()

    tw.set_mathtext_fontset("sans")
    ylabel = r"$y = \alpha\, e^{x/\tau}$ with $\alpha = 1,\ \tau = 3$"
    width, _, depth = scene.measure_math(ylabel, 12)
    # Reading upwards: a group turned a quarter turn anticlockwise around its origin.
    scene.begin_group(0, -1, 1, 0, 24 + depth, top + (height + width) / 2)
    scene.add_math(0, 0, ylabel, 12, (31, 119, 180, 255))
    scene.end_group()

    tw.set_mathtext_fontset("stix")
    formula = r"$\frac{y_{\max}}{y_0} = e^{10/\tau} = \sqrt{e^{20/\tau}} \approx 28$"
    _, ascent, _ = scene.measure_math(formula, 13)
    scene.add_math(left + 14, top + 12 + ascent, formula, 13)
    tw.set_mathtext_fontset(previous)


def build_wave_frame(phase):
    """One frame of the animation: a damped wave drifting to the right inside a framed plot."""
    width, height = 288.0, 180.0
    scene = tw.Scene(width, height)
    left, top, plot_w, plot_h = 24.0, 20.0, 240.0, 140.0
    scene.add_path([(left, top), (left + plot_w, top), (left + plot_w, top + plot_h),
                    (left, top + plot_h)], stroke_color=(0, 0, 0, 255),
                   fill_color=(250, 250, 250, 255), close=True)
    xs = [i / 200 for i in range(201)]
    ys = [math.exp(-1.5 * x) * math.sin(2 * math.pi * (3 * x - phase)) for x in xs]
    # x in [0, 1] -> [left, left + plot_w]; y in [-1, 1] -> [top + plot_h, top]
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(left, top, plot_w, plot_h))
    scene.add_line_xform(xs, ys, plot_w, left, -plot_h / 2, top + plot_h / 2, (214, 39, 40, 255),
                         stroke_width=2.0)
    scene.end_group()
    if hasattr(scene, "add_text"):
        scene.add_text(left, top - 6, f"phase {phase:.2f}", 10, (0, 0, 0, 255))
    return scene


def write_animations(out, frames=12):
    """out/demo.gif and out/demo-anim.png (APNG): a few frames of a moving curve."""
    scenes = [build_wave_frame(k / frames) for k in range(frames)]
    written = []
    for function, name, args in (("scenes_to_gif", "demo.gif", (100 / 72, 8)),
                                 ("scenes_to_apng", "demo-anim.png", (100.0, 1, 12))):
        if hasattr(tw, function):
            path = os.path.join(out, name)
            with open(path, "wb") as f:
                f.write(getattr(tw, function)(scenes, *args))
            written.append(path)
    return written


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "out"
    os.makedirs(out, exist_ok=True)
    scene, drawn = build_figure()
    print(f"scene {WIDTH:g} x {HEIGHT:g} pt: {', '.join(drawn) or 'one clipped group'}")
    written = []
    exports = (
        ("to_svg", "demo.svg", {}),
        ("to_png", "demo.png", {"dpi": 200.0}),
        ("to_pdf", "demo.pdf", {}),
        ("to_pdf", "demo-tagged.pdf",
         {"tagged": True, "title": "Exponential growth on a log axis",
          "alt": "A line y = exp(x / 3) rising through scattered markers on a logarithmic y axis, "
                 "with a shaded band and a colour bar."}),
    )
    for method, name, keywords in exports:
        if hasattr(scene, method):
            data = getattr(scene, method)(**keywords)
            path = os.path.join(out, name)
            with open(path, "w" if isinstance(data, str) else "wb") as f:
                f.write(data)
            written.append(path)
    written += write_animations(out)
    print("wrote " + ", ".join(written) if written else "no exporter is built yet; nothing written")


if __name__ == "__main__":
    main()
