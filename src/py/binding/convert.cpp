/*
 * Turns Python argument objects into native numbers, strings, byte vectors, colours and float
 * arrays, each returning nullopt with a Python exception pending on failure. Scalar readers (to_*)
 * feed the sequence and tuple templates of the header. The extract_* wrappers add the argument
 * name through named, which calls wrap_argument_error. Float arrays first try a typed buffer view
 * copied by the worker pool and otherwise fall back to reading item by item. Both
 * wrap_argument_error and the scalar paths that may run Python code first check for a pending
 * panic exception and resume it as a fault.
 */
#include "py/binding/convert.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "common/fault.h"
#include "common/huge_pages.h"
#include "common/worker_pool.h"
#include "py/binding/frame.h"

namespace tarnwick::py {

namespace {

// Shared by the small unsigned kinds and to_u32, so 256 for a u8 and 4294967296 for a u32 both
// fail with this same OverflowError text.
constexpr const char* kOutOfRange = "out of range integral type conversion attempted";

// The signed integer kinds read through the platform's C long, which is 32 bits wide where the
// module's conventions were fixed; values outside that range get the interpreter's own message.
std::optional<long> to_c_long(PyObject* object) {
  const long value = PyLong_AsLong(object);
  // PyLong_AsLong also returns -1 for a real -1, so only a pending error marks failure.
  if (value == -1 && PyErr_Occurred()) return std::nullopt;
  if (value < INT32_MIN || value > INT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
    return std::nullopt;
  }
  return value;
}

template <class T>
std::optional<T> to_small_unsigned(PyObject* object, long max) {
  // Two stages of refusal: 2^40 fails in to_c_long with the interpreter's message, while 300 or -1
  // passes it and fails here with kOutOfRange.
  const auto value = to_c_long(object);
  if (!value) return std::nullopt;
  if (*value < 0 || *value > max) {
    PyErr_SetString(PyExc_OverflowError, kOutOfRange);
    return std::nullopt;
  }
  return static_cast<T>(*value);
}

// A panic exception coming back out of Python code that a conversion called (a __float__ that
// re-entered the module and faulted) is shown with its traceback and resumed as a fault.
void resume_panic_if_pending() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Anything other than the panic type is put back untouched, so ordinary conversion errors reach
  // the caller as raised.
  if (type == nullptr || !PyErr_GivenExceptionMatches(type, panic_exception_type())) {
    PyErr_Restore(type, value, traceback);
    return;
  }
  // Normalising makes value an exception instance, so its str gives the panic message; if str or
  // UTF-8 encoding fails, the default text is kept.
  PyErr_NormalizeException(&type, &value, &traceback);
  std::string message = "panic exception raised again in Python code";
  if (Ref text = Ref::steal(PyObject_Str(value))) {
    if (const char* utf8 = PyUnicode_AsUTF8(text.get())) message = utf8;
  }
  // Clears any error that str or the UTF-8 conversion left, so the display and the fault start
  // with nothing pending.
  PyErr_Clear();
  PyErr_Display(type, value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  raise_fault(message);
}

}  // namespace

PyObject* raise_downcast_error(PyObject* object, const char* target) {
  if (object == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", target);
    return nullptr;
  }
  Ref qualname = Ref::steal(PyType_GetQualName(Py_TYPE(object)));
  // If the qualname lookup itself fails, its error is left pending in place of the TypeError.
  if (!qualname) return nullptr;
  PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", qualname.get(), target);
  return nullptr;
}

void wrap_argument_error(const char* name) {
  resume_panic_if_pending();
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // An exact pointer comparison: TypeError subclasses, OverflowError and ValueError pass through
  // without the argument name, so [1, 300] passed as bytes keeps a bare OverflowError.
  if (type != PyExc_TypeError) {
    PyErr_Restore(type, value, traceback);
    return;
  }
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref old_type = Ref::steal(type);
  Ref old_value = Ref::steal(value);
  Ref old_traceback = Ref::steal(traceback);
  // If any step of building the renamed error fails, the Refs release the old exception and the
  // new failure is left pending instead.
  Ref text = Ref::steal(PyObject_Str(old_value.get()));
  if (!text) return;
  Ref message = Ref::steal(PyUnicode_FromFormat("argument '%s': %U", name, text.get()));
  if (!message) return;
  Ref renamed = Ref::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!renamed) return;
  if (PyObject* cause = PyException_GetCause(old_value.get())) {
    PyException_SetCause(renamed.get(), cause);  // steals the new reference
  }
  // PyErr_Restore steals a reference to the type, so one is added for the shared TypeError object;
  // the old traceback is not carried over.
  Py_INCREF(PyExc_TypeError);
  PyErr_Restore(PyExc_TypeError, renamed.release(), nullptr);
}

