#pragma once
// Python results built from native values. Each returns a new reference, or null with the
// interpreter's error set.

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "py/binding/python.h"
#include "py/binding/ref.h"

namespace tarnwick::py {

inline PyObject* str_result(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Built directly: Py_BuildValue's "y#" would turn the null data of an empty buffer into None.
inline PyObject* bytes_result(std::span<const std::uint8_t> bytes) {
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}

// A new list with make_item(item) for every item (null with the error set when one fails).
template <class Items, class MakeItem>
PyObject* list_result(const Items& items, MakeItem&& make_item) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& item : items) {
    PyObject* made = make_item(item);
    if (made == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), i++, made);
  }
  return list.release();
}

// A list of str from any sequence of strings or string views.
template <class Texts>
PyObject* str_list_result(const Texts& texts) {
  return list_result(texts, [](const auto& text) { return str_result(text); });
}

}  // namespace tarnwick::py
