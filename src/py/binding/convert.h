#pragma once
// Conversion of Python arguments to native values.
//
// The unnamed kinds (to_f64, to_u8, ..., to_list, to_tuple) convert one value and never rename
// an error: they are used for the items inside sequences and tuples. The named converters
// (extract_*) convert one whole argument and, when the conversion raises exactly a TypeError,
// replace it with TypeError "argument '{name}': {message}". Every converter returns nullopt with
// a Python exception set on failure.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/allocation_failure.h"
#include "common/fill_later.h"
#include "core/scene.h"
#include "py/binding/list_slots.h"
#include "py/binding/python.h"
#include "py/binding/ref.h"

namespace tarnwick::py {

// TypeError "'{type}' object is not an instance of '{target}'" ("'None' is not an instance of
// '{target}'" for None). Returns null.
PyObject* raise_downcast_error(PyObject* object, const char* target);

// The TypeError renaming rule, applied to the pending exception.
void wrap_argument_error(const char* name);

// ---- basic kinds ----------------------------------------------------------------------------
std::optional<double> to_f64(PyObject* object);
std::optional<float> to_f32(PyObject* object);
std::optional<std::uint8_t> to_u8(PyObject* object);
std::optional<std::uint16_t> to_u16(PyObject* object);
std::optional<std::uint32_t> to_u32(PyObject* object);
std::optional<std::uint64_t> to_usize(PyObject* object);
std::optional<bool> to_bool(PyObject* object);
// Borrowed from the str object (valid while it lives).
std::optional<std::string_view> to_str(PyObject* object);

// Raises the refusal of a str where a list is expected, or of a non-sequence; returns false
// then. Also sizes nothing: callers reserve from list_length_hint.
bool check_list_argument(PyObject* object);
std::size_t list_length_hint(PyObject* object);

// Sets MemoryError "cannot reserve room for a sequence of {length} items".
void raise_unreservable_length(std::size_t length);

// Reserves room for the length a sequence reports. The length only sizes the result, but a length
// that cannot be reserved (a huge range, a __len__ that lies) is a failed allocation: MemoryError,
// false.
template <class Vector>
bool reserve_reported_length(Vector& values, std::size_t length) {
  if (try_reserve(values, length)) return true;
  raise_unreservable_length(length);
  return false;
}

// Appends every item of a list argument to the empty `values`: refuses a str and non-sequences,
// then iterates and converts every item. False with the error set on failure.
template <class Item, class Vector>
bool read_list_into(PyObject* object, Item&& convert_item, Vector& values) {
  if (!check_list_argument(object)) return false;
  if (!reserve_reported_length(values, list_length_hint(object))) return false;
  Ref iterator = Ref::steal(PyObject_GetIter(object));
  if (!iterator) return false;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto value = convert_item(item.get());
    if (!value) return false;
    values.push_back(std::move(*value));
  }
  return !PyErr_Occurred();
}

// List of T: refuses a str and non-sequences, then iterates and converts every item.
template <class Item>
auto to_list(PyObject* object, Item&& convert_item)
    -> std::optional<std::vector<typename decltype(convert_item(object))::value_type>> {
  std::vector<typename decltype(convert_item(object))::value_type> values;
  if (!read_list_into(object, convert_item, values)) return std::nullopt;
  return values;
}

// Raises the tuple refusals (not a tuple, wrong length); returns false then.
bool check_tuple_argument(PyObject* object, std::size_t length);

// Tuple of exactly N items, each converted in order.
template <std::size_t N, class Item>
auto to_tuple(PyObject* object, Item&& convert_item)
    -> std::optional<std::array<typename decltype(convert_item(object))::value_type, N>> {
  std::array<typename decltype(convert_item(object))::value_type, N> values{};
  if (!check_tuple_argument(object, N)) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    auto value = convert_item(PyTuple_GET_ITEM(object, static_cast<Py_ssize_t>(i)));
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return values;
}

// Applies the renaming rule to a failed conversion.
template <class T>
std::optional<T> named(std::optional<T> converted, const char* name) {
  if (!converted) wrap_argument_error(name);
  return converted;
}

// A tuple of N floats, named.
template <std::size_t N>
std::optional<std::array<double, N>> extract_f64_tuple(PyObject* object, const char* name) {
  return named(to_tuple<N>(object, to_f64), name);
}

// A list whose items `Item` converts, named.
template <auto Item>
auto extract_list(PyObject* object, const char* name) {
  return named(to_list(object, Item), name);
}

// ---- named converters ----------------------------------------------------------------------
std::optional<double> extract_f64(PyObject* object, const char* name);
std::optional<float> extract_f32(PyObject* object, const char* name);
std::optional<std::uint8_t> extract_u8(PyObject* object, const char* name);
std::optional<std::uint16_t> extract_u16(PyObject* object, const char* name);
std::optional<std::uint32_t> extract_u32(PyObject* object, const char* name);
std::optional<std::uint64_t> extract_usize(PyObject* object, const char* name);
std::optional<bool> extract_bool(PyObject* object, const char* name);
std::optional<std::string_view> extract_str(PyObject* object, const char* name);
// str kind, copied.
std::optional<std::string> to_string(PyObject* object);

// Float arrays: a one-dimensional, C-contiguous, 8-byte aligned buffer of native-order float64
// ("d", "@d", "=d", "<d") is copied in one step (in parallel chunks when large); anything else is
// read as a sequence of floats.
using F64Array = FillLaterVector<double>;
std::optional<F64Array> extract_f64_array(PyObject* object, const char* name);
// The same, calling visit(first, values) on each stretch of the copy as it is made: on the
// threads that copy it, in any order and possibly at once, so that a pass over the values can
// ride on the copy; once on all the values read from a sequence.
using F64StretchVisit = std::function<void(std::size_t first, std::span<const double> values)>;
std::optional<F64Array> extract_f64_array_visiting(PyObject* object, const char* name,
                                                   const F64StretchVisit& visit);
// The same rules and values, into slots that a result list can adopt (py/binding/list_slots.h).
std::optional<ListSlots> extract_f64_slots(PyObject* object, const char* name);

// bytes or bytearray (or subclasses) copied; else a sequence of ints 0..255.
std::optional<std::vector<std::uint8_t>> extract_bytes(PyObject* object, const char* name);

// (r, g, b, a) tuple of ints 0..255.
std::optional<Rgba8> extract_rgba(PyObject* object, const char* name);
// "colors": a list of (r, g, b, a) tuples.
std::optional<std::vector<Rgba8>> extract_rgba_list(PyObject* object);
// "table": a list of (r, g, b) tuples.
std::optional<std::vector<std::array<std::uint8_t, 3>>> extract_rgb_table(PyObject* object);
// "marker": str kind.
std::optional<std::string_view> extract_marker(PyObject* object);
// "origin_upper": bool kind.
std::optional<bool> extract_origin_upper(PyObject* object);
// "dash": absent or None gives no dash, else a list of single-precision floats.
std::optional<std::optional<std::vector<float>>> extract_dash(PyObject* object);
// "clip_circle": absent or None gives none, else (cx, cy, r).
std::optional<std::optional<std::array<double, 3>>> extract_clip_circle(PyObject* object);
// "opacity": absent gives 1.0; None is refused like any non-number.
std::optional<float> extract_opacity(PyObject* object);

}  // namespace tarnwick::py
