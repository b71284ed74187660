/*
 * Holds one PyObject pointer as its sole owner. steal adopts a new reference and borrow adds one.
 * Moves hand the pointer over and leave a null Ref behind. The destructor and move assignment drop
 * it with Py_XDECREF, so null is allowed, and release returns the pointer without decrementing it.
 */
#pragma once
// An owned reference to a Python object, released when it goes out of scope.

#include <utility>

#include "py/binding/python.h"

namespace tarnwick::py {

class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* object) { return Ref(object); }
  static Ref borrow(PyObject* object) {
    Py_XINCREF(object);
    return Ref(object);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace tarnwick::py
