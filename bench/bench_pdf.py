"""The PDF writer against matplotlib's PDF back end.

to_pdf of a scene of 10^5 uncoloured markers, 10 lines of 10^4 points and 20 text labels,
against matplotlib's PDF back end saving the same content (target: at least 10x faster and a
file no larger than matplotlib's).

Run with the module on the path (make bench FILTER=pdf does this)."""

import io

from bench_builders_svg import (AX, AY, BX, BY, best, scatter_and_lines, scatter_and_lines_figure,
                                scatter_and_lines_scene)

LABELS = [(i % 5 * 2.0 + 0.3, i // 5 * 2.5 + 0.5, f"label {i}: {i * 0.25:.2f} units")
          for i in range(20)]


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


if __name__ == "__main__":
    main()
