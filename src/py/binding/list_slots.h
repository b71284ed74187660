#pragma once
// Float arrays whose storage becomes the item array of a result list.
//
// map_colors turns ten million values into a list of ten million items. Mapping a fresh array of
// that size into memory costs more than filling it, so the values are converted into
// pointer-sized slots from the interpreter's allocator, each slot's value is replaced by its
// item in place, and the list takes the slots over without a copy: one array serves as both, and
// each of its pages is mapped once.

#include <cstddef>
#include <cstring>
#include <span>

#include "py/binding/python.h"

namespace tarnwick::py {

class ListSlots {
 public:
  static_assert(sizeof(double) == sizeof(PyObject*), "a slot holds a value, then an item");

  ListSlots() = default;
  ListSlots(ListSlots&& other) noexcept;
  ListSlots& operator=(ListSlots&& other) noexcept;
  ListSlots(const ListSlots&) = delete;
  ListSlots& operator=(const ListSlots&) = delete;
  // Frees the storage (with the interpreter lock held, as every owner of a request is). Items set
  // in the slots are not released: until into_list, their references belong to the caller.
  ~ListSlots();

  // `count` slots of uninitialised storage; false with MemoryError set when it cannot be had.
  bool allocate(std::size_t count);

  std::size_t size() const { return count_; }
  // The values, while the slots hold values.
  std::span<double> values() { return {static_cast<double*>(data_), count_}; }
  std::span<const double> values() const { return {static_cast<const double*>(data_), count_}; }

  // Replaces the content of slot i (its value, once read) by an item.
  void set_item(std::size_t i, PyObject* item) {
    std::memcpy(static_cast<char*>(data_) + i * sizeof(PyObject*), &item, sizeof item);
  }

  // A new list whose items are the slots' items, every slot holding an item and a reference to
  // it that passes to the list. The storage goes with them. Null with the error set on failure,
  // the references then released.
  PyObject* into_list() &&;

 private:
  void release_storage();

  void* data_ = nullptr;
  std::size_t count_ = 0;
};

// Adds `count` references to `object` in one step.
inline void add_references(PyObject* object, std::size_t count) {
#ifdef Py_REF_DEBUG
  // The debug interpreter also keeps a total of all references: keep it in step.
  for (std::size_t k = 0; k < count; ++k) Py_INCREF(object);
#else
  Py_SET_REFCNT(object, Py_REFCNT(object) + static_cast<Py_ssize_t>(count));
#endif
}

}  // namespace tarnwick::py
