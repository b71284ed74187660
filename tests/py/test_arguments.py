"""The calling conventions shared by every function: argument matching, the converters, the
renaming of TypeErrors, the float-array buffer path and the borrow flags (through the test
probe, which exposes the binding layer directly)."""

import inspect
import re
import sys

import numpy as np
import pytest

import _tarnwick_core as core
import _tarnwick_probe as probe
from expected_errors import OUT_OF_RANGE, raises



# ---- matching -------------------------------------------------------------------------------

MATCHING_ERRORS = [
    ((1, 2, 3, 4, 5), {}, "matching() takes from 2 to 4 positional arguments but 5 were given"),
    ((1,), {}, "matching() missing 1 required positional argument: 'b'"),
    ((), {}, "matching() missing 2 required positional arguments: 'a' and 'b'"),
    ((1, 2), {"e": 1}, "matching() got an unexpected keyword argument 'e'"),
    ((1, 2), {"A": 1}, "matching() got an unexpected keyword argument 'A'"),
    ((1, 2), {"a": 1}, "matching() got multiple values for argument 'a'"),
    ((), {"c": 1}, "matching() missing 2 required positional arguments: 'a' and 'b'"),
]


@pytest.mark.parametrize("args,kwargs,message", MATCHING_ERRORS)
def test_matching_messages(args, kwargs, message):
    raises(TypeError, message, probe.matching, *args, **kwargs)


def test_matching_wording_for_all_required_parameters():
    raises(TypeError, "one_required() takes 1 positional arguments but 2 were given",
           probe.one_required, 1, 2)
    raises(TypeError, "Scene.__new__() takes 2 positional arguments but 3 were given",
           core.Scene, 1, 2, 3)
    raises(TypeError, "Scene.__new__() missing 1 required positional argument: 'height'",
           core.Scene, 1.0)
    raises(TypeError, "Scene.begin_group() missing 6 required positional arguments: "
           "'a', 'b', 'c', 'd', 'e', and 'f'", core.Scene(1, 1).begin_group)
    raises(TypeError, "matching() takes from 2 to 4 positional arguments but 5 were given",
           probe.matching, *range(5))


def test_positional_count_wording():
    raises(TypeError, "fault() takes 1 positional arguments but 2 were given", probe.fault, "a", "b")
    raises(TypeError, "nesting_count() takes 0 positional arguments but 1 was given",
           probe.nesting_count, 1)
    raises(TypeError, "Scene.begin_group() takes from 6 to 9 positional arguments but 10 were given",
           core.Scene(1, 1).begin_group, *range(10))
    raises(TypeError, "Scene.end_group() takes no arguments (1 given)", core.Scene(1, 1).end_group, 1)


def test_keywords_fill_parameters_and_none_is_a_value():
    assert probe.matching(1, b=2) == (1, 2, ..., ...)
    assert probe.matching(d=4, b=2, a=1) == (1, 2, ..., 4)
    assert probe.matching(1, 2, None) == (1, 2, None, ...)


def test_defaults_holding_commas_brackets_and_quotes_are_one_parameter_each():
    signature = inspect.signature(probe.splitting)
    assert [(p.name, p.default) for p in signature.parameters.values()] == [
        ("a", inspect.Parameter.empty), ("b", (1, (2, 3))), ("c", ", )"), ("d", ["[", {"k": 4}])]
    assert probe.splitting(1, d=4) == (1, ..., ..., 4)
    raises(TypeError, "splitting() takes from 1 to 4 positional arguments but 5 were given",
           probe.splitting, *range(5))


# ---- basic kinds ----------------------------------------------------------------------------

class Floaty:
    def __float__(self):
        return 2.5


class Indexy:
    def __index__(self):
        return 7


ACCEPTED = [
    (probe.f64, 1.5, 1.5),
    (probe.f64, 3, 3.0),
    (probe.f64, True, 1.0),
    (probe.f64, Floaty(), 2.5),
    (probe.f64, Indexy(), 7.0),
    (probe.f64, -1.0, -1.0),
    (probe.f64, np.float32(0.5), 0.5),
    (probe.f32, 0.1, float(np.float32(0.1))),
    (probe.f32, 1e300, float("inf")),
    (probe.u8, 0, 0),
    (probe.u8, 255, 255),
    (probe.u8, Indexy(), 7),
    (probe.u8, np.int64(9), 9),
    (probe.u16, 65535, 65535),
    (probe.u32, 2**32 - 1, 2**32 - 1),
    (probe.u32, Indexy(), 7),
    (probe.usize, 2**64 - 1, 2**64 - 1),
    (probe.boolean, True, True),
    (probe.boolean, False, False),
    (probe.boolean, np.True_, True),
    (probe.boolean, np.bool_(False), False),
    (probe.text, "héllo", "héllo"),
]


