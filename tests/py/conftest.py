import os
import sys
import tempfile

import pytest

# The build puts the module in build/python and the test probe in build/probe; CTest sets
# PYTHONPATH to both. Running pytest by hand from a checkout finds them here too.
_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
for sub in ("python", "probe"):
    path = os.path.join(_ROOT, "build", sub)
    if os.path.isdir(path) and path not in sys.path:
        sys.path.append(path)

# The module scans the host's font folders on first use. Every suite runs on the same small host
# (DejaVu Sans only, from tests/fixtures/fonts) so that text results do not depend on the machine;
# HOME (for ~/.fonts) is an empty folder of its own that anything may write to.
_FONT_HOSTS = os.path.join(_ROOT, "tests", "fixtures", "fonts")
os.environ["XDG_DATA_DIRS"] = os.path.join(_FONT_HOSTS, "dejavu")
os.environ["XDG_DATA_HOME"] = os.path.join(_FONT_HOSTS, "empty")
_HOME = tempfile.TemporaryDirectory(prefix="tarnwick-home-")
os.environ["HOME"] = _HOME.name


@pytest.fixture(scope="session")
def core():
    import _tarnwick_core

    return _tarnwick_core


@pytest.fixture(scope="session")
def probe():
    import _tarnwick_probe

    return _tarnwick_probe
