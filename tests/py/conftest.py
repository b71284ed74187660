import os
import sys

import pytest

# The build puts the module in build/python and the test probe in build/probe; CTest sets
# PYTHONPATH to both. Running pytest by hand from a checkout finds them here too.
_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
for sub in ("python", "probe"):
    path = os.path.join(_ROOT, "build", sub)
    if os.path.isdir(path) and path not in sys.path:
        sys.path.append(path)


@pytest.fixture(scope="session")
def core():
    import _tarnwick_core

    return _tarnwick_core


@pytest.fixture(scope="session")
def probe():
    import _tarnwick_probe

    return _tarnwick_probe