@pytest.mark.parametrize("fn,value,expected", ACCEPTED)
def test_basic_kinds_accept(fn, value, expected):
    result = fn(value)
    assert result == expected
    assert type(result) is type(expected)


REFUSED = [
    (probe.f64, "1.0", TypeError, "argument 'value': must be real number, not str"),
    (probe.f64, None, TypeError, "argument 'value': must be real number, not NoneType"),
    (probe.u8, 256, OverflowError, OUT_OF_RANGE),
    (probe.u8, -1, OverflowError, OUT_OF_RANGE),
    (probe.u8, 2**31, OverflowError, "Python int too large to convert to C long"),
    (probe.u8, 2**70, OverflowError, "Python int too large to convert to C long"),
    (probe.u8, 1.0, TypeError, "argument 'value': 'float' object cannot be interpreted as an integer"),
    (probe.u16, 65536, OverflowError, OUT_OF_RANGE),
    (probe.u32, 2**32, OverflowError, OUT_OF_RANGE),
    (probe.u32, -1, OverflowError, "can't convert negative int to unsigned"),
    (probe.u32, 2**64, OverflowError, "int too big to convert"),
    (probe.u32, 1.5, TypeError, "argument 'value': 'float' object cannot be interpreted as an integer"),
    (probe.usize, -1, OverflowError, "can't convert negative int to unsigned"),
    (probe.boolean, 1, TypeError, "argument 'value': 'int' object is not an instance of 'bool'"),
    (probe.boolean, None, TypeError, "argument 'value': 'None' is not an instance of 'bool'"),
    (probe.boolean, np.int8(1), TypeError, "argument 'value': 'int8' object is not an instance of 'bool'"),
    (probe.text, b"abc", TypeError, "argument 'value': 'bytes' object is not an instance of 'str'"),
    (probe.text, None, TypeError, "argument 'value': 'None' is not an instance of 'str'"),
]


@pytest.mark.parametrize("fn,value,exc_type,message", REFUSED)
def test_basic_kinds_refuse(fn, value, exc_type, message):
    raises(exc_type, message, fn, value)


def test_lone_surrogate_raises_the_interpreters_unicode_error():
    with pytest.raises(UnicodeEncodeError):
        probe.text("\ud800")


# ---- renaming -------------------------------------------------------------------------------

class TypeErrorSubclass(TypeError):
    pass


class RaisesOnFloat:
    def __init__(self, exc):
        self.exc = exc

    def __float__(self):
        raise self.exc


def test_only_exact_type_errors_are_renamed_and_keep_their_cause():
    cause = KeyError("root")
    err = TypeError("inner")
    err.__cause__ = cause
    renamed = raises(TypeError, "argument 'value': inner", probe.f64, RaisesOnFloat(err))
    assert renamed is not err
    assert renamed.__cause__ is cause

    sub = TypeErrorSubclass("special")
    with pytest.raises(TypeErrorSubclass) as info:
        probe.f64(RaisesOnFloat(sub))
    assert info.value is sub

    raises(ValueError, "bad value", probe.f64, RaisesOnFloat(ValueError("bad value")))


def test_items_inside_sequences_are_renamed_once_at_the_argument():
    raises(TypeError, "argument 'values': must be real number, not str", probe.f64_array, [1.0, "x"])
    raises(TypeError, "argument 'colors': 'list' object is not an instance of 'tuple'",
           probe.rgba_list, [(1, 2, 3, 4), [1, 2, 3, 4]])


# ---- float arrays ---------------------------------------------------------------------------

def test_native_float64_array_and_list_agree():
    data = np.linspace(-3, 7, 101)
    assert probe.f64_array(data) == data.tolist()
    assert probe.f64_array(data.tolist()) == data.tolist()
    assert probe.f64_array(tuple(data)) == data.tolist()


@pytest.mark.parametrize("make", [
    lambda d: d.astype(">f8"),                   # big-endian: sequence path
    lambda d: d.astype("<f8"),                   # explicit little-endian: buffer path
    lambda d: np.repeat(d, 2)[::2],              # strided view: sequence path
    lambda d: d.astype(np.float32),              # other item type: sequence path
    lambda d: memoryview(d),                     # a plain buffer exporter
])
def test_array_forms_give_the_same_values(make):
    data = np.array([0.5, -1.25, 3.0, 1e300, -0.0])
    assert probe.f64_array(make(data)) == [float(v) for v in np.asarray(make(data))]


