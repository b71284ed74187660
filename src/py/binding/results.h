#pragma once
// Python results built from native values. Each returns a new reference, or null with the
// interpreter's error set.

#include <string>
#include <string_view>
#include <vector>

#include "py/binding/python.h"
#include "py/binding/ref.h"

namespace tarnwick::py {

inline PyObject* str_result(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// A list of str from any sequence of strings or string views.
template <class Texts>
PyObject* str_list_result(const Texts& texts) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* item = str_result(texts[i]);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace tarnwick::py
