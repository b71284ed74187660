"""scenes_to_gif and scenes_to_apng: the files they write (read back by Pillow, pngcheck and our
own chunk walkers), frames compared with to_png of the same scenes, the arguments, the size
checks and their messages, and the borrows of the scenes."""

import io
import math
import os
import struct
import subprocess
import sys
import threading

import numpy as np
import pytest
from PIL import Image

import _tarnwick_core as core
import _tarnwick_probe as probe
from png_reading import SIGNATURE, chunks as png_chunks, pngcheck
from expected_errors import OUT_OF_RANGE, raises



# ---- scenes -----------------------------------------------------------------------------------

def curve_scene(phase, width=160, height=90, color=(31, 119, 180, 255)):
    """One colour stroked over white: anti-aliasing gives at most 256 colours."""
    scene = core.Scene(width, height)
    xs = np.linspace(0, 1, 200)
    scene.add_line_xform(xs, np.sin(2 * np.pi * (xs + phase)), width - 20.0, 10.0,
                         -(height - 20) / 2.0, height / 2.0, color, stroke_width=2.5)
    return scene


def rich_scene(phase):
    """Two crossing curves over a colour ramp: far more than 256 colours."""
    scene = curve_scene(phase, 200, 120)
    ramp = bytes(v for i in range(256) for v in (i, 255 - i, (i * 3) % 256, 255))
    values = [float((x + y) % 64) for y in range(48) for x in range(64)]
    scene.add_colormapped_image(values, 64, 48, 0.0, 63.0, ramp, True, 110, 10, 80, 60)
    xs = np.linspace(0, 1, 200)
    scene.add_line_xform(xs, np.cos(2 * np.pi * (xs - phase)), 180.0, 10.0, -50.0, 60.0,
                         (214, 39, 40, 255), stroke_width=1.5)
    return scene