def test_non_finite_values_survive_both_paths():
    data = np.array([np.nan, np.inf, -np.inf])
    for form in (data, data.tolist(), data.astype(">f8")):
        values = probe.f64_array(form)
        assert np.isnan(values[0]) and values[1:] == [float("inf"), float("-inf")]


def test_two_dimensional_array_is_read_row_by_row():
    assert probe.f64_array(np.array([[1.0], [2.0]])) == [1.0, 2.0]
    with pytest.raises(TypeError, match=r"^argument 'values': "):
        probe.f64_array(np.zeros((2, 2)))


def test_integer_array_goes_through_the_sequence_path():
    assert probe.f64_array(np.arange(4, dtype=np.int32)) == [0.0, 1.0, 2.0, 3.0]


def test_float_array_refusals():
    with pytest.raises(TypeError, match=r"^argument 'values': "):
        probe.f64_array("1.0")
    raises(TypeError, "argument 'values': 'int' object is not an instance of 'Sequence'",
           probe.f64_array, 3)
    raises(TypeError, "argument 'values': 'dict' object is not an instance of 'Sequence'",
           probe.f64_array, {1: 2})
    assert probe.f64_array([]) == []
    assert probe.f64_array(np.array([])) == []


# ---- byte arrays, colours, tables -------------------------------------------------------------

def test_byte_arrays_accept_bytes_bytearray_and_int_sequences():
    data = bytes(range(256))
    assert probe.byte_array(data) == data
    assert probe.byte_array(bytearray(data)) == data
    assert probe.byte_array(list(data)) == data
    assert probe.byte_array(np.arange(5, dtype=np.uint8)) == bytes(range(5))


def test_byte_array_refusals():
    raises(OverflowError, OUT_OF_RANGE, probe.byte_array, [0, 256])
    raises(TypeError, "argument 'rgba': 'float' object cannot be interpreted as an integer",
           probe.byte_array, [0, 1.0])
    with pytest.raises(TypeError, match=r"^argument 'rgba': "):
        probe.byte_array("abc")


COLOUR_CASES = [
    ((255, 0, 0, 256), OverflowError, OUT_OF_RANGE),
    ((255, 0, 0, -1), OverflowError, OUT_OF_RANGE),
    ((255, 0, 0), ValueError, "expected tuple of length 4, but got tuple of length 3"),
    ([255, 0, 0, 255], TypeError, "argument 'color': 'list' object is not an instance of 'tuple'"),
    ((255, 0, 0, 1.0), TypeError, "argument 'color': 'float' object cannot be interpreted as an integer"),
    (None, TypeError, "argument 'color': 'None' is not an instance of 'tuple'"),
]


@pytest.mark.parametrize("value,exc_type,message", COLOUR_CASES)
def test_colour_refusals(value, exc_type, message):
    raises(exc_type, message, probe.rgba, value)


def test_colour_accepts_tuples_and_subclasses():
    class Colour(tuple):
        pass

    assert probe.rgba((1, 2, 3, 4)) == (1, 2, 3, 4)
    assert probe.rgba(Colour((5, 6, 7, 8))) == (5, 6, 7, 8)
    assert probe.rgba_list([(1, 2, 3, 4), (0, 0, 0, 255)]) == [(1, 2, 3, 4), (0, 0, 0, 255)]
    assert probe.rgb_table([(1, 2, 3)]) == [(1, 2, 3)]
    raises(ValueError, "expected tuple of length 3, but got tuple of length 4",
           probe.rgb_table, [(1, 2, 3, 4)])


# ---- named option converters --------------------------------------------------------------

def test_option_converters():
    assert probe.dash() is None
    assert probe.dash(None) is None
    assert probe.dash([1, 2.5]) == [1.0, 2.5]
    assert probe.dash([]) == []
    raises(TypeError, "argument 'dash': must be real number, not str", probe.dash, [1, "x"])
    assert probe.clip_circle() is None
    assert probe.clip_circle((1, 2, 3)) == (1.0, 2.0, 3.0)
    raises(ValueError, "expected tuple of length 3, but got tuple of length 2", probe.clip_circle, (1, 2))
    assert probe.opacity() == 1.0
    assert probe.opacity(0.1) == float(np.float32(0.1))
    with pytest.raises(TypeError, match=r"^argument 'opacity': "):
        probe.opacity(None)
    assert probe.marker("o") == "o"
    raises(TypeError, "argument 'marker': 'int' object is not an instance of 'str'", probe.marker, 1)
    assert probe.origin_upper(np.True_) is True
    raises(TypeError, "argument 'origin_upper': 'int' object is not an instance of 'bool'",
           probe.origin_upper, 1)


