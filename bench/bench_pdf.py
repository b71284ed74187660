"""The PDF writer against matplotlib's PDF back end.

to_pdf of a scene of 10^5 uncoloured markers, 10 lines of 10^4 points and 20 text labels,
against matplotlib's PDF back end saving the same content (target: at least 10x faster and a
file no larger than matplotlib's). Then to_pdf of a page of 20000 text labels alone, the text
path's own time (compare builds: it has no target of its own).

Run with the module on the path (make bench FILTER=pdf does this)."""

import io

from bench_builders_svg import (AX, AY, BX, BY, best, scatter_and_lines, scatter_and_lines_figure,
                                scatter_and_lines_scene)

LABELS = [(i % 5 * 2.0 + 0.3, i // 5 * 2.5 + 0.5, f"label {i}: {i * 0.25:.2f} units")
          for i in range(20)]

TEXT_WORDS = ["office", "fish", "\u03b1\u03b2\u03b3", "\u043f\u0440\u0438\u0432\u0435\u0442",
              "x\u00b2", "\u2212 1.5"]


def text_labels_scene(count=20000):
    import _tarnwick_core as core

    scene = core.Scene(800, 4000)
    for i in range(count):
        scene.add_text(10 + i % 10 * 78, 10 + i // 10 * 2, f"{TEXT_WORDS[i % len(TEXT_WORDS)]} {i}",
                       8, (0, 0, 0, 255))
    return scene


def main():
    px, py, lines = scatter_and_lines()
    scene = scatter_and_lines_scene(px, py, lines)
    for x, y, text in LABELS:
        scene.add_text(AX * x + BX, AY * y + BY, text, 10, (0, 0, 0, 255))
    t_ours = best(scene.to_pdf, 3)
    size = len(scene.to_pdf())

    fig, axes = scatter_and_lines_figure(px, py, lines, "pdf")
    for x, y, text in LABELS:
        axes.text(x, y, text, fontsize=10, clip_on=False)

    def save_matplotlib():
        buffer = io.BytesIO()
        fig.savefig(buffer, format="pdf")
        return buffer

    t_mpl = best(save_matplotlib, 1, repeat=3)
    mpl_size = len(save_matplotlib().getvalue())
    print("to_pdf, 10^5 markers, 10 lines of 10^4 points and 20 text labels")
    print(f"  to_pdf             {t_ours * 1e3:8.1f} ms   ({size / 1e6:.2f} MB)")
    print(f"  matplotlib pdf     {t_mpl * 1e3:8.1f} ms   ({mpl_size / 1e6:.2f} MB)")
    print(f"  speed-up           {t_mpl / t_ours:8.1f} x   (target: at least 10x)")
    print(f"  size ratio         {size / mpl_size:8.2f}     (target: at most 1)")

    labels = text_labels_scene()
    t_text = best(labels.to_pdf, 3, repeat=7)
    print("to_pdf, 20000 text labels")
    print(f"  to_pdf             {t_text * 1e3:8.1f} ms   ({len(labels.to_pdf()) / 1e6:.2f} MB)")


if __name__ == "__main__":
    main()
