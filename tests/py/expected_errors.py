"""Checks of the exact exceptions the module raises."""

import pytest

OUT_OF_RANGE = "out of range integral type conversion attempted"


def raises(exc_type, message, fn, *args, **kwargs):
    """Calls fn and requires an exception of exactly `exc_type` with exactly `message`."""
    with pytest.raises(exc_type) as info:
        fn(*args, **kwargs)
    assert type(info.value) is exc_type
    assert str(info.value) == message
    return info.value
