"""Reading back PNG and animated PNG files: the chunks with their CRCs checked, and pngcheck."""

import shutil
import struct
import subprocess
import tempfile
import zlib

import pytest

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    """[(type, payload)] of a PNG file, checking every CRC on the way."""
    assert data[:8] == SIGNATURE
    out, pos = [], 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        payload = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + payload), kind
        out.append((kind.decode("ascii"), payload))
        pos += 12 + length
    return out


def pngcheck(data):
    """Fails unless pngcheck accepts the file (skips when it is not installed)."""
    if shutil.which("pngcheck") is None:
        pytest.skip("pngcheck is not installed")
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(data)
        f.flush()
        result = subprocess.run(["pngcheck", "-q", f.name], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
