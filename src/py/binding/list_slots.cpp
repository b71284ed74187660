#include "py/binding/list_slots.h"

#include <utility>

#include "common/huge_pages.h"
#include "py/binding/ref.h"

namespace tarnwick::py {

ListSlots::ListSlots(ListSlots&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}

ListSlots& ListSlots::operator=(ListSlots&& other) noexcept {
  if (this != &other) {
    release_storage();
    data_ = std::exchange(other.data_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

ListSlots::~ListSlots() { release_storage(); }

void ListSlots::release_storage() {
  PyMem_Free(data_);
  data_ = nullptr;
  count_ = 0;
}

bool ListSlots::allocate(std::size_t count) {
  release_storage();
  if (count > static_cast<std::size_t>(PY_SSIZE_T_MAX) / sizeof(PyObject*)) {
    PyErr_NoMemory();
    return false;
  }
  // The list's own allocator: a list frees its item array with PyMem_Free.
  data_ = PyMem_Malloc(count * sizeof(PyObject*));
  if (data_ == nullptr) {
    PyErr_NoMemory();
    return false;
  }
  count_ = count;
  advise_huge_pages(data_, count * sizeof(PyObject*));
  return true;
}

PyObject* ListSlots::into_list() && {
  const std::size_t count = count_;
  PyObject** items = static_cast<PyObject**>(data_);
#ifdef Py_GIL_DISABLED
  // Lists of the free-threaded interpreter keep their items in storage of their own making.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(count)));
  if (list) {
    std::memcpy(reinterpret_cast<PyListObject*>(list.get())->ob_item, items, count * sizeof *items);
    release_storage();
    return list.release();
  }
#else
  Ref list = Ref::steal(PyList_New(0));
  if (list && count > 0) {
    // An empty list holds no item array; it takes this one, which came from PyMem_Malloc as a
    // list's own does, and frees or regrows it the same way.
    auto* adopted = reinterpret_cast<PyListObject*>(list.get());
    adopted->ob_item = items;
    adopted->allocated = static_cast<Py_ssize_t>(count);
    Py_SET_SIZE(adopted, static_cast<Py_ssize_t>(count));
    data_ = nullptr;
    count_ = 0;
  }
  if (list) {
    release_storage();
    return list.release();
  }
#endif
  for (std::size_t i = 0; i < count; ++i) Py_DECREF(items[i]);
  release_storage();
  return nullptr;
}

}  // namespace tarnwick::py