std::optional<double> to_f64(PyObject* object) {
  // Exact floats are read directly; subclasses and other objects go through PyFloat_AsDouble,
  // which may run Python code and so raise anything.
  if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return std::nullopt;
  return value;
}

std::optional<float> to_f32(PyObject* object) {
  const auto value = to_f64(object);
  if (!value) return std::nullopt;
  // Narrowed by an ordinary cast from the double, the same rounding default_literal.h assumes for
  // single-precision fields.
  return static_cast<float>(*value);
}

std::optional<std::uint8_t> to_u8(PyObject* object) {
  return to_small_unsigned<std::uint8_t>(object, 255);
}

std::optional<std::uint16_t> to_u16(PyObject* object) {
  return to_small_unsigned<std::uint16_t>(object, 65535);
}

std::optional<std::uint64_t> to_usize(PyObject* object) {
  Ref index;
  PyObject* integer = object;
  // Non-int objects must supply __index__, so a float like 2.0 is refused with a TypeError; index
  // keeps the new reference alive while integer points into it.
  if (!PyLong_Check(object)) {
    index = Ref::steal(PyNumber_Index(object));
    if (!index) return std::nullopt;
    integer = index.get();
  }
  const unsigned long long value = PyLong_AsUnsignedLongLong(integer);
  // A negative int makes PyLong_AsUnsignedLongLong raise OverflowError; the all-ones return is
  // then told apart from a genuine maximum by the pending error.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

std::optional<std::uint32_t> to_u32(PyObject* object) {
  const auto value = to_usize(object);
  if (!value) return std::nullopt;
  if (*value > UINT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, kOutOfRange);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*value);
}

std::optional<bool> to_bool(PyObject* object) {
  // Only the two singletons are accepted directly; ints such as 0 or 1 are refused.
  if (object == Py_True) return true;
  if (object == Py_False) return false;
  PyTypeObject* type = Py_TYPE(object);
  Ref type_name = Ref::steal(PyType_GetName(type));
  if (!type_name) return std::nullopt;
  const char* name = PyUnicode_AsUTF8(type_name.get());
  if (name == nullptr) return std::nullopt;
  bool is_numpy_bool = false;
  // Accepts a type named either "bool_" or "bool" only when its __module__ is the str "numpy"; a
  // missing __module__ is cleared and counts as no match.
  if (std::strcmp(name, "bool_") == 0 || std::strcmp(name, "bool") == 0) {
    Ref module = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
    if (!module) {
      PyErr_Clear();
    } else if (PyUnicode_Check(module.get())) {
      is_numpy_bool = PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0;
    }
  }
  if (!is_numpy_bool) {
    raise_downcast_error(object, "bool");
    return std::nullopt;
  }
  if (type->tp_as_number == nullptr || type->tp_as_number->nb_bool == nullptr) {
    Ref qualname = Ref::steal(PyType_GetQualName(type));
    if (!qualname) return std::nullopt;
    PyErr_Format(PyExc_TypeError, "object of type '%U' does not define a '__bool__' conversion",
                 qualname.get());
    return std::nullopt;
  }
  // A negative result from nb_bool means it raised, and that error is left pending.
  const int truth = type->tp_as_number->nb_bool(object);
  if (truth < 0) return std::nullopt;
  return truth != 0;
}

std::optional<std::string_view> to_str(PyObject* object) {
  if (!PyUnicode_Check(object)) {
    raise_downcast_error(object, "str");
    return std::nullopt;
  }
  Py_ssize_t length = 0;
  // The view borrows the UTF-8 buffer kept inside the str object; a str that cannot be encoded,
  // such as one with a lone surrogate, fails here with the error set.
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &length);
  if (utf8 == nullptr) return std::nullopt;
  return std::string_view(utf8, static_cast<std::size_t>(length));
}

bool check_list_argument(PyObject* object) {
  // Tested before PySequence_Check because a str is itself a sequence.
  if (PyUnicode_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "a str cannot be read as a sequence of items");
    return false;
  }
  if (!PySequence_Check(object)) {
    raise_downcast_error(object, "Sequence");
    return false;
  }
  return true;
}

void raise_unreservable_length(std::size_t length) {
  PyErr_Format(PyExc_MemoryError, "cannot reserve room for a sequence of %zu items", length);
}

std::size_t list_length_hint(PyObject* object) {
  const Py_ssize_t length = PySequence_Size(object);
  if (length < 0) {
    // A failing length is only a sizing hint, so its error is dropped and iteration decides the
    // result.
    PyErr_Clear();
    return 0;
  }
  return static_cast<std::size_t>(length);
}