def test_scene_lists():
    scenes = [core.Scene(1, 1), core.Scene(2, 2)]
    assert probe.scene_count(scenes) == 2
    assert probe.scene_count(tuple(scenes)) == 2
    raises(TypeError, "argument 'scenes': 'int' object is not an instance of 'Scene'",
           probe.scene_count, [scenes[0], 3])
    raises(TypeError, "argument 'scenes': 'None' is not an instance of 'Scene'", probe.scene_count, [None])


# ---- borrow flags -----------------------------------------------------------------------------

def test_mutating_calls_fail_while_the_scene_is_borrowed():
    scene = core.Scene(10, 10)
    for exclusive in (False, True):
        raises(RuntimeError, "Already borrowed", probe.with_scene_borrow, scene, exclusive,
               lambda: scene.begin_group(1, 0, 0, 1, 0, 0))
        raises(RuntimeError, "Already borrowed", probe.with_scene_borrow, scene, exclusive,
               scene.end_group)
    # Shared borrows stack; a shared request under an exclusive one fails.
    assert probe.with_scene_borrow(scene, False,
                                   lambda: probe.with_scene_borrow(scene, False, lambda: 5)) == 5
    raises(RuntimeError, "Already mutably borrowed", probe.with_scene_borrow, scene, True,
           lambda: probe.with_scene_borrow(scene, False, lambda: 5))
    # Released on every exit, including errors raised by the callback.
    with pytest.raises(ZeroDivisionError):
        probe.with_scene_borrow(scene, True, lambda: 1 / 0)
    scene.begin_group(1, 0, 0, 1, 0, 0)
    scene.end_group()


def test_borrow_conflict_comes_before_argument_conversion():
    scene = core.Scene(10, 10)
    raises(RuntimeError, "Already borrowed", probe.with_scene_borrow, scene, False,
           lambda: scene.begin_group("bad", 0, 0, 1, 0, 0))


# ---- the call frame ---------------------------------------------------------------------------

def test_internal_fault_becomes_the_panic_exception(capfd):
    for _ in range(2):
        with pytest.raises(BaseException) as info:
            probe.fault("something broke")
        assert not isinstance(info.value, Exception)
        assert type(info.value).__name__ == "PanicException"
        assert str(info.value) == "something broke"
    err = capfd.readouterr().err
    assert "something broke" in err
    assert re.search(r"probe_module\.cpp:\d+", err)


def test_nesting_count_is_restored_after_errors_and_faults():
    assert probe.nesting_count() == (1, 0)
    with pytest.raises(BaseException):
        probe.fault("x")
    with pytest.raises(BaseException) as info:
        probe.fault_without_lock()
    assert str(info.value) == "fault while the interpreter lock was released"
    with pytest.raises(TypeError):
        probe.f64("x")
    assert probe.nesting_count() == (1, 0)


def test_panic_inside_a_conversion_callback_is_raised_again(capfd):
    class Reenters:
        def __float__(self):
            probe.fault("from inside")

    with pytest.raises(BaseException) as info:
        probe.f64(Reenters())
    assert type(info.value).__name__ == "PanicException"
    assert str(info.value) == "from inside"
    assert "Traceback" in capfd.readouterr().err


# ---- reported sequence lengths ----------------------------------------------------------------

class LyingLength:
    """A sequence whose __len__ reports `length` but whose iteration yields `items`."""

    def __init__(self, items, length):
        self.items, self.length = items, length

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        return self.items[i]


@pytest.mark.parametrize("values", [range(2**62), LyingLength([1.0, 2.0], 2**62),
                                    LyingLength([1.0, 2.0], 2**60 - 1)])
def test_a_length_that_cannot_be_reserved_is_a_memory_error(values):
    with pytest.raises(MemoryError) as info:
        core.data_range(values)
    assert str(info.value) == f"cannot reserve room for a sequence of {len(values)} items"


@pytest.mark.parametrize("length", [10**12, 2**62])
def test_every_unreservable_length_names_itself(length):
    # The same message whatever made the reservation fail (too large for the vector, or for memory),
    # and for every kind of item.
    for call in (lambda v: core.data_range(v), lambda v: core.Scene(1, 1).add_path(v),
                 lambda v: core.set_sans_serif(v)):
        with pytest.raises(MemoryError) as info:
            call(LyingLength([], length))
        assert str(info.value) == f"cannot reserve room for a sequence of {length} items"


@pytest.mark.parametrize("length", [0, 1, 5, 1000])
def test_a_small_lying_length_only_sizes_the_result(length):
    assert core.data_range(LyingLength([3.0, -1.0], length)) == (-1.0, 3.0)
    assert probe.f64_array(LyingLength([3.0, -1.0], length)) == [3.0, -1.0]
