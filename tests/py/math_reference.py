"""Numbers of the math fonts read independently with fontTools: MATH constants, italics
corrections, cut-in kerns, vertical variants, advances and outline bounds (control points
included), all in the module's 32-bit arithmetic where it matters."""

import numpy as np
from fontTools.pens.boundsPen import ControlBoundsPen

from font_hosts import open_font

f32 = np.float32


class Face:
    """One font file with the lookups the layout tests need."""

    def __init__(self, file_name):
        self.font = open_font(file_name)
        self.upem = self.font["head"].unitsPerEm
        self.cmap = self.font.getBestCmap()
        self.order = self.font.getGlyphOrder()
        self.glyphs = self.font.getGlyphSet()
        math = self.font["MATH"].table if "MATH" in self.font else None
        self.constants = math.MathConstants if math else None
        self.glyph_info = math.MathGlyphInfo if math else None
        self.variants = math.MathVariants if math else None

    def scale(self, size):
        return f32(size) / f32(self.upem)

    def has(self, c):
        return ord(c) in self.cmap

    def name(self, c):
        return self.cmap[ord(c)]

    def gid(self, c):
        return self.font.getGlyphID(self.name(c))

    def gid_of_name(self, name):
        return self.font.getGlyphID(name)

    def bounds(self, name):
        """(xMin, yMin, xMax, yMax) of the outline's points, or None without an outline."""
        pen = ControlBoundsPen(self.glyphs)
        self.glyphs[name].draw(pen)
        return pen.bounds

    def advance(self, name, size):
        return f32(self.font["hmtx"][name][0]) * self.scale(size)

    def box(self, c, size):
        """(width, ascent, depth) of the character's glyph at `size`."""
        name = self.name(c)
        b = self.bounds(name)
        s = self.scale(size)
        if b is None:
            return self.advance(name, size), f32(0), f32(0)
        return self.advance(name, size), max(s * f32(b[3]), f32(0)), max(-s * f32(b[1]), f32(0))

    def constant(self, field, size=None):
        """A MathConstants value: a length at `size` points, or the raw number without a size."""
        value = getattr(self.constants, field)
        value = getattr(value, "Value", value)
        return f32(value) * self.scale(size) if size is not None else value

    def italic(self, name, size):
        info = self.glyph_info.MathItalicsCorrectionInfo
        if info is None or name not in info.Coverage.glyphs:
            return f32(0)
        record = info.ItalicsCorrection[info.Coverage.glyphs.index(name)]
        return f32(record.Value) * self.scale(size)

    def cut_in(self, name, corner, height, size):
        """The MathKernInfo kern of a corner ("TopRight", "TopLeft", "BottomRight",
        "BottomLeft") at a height in points; a height equal to a correction height belongs to the
        interval above it."""
        info = self.glyph_info.MathKernInfo
        if info is None or name not in info.MathKernCoverage.glyphs:
            return f32(0)
        record = info.MathKernInfoRecords[info.MathKernCoverage.glyphs.index(name)]
        kern = getattr(record, corner + "MathKern")
        if kern is None:
            return f32(0)
        s = self.scale(size)
        heights = [f32(h.Value) * s for h in kern.CorrectionHeight]
        index = next((i for i, h in enumerate(heights) if f32(height) < h), len(heights))
        return s * f32(kern.KernValue[index].Value)

    def vertical_variants(self, name):
        """[(glyph name, advance)] of the glyph's vertical construction, or []."""
        coverage = self.variants.VertGlyphCoverage.glyphs
        if name not in coverage:
            return []
        construction = self.variants.VertGlyphConstruction[coverage.index(name)]
        return [(r.VariantGlyph, r.AdvanceMeasurement)
                for r in construction.MathGlyphVariantRecord]

    def variant_for(self, name, target, size):
        """The first variant whose advance reaches `target` points, else the last."""
        variants = self.vertical_variants(name)
        if not variants:
            return name
        s = self.scale(size)
        for variant, advance in variants:
            if f32(advance) * s >= f32(target):
                return variant
        return variants[-1][0]


def path_bounds(elements):
    """(xMin, yMin, xMax, yMax) of every point of a probe path."""
    xs = [p[0] for _, points in elements for p in points]
    ys = [p[1] for _, points in elements for p in points]
    return min(xs), min(ys), max(xs), max(ys)
