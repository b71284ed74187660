#pragma once
// Heap types of the module's classes: created once per process on first use, and deallocated
// inside the lighter call frame.

#include <atomic>

#include "py/binding/frame.h"
#include "py/binding/python.h"

namespace tarnwick::py {

// The type made from `spec`, created on first use and kept in `cache`. When two threads race,
// the type stored first wins and the other is dropped. Null with the interpreter's error when
// creation fails.
inline PyTypeObject* type_object_once(std::atomic<PyTypeObject*>& cache, PyType_Spec& spec) {
  if (PyTypeObject* type = cache.load(std::memory_order_acquire)) return type;
  auto* created = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  if (created == nullptr) return nullptr;
  PyTypeObject* expected = nullptr;
  if (!cache.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
    Py_DECREF(created);
    return expected;
  }
  return created;
}

// tp_dealloc of an instance whose C++ contents `destroy` releases; a fault here aborts.
template <class Destroy>
void dealloc_in_frame(PyObject* self, Destroy&& destroy) noexcept {
  try {
    detail::FrameScope scope;
    PyTypeObject* type = Py_TYPE(self);
    destroy();
    type->tp_free(self);
    Py_DECREF(type);  // instances of heap types hold a reference to their type
  } catch (...) {
    abort_uncaught_panic();
  }
}

}  // namespace tarnwick::py