bool check_tuple_argument(PyObject* object, std::size_t length) {
  // PyTuple_Check accepts subclasses; a list of the right length is still refused. Example: (1, 2)
  // for N = 3 gives "expected tuple of length 3, but got tuple of length 2".
  if (!PyTuple_Check(object)) {
    raise_downcast_error(object, "tuple");
    return false;
  }
  const auto actual = static_cast<std::size_t>(PyTuple_GET_SIZE(object));
  if (actual != length) {
    PyErr_Format(PyExc_ValueError, "expected tuple of length %zu, but got tuple of length %zu",
                 length, actual);
    return false;
  }
  return true;
}

// Each extract_* here is its to_* kind passed through named, so only an exact TypeError gains the
// "argument '{name}': " prefix.
std::optional<double> extract_f64(PyObject* object, const char* name) {
  return named(to_f64(object), name);
}
std::optional<float> extract_f32(PyObject* object, const char* name) {
  return named(to_f32(object), name);
}
std::optional<std::uint8_t> extract_u8(PyObject* object, const char* name) {
  return named(to_u8(object), name);
}
std::optional<std::uint16_t> extract_u16(PyObject* object, const char* name) {
  return named(to_u16(object), name);
}
std::optional<std::uint32_t> extract_u32(PyObject* object, const char* name) {
  return named(to_u32(object), name);
}
std::optional<std::uint64_t> extract_usize(PyObject* object, const char* name) {
  return named(to_usize(object), name);
}
std::optional<bool> extract_bool(PyObject* object, const char* name) {
  return named(to_bool(object), name);
}
std::optional<std::string_view> extract_str(PyObject* object, const char* name) {
  return named(to_str(object), name);
}
std::optional<std::string> to_string(PyObject* object) {
  const auto text = to_str(object);
  if (!text) return std::nullopt;
  // Copied so the text outlives the str object, unlike the view to_str returns.
  return std::string(*text);
}

namespace {

// The buffer fast path: a view of the object's buffer when it holds the values in order, one
// native float64 after the other. Nothing is pending when there is none.
class F64Buffer {
 public:
  static std::optional<F64Buffer> of(PyObject* object) {
    std::optional<F64Buffer> buffer(std::in_place);
    Py_buffer& view = buffer->view_;
    // PyBUF_FULL_RO asks for format, shape and strides, so all three can be checked below.
    if (PyObject_GetBuffer(object, &view, PyBUF_FULL_RO) != 0) {
      PyErr_Clear();
      // No view was obtained, so the destructor must not release one.
      buffer->held_ = false;
      return std::nullopt;
    }
    const char* format = view.format;
    const bool native_double =
        format != nullptr &&
        (std::strcmp(format, "d") == 0 ||
         (std::strlen(format) == 2 && format[1] == 'd' &&
          (format[0] == '@' || format[0] == '=' || format[0] == '<')));
    // Example: a float32 array has format "f" and itemsize 4, and a 2-D array has ndim 2; both
    // drop to the sequence path. The 8-byte alignment lets the buffer be read directly as doubles.
    const bool usable = view.shape != nullptr && view.strides != nullptr && view.itemsize == 8 &&
                        native_double && reinterpret_cast<std::uintptr_t>(view.buf) % 8 == 0 &&
                        view.ndim == 1 && PyBuffer_IsContiguous(&view, 'C');
    // Returning nullopt destroys the held optional, which releases the view that was obtained;
    // neither refusal leaves an error pending, so the sequence path starts clean.
    if (!usable) return std::nullopt;
    return buffer;
  }

  F64Buffer() = default;
  // The view struct is copied and held_ moves, so exactly one object releases it.
  F64Buffer(F64Buffer&& other) noexcept
      : view_(other.view_), held_(std::exchange(other.held_, false)) {}
  F64Buffer& operator=(F64Buffer&&) = delete;
  ~F64Buffer() {
    if (held_) PyBuffer_Release(&view_);
  }

  // One-dimensional and C-contiguous: the bytes are the values, in order.
  std::span<const double> values() const {
    // len counts bytes; with itemsize 8 and contiguity, len / 8 is the item count.
    return {static_cast<const double*>(view_.buf), static_cast<std::size_t>(view_.len / 8)};
  }

 private:
  Py_buffer view_{};
  bool held_ = true;
};

}  // namespace

