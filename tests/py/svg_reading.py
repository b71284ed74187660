"""Reading back what Scene.to_svg writes: the body lines, the definitions, embedded PNG images
(decoded by Pillow) and renders by rsvg-convert."""

import base64
import io
import os
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image

NS = "{http://www.w3.org/2000/svg}"
HREF = "{http://www.w3.org/1999/xlink}href"


def parse(document):
    """The document as an element tree; fails when it is not well-formed XML."""
    return ET.fromstring(document)


def body_lines(scene, dpi=72.0):
    """The lines after the svg start tag and the defs, without the closing tag."""
    return document_body_lines(scene.to_svg(dpi))


def document_body_lines(document):
    """body_lines of a document already written."""
    lines = document.split("\n")
    assert lines[0] == '<?xml version="1.0" encoding="UTF-8"?>'
    assert lines[1].startswith("<svg ") and lines[-2:] == ["</svg>", ""]
    rest = lines[2:-2]
    if rest and rest[0].startswith("<defs>"):
        end = next(i for i, line in enumerate(rest) if line.endswith("</defs>"))
        rest = rest[end + 1:]
    return rest


def path_data(scene):
    """The d attribute of every path element of the body, in order."""
    root = parse(scene.to_svg(72.0))
    return [el.get("d") for el in root.iter(NS + "path") if el.get("id") is None
            and not any(el in clip for clip in root.iter(NS + "clipPath"))]


def images(document):
    """Every embedded image: (attributes, Pillow image in RGBA)."""
    found = []
    for el in parse(document).iter(NS + "image"):
        href = el.get(HREF)
        prefix = "data:image/png;base64,"
        assert href.startswith(prefix)
        data = base64.b64decode(href[len(prefix):], validate=True)
        picture = Image.open(io.BytesIO(data))
        picture.load()
        assert picture.mode == "RGBA"
        found.append((dict(el.attrib), picture))
    return found


def render(document, zoom=1.0):
    """The document drawn by rsvg-convert at `zoom` pixels per point, as a Pillow RGBA image."""
    assert shutil.which("rsvg-convert"), "rsvg-convert (librsvg2-bin) is needed"
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "scene.svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(document)
        png = subprocess.run(["rsvg-convert", "--zoom", str(zoom), "--dpi-x", "72", "--dpi-y", "72",
                              path], check=True, capture_output=True).stdout
    picture = Image.open(io.BytesIO(png)).convert("RGBA")
    return picture


IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def matrix_of(element):
    """The element's transform attribute as (a, b, c, d, e, f); only matrix(...) is written."""
    text = element.get("transform")
    if text is None:
        return IDENTITY
    assert text.startswith("matrix(") and text.endswith(")"), text
    values = tuple(float(v) for v in text[len("matrix("):-1].split(","))
    assert len(values) == 6, text
    return values


def compose(outer, inner):
    """The transform that applies `inner` first, then `outer`."""
    a, b, c, d, e, f = outer
    A, B, C, D, E, F = inner
    return (a * A + c * B, b * A + d * B, a * C + c * D, b * C + d * D,
            a * E + c * F + e, b * E + d * F + f)


def apply(m, x, y):
    a, b, c, d, e, f = m
    return (a * x + c * y + e, b * x + d * y + f)


def path_points(d):
    """The coordinate pairs of path data, in order (the verbs are dropped)."""
    numbers = [float(t) for t in d.replace("M", " ").replace("L", " ").replace("Q", " ")
               .replace("C", " ").replace("Z", " ").split()]
    return list(zip(numbers[0::2], numbers[1::2]))


def placed_elements(document):
    """Every body element below the root with the transform from its own space to the document
    (the product of the matrices of the g elements around it), in document order; a g element's
    own transform is part of its entry, since its clip path lies in its own space."""
    root = parse(document)
    found = []

    def walk(element, transform):
        for child in element:
            if child.tag == NS + "defs":
                continue
            inner = compose(transform, matrix_of(child)) if child.tag == NS + "g" else transform
            found.append((child, inner))
            walk(child, inner)

    walk(root, IDENTITY)
    return found


def clip_paths(document):
    """The path data of every clip path, by id."""
    return {clip.get("id"): clip.find(NS + "path").get("d")
            for clip in parse(document).iter(NS + "clipPath")}