def png_pixels(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return np.asarray(image.convert("RGBA"))


def distinct_colours(pixels):
    flat = pixels.reshape(-1, pixels.shape[-1])
    return len(np.unique(flat.view(np.dtype((np.void, flat.shape[1] * flat.itemsize)))))


# ---- readers ------------------------------------------------------------------------------------

def gif_blocks(data):
    """The GIF stream as (kind, bytes) blocks: header, screen, table, then per frame 'gce',
    'image' (descriptor, table, code size, sub-blocks), the looping 'app' block and 'trailer'."""
    assert data[:6] == b"GIF89a"
    blocks = [("header", data[:6]), ("screen", data[6:13])]
    packed = data[10]
    pos = 13
    if packed & 0x80:
        size = 3 << ((packed & 7) + 1)
        blocks.append(("global table", data[pos:pos + size]))
        pos += size

    def sub_blocks(pos):
        while data[pos]:
            pos += 1 + data[pos]
        return pos + 1

    while True:
        start = pos
        if data[pos] == 0x3B:
            blocks.append(("trailer", data[pos:pos + 1]))
            assert pos + 1 == len(data)
            return blocks
        if data[pos] == 0x21:
            label = data[pos + 1]
            pos = sub_blocks(pos + 2)
            blocks.append(({0xF9: "gce", 0xFF: "app"}.get(label, "ext"), data[start:pos]))
        elif data[pos] == 0x2C:
            packed = data[pos + 9]
            pos += 10
            if packed & 0x80:
                pos += 3 << ((packed & 7) + 1)
            pos = sub_blocks(pos + 1)
            blocks.append(("image", data[start:pos]))
        else:
            raise AssertionError(f"unexpected byte {data[pos]:#x} at {pos}")


def decoded_frames(data, mode):
    """Every frame as Pillow decodes it (in `mode`), with its duration, and the loop count."""
    image = Image.open(io.BytesIO(data))
    frames, durations = [], []
    for k in range(image.n_frames):
        image.seek(k)
        frames.append(np.asarray(image.convert(mode)))
        durations.append(image.info.get("duration"))
    return frames, durations, image.info.get("loop")


def gif_frames(data):
    assert data[:6] == b"GIF89a"
    return decoded_frames(data, "RGB")


def apng_frames(data):
    assert data[:8] == SIGNATURE
    return decoded_frames(data, "RGBA")


# ---- GIF ----------------------------------------------------------------------------------------

@pytest.mark.parametrize("infinite", [True, False])
def test_gif_frames_equal_to_png_exactly_when_they_have_few_colours(infinite):
    scenes = [curve_scene(k / 5) for k in range(5)]
    expected = [png_pixels(s.to_png(72))[..., :3] for s in scenes]
    assert all(distinct_colours(e) <= 256 for e in expected)
    frames, durations, loop = gif_frames(core.scenes_to_gif(scenes, 1.0, 7, infinite))
    assert len(frames) == 5
    assert durations == [70] * 5
    assert loop == (0 if infinite else None)
    for frame, want in zip(frames, expected):
        assert np.array_equal(frame, want)


def test_gif_frames_with_many_colours_stay_within_the_quantiser_error():
    # NeuQuant learns from every tenth pixel: most pixels come within a few levels, a few
    # rare colours (thin anti-aliased edges) further off.
    scenes = [rich_scene(k / 4) for k in range(4)]
    data = core.scenes_to_gif(scenes, 2.0, 4)
    frames, durations, loop = gif_frames(data)
    assert len(frames) == 4 and durations == [40] * 4 and loop == 0
    for frame, scene in zip(frames, scenes):
        want = png_pixels(scene.to_png(144))[..., :3]
        assert distinct_colours(want) > 256
        assert frame.shape == want.shape == (240, 400, 3)
        error = np.abs(frame.astype(int) - want.astype(int)).max(axis=-1)
        assert error.mean() < 2.0
        assert np.percentile(error, 95) <= 12
        assert np.percentile(error, 99) <= 32
        # The white background stays white.
        assert np.array_equal(frame[0, 0], [255, 255, 255])


def test_gif_stream_layout_of_one_frame():
    scene = core.Scene(3, 2)  # all white: one colour
    for infinite in (False, True):
        data = core.scenes_to_gif([scene], 1.0, 7, infinite)
        blocks = gif_blocks(data)
        kinds = [kind for kind, _ in blocks]
        expected = ["header", "screen", "global table", "gce", "image", "trailer"]
        if infinite:
            expected.insert(3, "app")
        assert kinds == expected
        assert blocks[1][1] == bytes([3, 0, 2, 0, 0x80, 0, 0])
        assert blocks[2][1] == bytes(6)
        if infinite:
            assert blocks[3][1] == b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
        gce, image = blocks[-3][1], blocks[-2][1]
        assert gce == bytes([0x21, 0xF9, 0x04, 0x04, 0x07, 0x00, 0x00, 0x00])
        # Descriptor: whole screen, local table of two entries (white, then black), code size 2.
        assert image[:10] == bytes([0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x80])
        assert image[10:16] == bytes([255, 255, 255, 0, 0, 0])
        assert image[16] == 2


def test_gif_delay_and_palette_in_every_frame():
    scenes = [curve_scene(0.1), core.Scene(160, 90), curve_scene(0.3, color=(200, 10, 10, 255))]
    blocks = gif_blocks(core.scenes_to_gif(scenes, 1.0, 65535))
    gces = [b for kind, b in blocks if kind == "gce"]
    images = [b for kind, b in blocks if kind == "image"]
    assert len(gces) == len(images) == 3
    assert all(g == bytes([0x21, 0xF9, 0x04, 0x04, 0xFF, 0xFF, 0x00, 0x00]) for g in gces)
    # Every frame carries its own table sized to its colours; the blank frame needs two entries.
    colours = [distinct_colours(png_pixels(s.to_png(72))[..., :3]) for s in scenes]
    for image, count in zip(images, colours):
        field = image[9] & 7
        assert image[9] & 0x80
        assert 2 ** field < max(count, 2) <= 2 ** (field + 1)


def test_gif_scale_follows_the_raster_rule():
    scene = curve_scene(0.2, 40, 30)
    for scale, size in [(0.0, (40, 30)), (-3.0, (40, 30)), (math.nan, (40, 30)), (math.inf, (40, 30)),
                        (2.0, (80, 60)), (0.5, (20, 15))]:
        frames, _, _ = gif_frames(core.scenes_to_gif([scene], scale, 1))
        assert frames[0].shape[:2] == (size[1], size[0]), scale


def test_same_scene_twice_gives_two_identical_frames():
    scene = rich_scene(0.3)
    frames, _, _ = gif_frames(core.scenes_to_gif([scene, scene], 1.0, 1))
    assert np.array_equal(frames[0], frames[1])
    frames, _, _ = apng_frames(core.scenes_to_apng([scene, scene], 72, 1, 1))
    assert np.array_equal(frames[0], frames[1])


def test_gif_frame_limit():
    for size, shown in [((70000, 1), "70000 x 1"), ((2, 65536), "2 x 65536")]:
        raises(ValueError, "a GIF frame can be at most 65535 x 65535 px; this animation is "
               f"{shown}. Reduce the figure size or the dpi, or save an APNG (`.png`), which has "
               "no such limit.", core.scenes_to_gif, [core.Scene(*size)], 1.0, 1)
    # The largest side allowed.
    frames, _, _ = gif_frames(core.scenes_to_gif([core.Scene(65535, 1)], 1.0, 1))
    assert frames[0].shape == (1, 65535, 3)


# ---- APNG ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("count,infinite", [(1, True), (3, True), (3, False)])
def test_apng_chunk_sequence(count, infinite):
    scenes = [curve_scene(k / 3) for k in range(count)]
    data = core.scenes_to_apng(scenes, 144, 1, 8, infinite)
    chunks = png_chunks(data)
    kinds = [kind for kind, _ in chunks]
    expected = ["IHDR", "pHYs", "acTL", "fcTL", "IDAT"] + ["fcTL", "fdAT"] * (count - 1) + ["IEND"]
    assert kinds == expected
    assert chunks[0][1] == struct.pack(">IIBBBBB", 320, 180, 8, 6, 0, 0, 0)
    assert chunks[1][1] == struct.pack(">IIB", 5669, 5669, 1)
    assert chunks[2][1] == struct.pack(">II", count, 0 if infinite else 1)
    sequence = [struct.unpack(">I", payload[:4])[0] for kind, payload in chunks
                if kind in ("fcTL", "fdAT")]
    assert sequence == list(range(2 * count - 1))
    for kind, payload in chunks:
        if kind == "fcTL":
            assert payload[4:] == struct.pack(">IIIIHHBB", 320, 180, 0, 0, 1, 8, 0, 0)
    pngcheck(data)


@pytest.mark.parametrize("infinite", [True, False])
def test_apng_frames_equal_to_png_exactly(infinite):
    scenes = [rich_scene(k / 3) for k in range(3)]
    data = core.scenes_to_apng(scenes, 100, 3, 20, infinite)
    frames, durations, loop = apng_frames(data)
    assert len(frames) == 3
    assert durations == [150.0] * 3
    assert loop == (0 if infinite else 1)
    for frame, scene in zip(frames, scenes):
        assert np.array_equal(frame, png_pixels(scene.to_png(100)))
    pngcheck(data)


@pytest.mark.parametrize("dpi", [0.0, -5.0, math.inf, -math.inf, math.nan, 72])
def test_apng_dpi_that_is_not_positive_and_finite_means_72(dpi):
    data = core.scenes_to_apng([curve_scene(0.1, 50, 20)], dpi, 1, 10)
    chunks = png_chunks(data)
    assert chunks[0][1][:8] == struct.pack(">II", 50, 20)
    assert chunks[1][1] == struct.pack(">IIB", 2835, 2835, 1)


def test_apng_delays_are_written_unchanged():
    data = core.scenes_to_apng([curve_scene(0.1, 20, 10)] * 2, 72, 65535, 0)
    fctls = [payload for kind, payload in png_chunks(data) if kind == "fcTL"]
    assert all(p[20:24] == b"\xff\xff\x00\x00" for p in fctls)
    pngcheck(data)


# ---- arguments and errors ----------------------------------------------------------------------

@pytest.mark.parametrize("fn,args", [(core.scenes_to_gif, (1.0, 1)), (core.scenes_to_apng, (72.0, 1, 1))])
def test_scene_list_conversion(fn, args):
    raises(ValueError, "animation needs at least one frame", fn, [], *args)
    raises(ValueError, "animation needs at least one frame", fn, (), *args)
    raises(TypeError, "argument 'scenes': 'int' object is not an instance of 'Scene'",
           fn, [core.Scene(1, 1), 3], *args)
    raises(TypeError, "argument 'scenes': 'None' is not an instance of 'Scene'", fn, [None], *args)
    with pytest.raises(TypeError, match="^argument 'scenes': "):
        fn("scenes", *args)
    with pytest.raises(TypeError, match="^argument 'scenes': "):
        fn(core.Scene(1, 1), *args)


def test_integer_and_bool_conversions():
    scene = [core.Scene(2, 2)]
    for bad in (65536, -1):
        raises(OverflowError, OUT_OF_RANGE, core.scenes_to_gif, scene, 1.0, bad)
        raises(OverflowError, OUT_OF_RANGE, core.scenes_to_apng, scene, 72, bad, 1)
        raises(OverflowError, OUT_OF_RANGE, core.scenes_to_apng, scene, 72, 1, bad)
    with pytest.raises(TypeError, match="^argument 'infinite': "):
        core.scenes_to_gif(scene, 1.0, 1, 1)
    with pytest.raises(TypeError, match="^argument 'scale': "):
        core.scenes_to_gif(scene, "x", 1)
    with pytest.raises(TypeError, match="^argument 'dpi': "):
        core.scenes_to_apng(scene, None, 1, 1)
    # Keywords in any order.
    assert core.scenes_to_apng(delay_den=1, delay_num=1, dpi=72, scenes=scene, infinite=False)
    assert core.scenes_to_gif(infinite=False, delay_cs=1, scale=1, scenes=scene)


def test_frames_of_different_sizes():
    scenes = [core.Scene(10, 10), core.Scene(10, 10), core.Scene(12, 9)]
    raises(ValueError, "every animation frame must be 10 x 10 px, got 12 x 9", core.scenes_to_gif,
           scenes, 1.0, 1)
    raises(ValueError, "every animation frame must be 20 x 20 px, got 24 x 18 at frame 2",
           core.scenes_to_apng, scenes, 144.0, 1, 1)
    # The lowest mismatching frame is named.
    raises(ValueError, "every animation frame must be 10 x 10 px, got 11 x 10 at frame 1",
           core.scenes_to_apng, [core.Scene(10, 10), core.Scene(11, 10), core.Scene(12, 10)], 72, 1, 1)


def test_a_frame_past_the_raster_limit_fails_with_the_raster_message():
    big = core.Scene(100001, 10000)
    message = ("raster would be 100001 x 10000 px (4.0 GB, limit 4 GB); reduce the figure size "
               "or the dpi")
    raises(ValueError, message, core.scenes_to_gif, [core.Scene(5, 5), big], 1.0, 1)
    raises(ValueError, message, core.scenes_to_apng, [big, core.Scene(5, 5)], 72, 1, 1)
    raises(ValueError, "cannot allocate a 536870912 x 1 px raster", core.scenes_to_apng,
           [core.Scene(2 ** 29, 1)], 72, 1, 1)


def test_frames_that_together_pass_the_allocation_limit_are_refused_before_rendering():
    # Eleven frames of 4e8 bytes each: every one is allowed alone, not all of them at once.
    scenes = [core.Scene(10000, 10000)] * 11
    raises(MemoryError, "scenes_to_gif would allocate 11 frames of 10000 x 10000 px (4.4 GB, "
           "limit 4 GB); reduce the figure size, the dpi or the frame count",
           core.scenes_to_gif, scenes, 1.0, 1)
    raises(MemoryError, "scenes_to_apng would allocate 11 frames of 20000 x 5000 px (4.4 GB, "
           "limit 4 GB); reduce the figure size, the dpi or the frame count",
           core.scenes_to_apng, [core.Scene(10000, 2500)] * 11, 144, 1, 1)
    raises(MemoryError, "scenes_to_gif would allocate 2 frames of different sizes (4.4 GB, "
           "limit 4 GB); reduce the figure size, the dpi or the frame count",
           core.scenes_to_gif, [core.Scene(10000, 50000), core.Scene(10000, 60000)], 1.0, 1)


# ---- borrows and threads -----------------------------------------------------------------------

def test_conversion_errors_come_before_the_borrows_and_an_exclusive_holder_is_a_fault():
    scene = core.Scene(4, 4)
    raises(TypeError, "argument 'scale': must be real number, not str", probe.with_scene_borrow,
           scene, True, lambda: core.scenes_to_gif([scene], "x", 1))
    for call in (lambda: core.scenes_to_gif([scene], 1.0, 1),
                 lambda: core.scenes_to_apng([core.Scene(4, 4), scene], 72, 1, 1)):
        with pytest.raises(BaseException) as info:
            probe.with_scene_borrow(scene, True, call)
        assert type(info.value).__name__ == "PanicException"
        assert not isinstance(info.value, Exception)
        assert str(info.value).startswith("Already mutably borrowed")
    # Shared borrows do not conflict, and every borrow was released.
    assert probe.with_scene_borrow(scene, False, lambda: core.scenes_to_gif([scene, scene], 1, 1))
    scene.add_path([(0, 0), (4, 4)], stroke_color=(0, 0, 0, 255))


def test_exports_from_several_threads_agree_and_mutation_meanwhile_is_refused():
    scenes = [rich_scene(k / 6) for k in range(6)]
    expected = (core.scenes_to_gif(scenes, 2.0, 5), core.scenes_to_apng(scenes, 144, 1, 5))
    results = [None] * 4

    def export(i):
        results[i] = (core.scenes_to_gif(scenes, 2.0, 5), core.scenes_to_apng(scenes, 144, 1, 5))

    threads = [threading.Thread(target=export, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    refused = []
    while any(t.is_alive() for t in threads):
        try:
            scenes[3].add_path([])
        except RuntimeError as error:
            refused.append(str(error))
    for t in threads:
        t.join()
    assert all(r == expected for r in results)
    assert set(refused) <= {"Already borrowed"}


def test_demo_writes_both_animations(tmp_path):
    root = os.environ.get("TARNWICK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
    subprocess.run([sys.executable, os.path.join(root, "examples", "demo.py"), str(tmp_path)],
                   check=True, capture_output=True, env=dict(os.environ))
    gif = (tmp_path / "demo.gif").read_bytes()
    frames, durations, loop = gif_frames(gif)
    assert len(frames) == 12 and durations == [80] * 12 and loop == 0
    assert not np.array_equal(frames[0], frames[1])
    apng = (tmp_path / "demo-anim.png").read_bytes()
    pngcheck(apng)
    frames, _, loop = apng_frames(apng)
    assert len(frames) == 12 and loop == 0


def test_docstrings_and_signatures():
    assert core.scenes_to_gif.__text_signature__ == "(scenes, scale, delay_cs, infinite=True)"
    assert core.scenes_to_gif.__doc__ == (
        "Encode a sequence of equally-sized [`Scene`]s as an animated GIF. `scale` =\n"
        "dpi/72 (device pixels per point); `delay_cs` = per-frame delay in\n"
        "centiseconds; `infinite` loops forever vs. plays once.")
    assert core.scenes_to_apng.__text_signature__ == (
        "(scenes, dpi, delay_num, delay_den, infinite=True)")
    assert core.scenes_to_apng.__doc__ == (
        "Encode a sequence of equally-sized [`Scene`]s as an animated PNG (full\n"
        "color, no palette quantization). `delay_num`/`delay_den` give the per-frame\n"
        "delay in seconds; `infinite` loops forever vs. plays once.")
