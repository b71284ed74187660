"""Math labels: measure_math of 1,000 varied labels (fractions, scripts, Greek, radicals, big
operators, accents, delimiters) against matplotlib's mathtext parsing the same labels to paths
(MathTextParser("path").parse), its cache defeated by a slightly different resolution per call
(a different font size would also defeat matplotlib's font lookup cache and time that too).
Target: at least 50x matplotlib's speed. Also the time of the longest labels the typesetter must
take in its stride (10^5 characters).

Run with the module on the path (make bench does this)."""

import time

import _tarnwick_core as tw
from timing import best

TEMPLATES = [
    r"$\frac{{{a}}}{{{b}}}$",
    r"$x_{{{a}}}^{{{b}}} + y_{{i}}^{{2}}$",
    r"$\alpha + \beta_{{{a}}} = \gamma^{{{b}}}$",
    r"$\sqrt{{{a} + x^{b}}}$",
    r"$\sqrt[3]{{\frac{{{a}}}{{{b}}}}}$",
    r"$\sum_{{i={a}}}^{{n}} x_i^{{{b}}}$",
    r"$\int_{{{a}}}^{{\infty}} e^{{-{b}x}}\,dx$",
    r"$\hat{{x}} + \bar{{y}}_{{{a}}} + \vec{{v}}^{{{b}}}$",
    r"$\left( \frac{{{a}}}{{{b}}} \right)^2$",
    r"Energy $E = {a}\,mc^2$ at $T = {b}\,\mathrm{{K}}$",
    r"$\mu = {a}.{b} \pm 0.{b}$",
    r"$\prod_{{k=1}}^{{{a}}} (1 + q^{{k}})$",
    r"$f(x) = \sin(\omega x + \phi_{{{a}}}) \cos\theta$",
    r"$\lim_{{n \to \infty}} \frac{{1}}{{n^{{{a}}}}} = 0$",
    r"$\mathbb{{R}}^{{{a}}} \times \mathcal{{L}}_{{{b}}}$",
    r"$\Delta t = {a}\,\mathrm{{ms}}, \Omega_{{{b}}}$",
]
LABELS = [TEMPLATES[i % len(TEMPLATES)].format(a=i % 97, b=(i * 7) % 13 + 1) for i in range(1000)]
ROUNDS = 5

LONG = {
    "unmatched braces": "$" + "{" * 100_000 + "$",
    "letters and braces": "$" + "a{" * 50_000 + "$",
    "stacked scripts": "$" + "x^" * 50_000 + "$",
    "\\left without \\right": "$" + "\\left(" * 16_000 + "$",
    "\\begin without \\end": "$" + "\\begin{matrix}" * 7_000 + "$",
    "open degrees": "$" + "\\sqrt[" * 16_000 + "$",
    "plain symbols": "$" + "a+b=c\\,\\alpha_i^2 " * 6_000 + "$",
}


def main():
    from matplotlib.font_manager import FontProperties
    from matplotlib.mathtext import MathTextParser

    scene = tw.Scene(640, 480)
    parser = MathTextParser("path")
    calls = [0]

    prop = FontProperties(size=10)

    def matplotlib_round():
        # A resolution of its own for every call: the parser caches by label, dpi and font.
        for label in LABELS:
            calls[0] += 1
            parser.parse(label, 72 * (1 + calls[0] * 1e-9), prop)

    scene.measure_math(LABELS[0], 10)
    matplotlib_round()
    ours = best(lambda: [scene.measure_math(label, 10) for label in LABELS], repeat=ROUNDS)
    theirs = best(matplotlib_round, repeat=ROUNDS)
    print(f"measure_math, {len(LABELS)} labels (10 pt, math font set {tw.get_mathtext_fontset()})")
    print(f"  measure_math           {ours * 1e3:8.2f} ms  ({ours / len(LABELS) * 1e6:.1f} us/label)")
    print(f"  matplotlib mathtext    {theirs * 1e3:8.2f} ms  ({theirs / len(LABELS) * 1e6:.1f} us/label)")
    print(f"  ratio                  {theirs / ours:8.1f}x faster (target >= 50x)")

    print("long labels (measure_math, best of 3)")
    for name, label in LONG.items():
        times = []
        for _ in range(3):
            start = time.perf_counter()
            scene.measure_math(label, 10)
            times.append(time.perf_counter() - start)
        print(f"  {name:24s} {len(label):7d} chars {min(times) * 1e3:8.1f} ms")


if __name__ == "__main__":
    main()
