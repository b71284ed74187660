#pragma once
// The call frame around every Python-visible entry of the module, and the frame that releases
// the interpreter lock around long computations.
//
// A body returns a new reference, or null with a Python exception set (an expected error). An
// internal fault is a C++ exception escaping the body: its message and source location go to
// stderr and it becomes the panic exception, which derives from BaseException so that
// `except Exception` does not swallow it. Anything escaping the frame itself aborts the process.

#include <exception>
#include <new>
#include <source_location>
#include <string>
#include <utility>

#include "common/error.h"
#include "common/fault.h"
#include "py/binding/python.h"

namespace tarnwick::py {

// How many frames on this thread hold the interpreter lock; negative while taking it is
// forbidden.
int& lock_nesting_count();

// Releases a reference now when this thread holds the interpreter lock, else at the next frame
// entry on any thread.
void release_later(PyObject* object);
void apply_deferred_releases();

// The panic exception type (created on first use).
PyObject* panic_exception_type();

[[noreturn]] void abort_uncaught_panic() noexcept;

// Writes the fault to stderr and raises the panic exception with its message.
void raise_panic(const std::string& message, const std::source_location* where);

// Sets the Python exception that corresponds to an Error value. Always returns null.
PyObject* raise_error(const Error& error);

// The Python result built from a computation's success, or its error raised.
template <class Result, class Build>
PyObject* result_or_error(Result&& result, Build&& build) {
  if (!result) return raise_error(result.error());
  return build(*result);
}

namespace detail {

// Steps 2, 3 and 6 of the frame: count this frame on the thread and apply deferred releases.
class FrameScope {
 public:
  FrameScope();
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
};

void convert_current_exception();

}  // namespace detail

// Runs `body` (returning PyObject* or int) inside the call frame.
template <class Result, class Body>
Result call_frame(Body&& body, Result failure) noexcept {
  try {
    detail::FrameScope scope;
    try {
      return body();
    } catch (...) {
      detail::convert_current_exception();
    }
    return failure;
  } catch (...) {
    abort_uncaught_panic();
  }
}

template <class Body>
PyObject* call_frame(Body&& body) noexcept {
  return call_frame<PyObject*>(std::forward<Body>(body), nullptr);
}

// Releases the interpreter lock around `work`, which must not touch any Python object. The
// lock is taken back, and the thread's nesting count restored, on every exit, faults included.
template <class Work>
decltype(auto) run_without_interpreter_lock(Work&& work) {
  struct Released {
    int saved_count;
    PyThreadState* state;
    Released() : saved_count(std::exchange(lock_nesting_count(), 0)), state(PyEval_SaveThread()) {}
    ~Released() {
      lock_nesting_count() = saved_count;
      PyEval_RestoreThread(state);
      apply_deferred_releases();
    }
  } released;
  return work();
}

}  // namespace tarnwick::py
