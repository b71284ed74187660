/*
 * Tracks how many frames on each thread hold the interpreter lock, queues references dropped on
 * threads without the lock, and creates the panic exception type once. FrameScope raises the count
 * on entry and drains the queue, so queued references are released by whichever thread next enters
 * a frame. convert_current_exception turns an escaping C++ exception into a Python error:
 * std::bad_alloc becomes MemoryError, and every other exception becomes the panic exception.
 */
#include "py/binding/frame.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "py/binding/ref.h"

namespace tarnwick::py {

namespace {

// Zero outside any frame, raised by one per FrameScope; run_without_interpreter_lock sets it to
// zero and restores the saved value afterwards.
thread_local int t_lock_nesting_count = 0;

std::mutex g_pending_mutex;
std::vector<PyObject*> g_pending_releases;
// Lets apply_deferred_releases skip the mutex when nothing is queued; it is only cleared while the
// mutex is held.
std::atomic<bool> g_releases_pending{false};

std::atomic<PyObject*> g_panic_type{nullptr};

}  // namespace

int& lock_nesting_count() { return t_lock_nesting_count; }

void release_later(PyObject* object) {
  if (object == nullptr) return;
  // A positive count means this thread holds the lock, so the reference can drop at once; zero or
  // negative queues it instead.
  if (t_lock_nesting_count > 0) {
    Py_DECREF(object);
    return;
  }
  std::lock_guard lock(g_pending_mutex);
  g_pending_releases.push_back(object);
  g_releases_pending.store(true, std::memory_order_release);
}

void apply_deferred_releases() {
  if (!g_releases_pending.load(std::memory_order_acquire)) return;
  std::vector<PyObject*> pending;
  {
    std::lock_guard lock(g_pending_mutex);
    // The decrefs run after the mutex is released, so a deallocator that queues another object
    // does not block on the lock this thread holds.
    pending.swap(g_pending_releases);
    g_releases_pending.store(false, std::memory_order_release);
  }
  for (PyObject* object : pending) Py_DECREF(object);
}

PyObject* panic_exception_type() {
  PyObject* type = g_panic_type.load(std::memory_order_acquire);
  if (type != nullptr) return type;
  PyObject* created = PyErr_NewExceptionWithDoc(
      "_tarnwick_core.PanicException",
      "An internal fault of the native core. Derives from BaseException so that it is not "
      "caught by handlers for Exception.",
      PyExc_BaseException, nullptr);
  if (created == nullptr) abort_uncaught_panic();
  PyObject* expected = nullptr;
  // Two threads may both create a type; the loser drops its own and returns the stored one, so
  // every caller sees the same type.
  if (!g_panic_type.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
    Py_DECREF(created);
    return expected;
  }
  return created;
}

void abort_uncaught_panic() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::fflush(stderr);
  std::abort();
}

void raise_panic(const std::string& message, const std::source_location* where) {
  if (where != nullptr) {
    std::fprintf(stderr, "internal fault at %s:%u:%u:\n%s\n", where->file_name(),
                 static_cast<unsigned>(where->line()), static_cast<unsigned>(where->column()),
                 message.c_str());
  } else {
    std::fprintf(stderr, "internal fault:\n%s\n", message.c_str());
  }
  std::fflush(stderr);
  PyObject* type = panic_exception_type();
  Ref text = Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                            "replace"));
  // A failed decode leaves the decoding error set in place of the panic exception.
  if (!text) return;  // the interpreter's error stays set
  PyErr_SetObject(type, text.get());
}

PyObject* raise_error(const Error& error) {
  // ValueError also covers any kind the switch does not list.
  PyObject* type = PyExc_ValueError;
  switch (error.kind) {
    case ErrorKind::Value: type = PyExc_ValueError; break;
    case ErrorKind::Memory: type = PyExc_MemoryError; break;
    case ErrorKind::Type: type = PyExc_TypeError; break;
    case ErrorKind::Overflow: type = PyExc_OverflowError; break;
    case ErrorKind::Runtime: type = PyExc_RuntimeError; break;
  }
  PyErr_SetString(type, error.message.c_str());
  return nullptr;
}

namespace detail {

FrameScope::FrameScope() {
  int& count = t_lock_nesting_count;
  // Taking the interpreter lock is forbidden right now (a garbage-collector traversal, say):
  // entering the module here is a fault outside any body.
  if (count < 0) abort_uncaught_panic();
  ++count;
  // Entering a frame means the lock is held, so queued references can be released here.
  apply_deferred_releases();
}

FrameScope::~FrameScope() { --t_lock_nesting_count; }

void convert_current_exception() {
  try {
    // Rethrows the exception in flight, so this only works inside a catch handler, as call_frame
    // calls it.
    throw;
  } catch (const Fault& fault) {
    raise_panic(fault.what(), &fault.where());
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, which it derives from, so memory exhaustion stays a
    // MemoryError rather than a panic.
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    raise_panic(error.what(), nullptr);
  } catch (...) {
    raise_panic("internal fault (no message)", nullptr);
  }
}

}  // namespace detail
}  // namespace tarnwick::py