namespace {

// A stretch on top of the copy is worth the pool from fewer values than the copy alone.
constexpr std::size_t kPooledVisitedBytes = std::size_t{4} << 20;

template <class CopyInto>
std::optional<F64Array> read_f64_array(PyObject* object, const char* name, CopyInto&& copy_into) {
  F64Array values;
  if (const auto buffer = F64Buffer::of(object)) {
    const std::span<const double> source = buffer->values();
    values.reserve(source.size());
    // The advice is given on the reserved storage before the copy writes any values into it.
    advise_huge_pages(values.data(), source.size() * sizeof(double));
    values.resize(source.size());
    copy_into(source, std::span<double>(values));
    return values;
  }
  // The sequence path converts item by item with unnamed to_f64, so the name is added only once,
  // here.
  if (!read_list_into(object, to_f64, values)) {
    wrap_argument_error(name);
    return std::nullopt;
  }
  return values;
}

}  // namespace

std::optional<F64Array> extract_f64_array(PyObject* object, const char* name) {
  return read_f64_array(object, name, [](std::span<const double> from, std::span<double> to) {
    pool::copy_in_parallel(from, to);
  });
}

std::optional<F64Array> extract_f64_array_visiting(PyObject* object, const char* name,
                                                   const F64StretchVisit& visit) {
  bool copied = false;
  auto values = read_f64_array(object, name, [&](std::span<const double> from, std::span<double> to) {
    pool::copy_in_parallel(from, to, visit, kPooledVisitedBytes);
    copied = true;
  });
  // copied stays false on the sequence path, so visit runs once over every value with first 0; a
  // failed read visits nothing.
  if (values && !copied) visit(0, *values);
  return values;
}

std::optional<ListSlots> extract_f64_slots(PyObject* object, const char* name) {
  ListSlots slots;
  if (const auto buffer = F64Buffer::of(object)) {
    const std::span<const double> source = buffer->values();
    // Slots are sized to the exact count before the copy.
    if (!slots.allocate(source.size())) return std::nullopt;
    pool::copy_in_parallel(source, slots.values());
    return slots;
  }
  F64Array values;
  if (!read_list_into(object, to_f64, values)) {
    wrap_argument_error(name);
    return std::nullopt;
  }
  // The count is known only after reading, so values go through an F64Array first and are then
  // copied.
  if (!slots.allocate(values.size())) return std::nullopt;
  std::copy(values.begin(), values.end(), slots.values().begin());
  return slots;
}

std::optional<std::vector<std::uint8_t>> extract_bytes(PyObject* object, const char* name) {
  // bytes and bytearray, subclasses included, are copied as they are; anything else must be a
  // sequence of ints, so a str is refused by check_list_argument.
  if (PyBytes_Check(object)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(object));
    return std::vector<std::uint8_t>(data, data + PyBytes_GET_SIZE(object));
  }
  if (PyByteArray_Check(object)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(object));
    return std::vector<std::uint8_t>(data, data + PyByteArray_GET_SIZE(object));
  }
  return named(to_list(object, to_u8), name);
}

namespace {

std::optional<Rgba8> to_rgba(PyObject* object) {
  const auto channels = to_tuple<4>(object, to_u8);
  if (!channels) return std::nullopt;
  return Rgba8{(*channels)[0], (*channels)[1], (*channels)[2], (*channels)[3]};
}

}  // namespace

std::optional<Rgba8> extract_rgba(PyObject* object, const char* name) {
  return named(to_rgba(object), name);
}

std::optional<std::vector<Rgba8>> extract_rgba_list(PyObject* object) {
  return named(to_list(object, to_rgba), "colors");
}

std::optional<std::vector<std::array<std::uint8_t, 3>>> extract_rgb_table(PyObject* object) {
  // Items are unnamed 3-tuples, so a bad item fails under the single name "table".
  return named(to_list(object, [](PyObject* item) { return to_tuple<3>(item, to_u8); }), "table");
}

std::optional<std::string_view> extract_marker(PyObject* object) {
  return extract_str(object, "marker");
}

std::optional<bool> extract_origin_upper(PyObject* object) {
  return extract_bool(object, "origin_upper");
}

std::optional<std::optional<std::vector<float>>> extract_dash(PyObject* object) {
  // A null object means the argument was absent. The outer nullopt signals an error, while an
  // empty inner optional means no dash.
  if (object == nullptr || object == Py_None) return std::optional<std::vector<float>>();
  auto dash = named(to_list(object, to_f32), "dash");
  if (!dash) return std::nullopt;
  return std::optional<std::vector<float>>(std::move(*dash));
}

std::optional<std::optional<std::array<double, 3>>> extract_clip_circle(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::array<double, 3>>();
  auto circle = named(to_tuple<3>(object, to_f64), "clip_circle");
  if (!circle) return std::nullopt;
  return std::optional<std::array<double, 3>>(*circle);
}

std::optional<float> extract_opacity(PyObject* object) {
  // Only a null object gives the default; None reaches to_f64 and fails with the renamed
  // TypeError.
  if (object == nullptr) return 1.0f;
  return extract_f32(object, "opacity");
}

}  // namespace tarnwick::py
