// The module's entry point and its execution step: the four classes, then the module functions,
// each name also appended to __all__.
#include "common/fault.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/ref.h"
#include "py/layout_objects.h"
#include "py/registry.h"
#include "py/scene_object.h"

namespace tarnwick::py {

namespace {

// Appends `name` to the module's __all__ (creating it when missing), then sets the attribute.
bool add_name(PyObject* module, PyObject* name, PyObject* value) {
  // A missing __all__ is created as an empty list and set on the module before the first append;
  // any error other than AttributeError makes this return false with that error left in place.
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = Ref::steal(PyList_New(0));
    if (!all) return false;
    if (PyObject_SetAttrString(module, "__all__", all.get()) != 0) return false;
  }
  // An existing __all__ that is not a list, or a failed append, raises a fault instead of
  // returning false.
  if (!PyList_Check(all.get()) || PyList_Append(all.get(), name) != 0) {
    raise_fault("could not append __name__ to __all__");
  }
  return PyObject_SetAttr(module, name, value) == 0;
}

bool add_class(PyObject* module, const char* name, PyTypeObject* type) {
  // A null type returns false, which makes module_exec report -1.
  if (type == nullptr) return false;
  Ref name_object = Ref::steal(PyUnicode_FromString(name));
  if (!name_object) return false;
  return add_name(module, name_object.get(), reinterpret_cast<PyObject*>(type));
}

bool add_function(PyObject* module, PyObject* module_name, PyMethodDef* record) {
  // The function is bound with the module as its self and takes module_name as its __module__.
  Ref function = Ref::steal(PyCMethod_New(record, module, module_name, nullptr));
  if (!function) return false;
  // The name is read back from the new function object and must be a str before it becomes the key
  // in __all__ and on the module.
  Ref name = Ref::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (!name) return false;
  if (!PyUnicode_Check(name.get())) {
    raise_downcast_error(name.get(), "str");
    return false;
  }
  return add_name(module, name.get(), function.get());
}

int module_exec(PyObject* module) {
  // Classes are added first in a fixed order, then the functions in the order
  // ordered_module_functions gives; the first failure stops the step with -1.
  return call_frame<int>(
      [&]() -> int {
        if (!PyModule_Check(module)) {
          raise_downcast_error(module, "module");
          return -1;
        }
        if (!add_class(module, "Scene", scene_type_object()) ||
            !add_class(module, "Rect", rect_type_object()) ||
            !add_class(module, "AxesLayout", axes_layout_type_object()) ||
            !add_class(module, "Layout", layout_type_object())) {
          return -1;
        }
        Ref module_name = Ref::steal(PyModule_GetNameObject(module));
        if (!module_name) return -1;
        for (PyMethodDef* record : ordered_module_functions()) {
          if (!add_function(module, module_name.get(), record)) return -1;
        }
        return 0;
      },
      -1);
}

// Py_mod_gil is listed only when the headers define it, declaring that the module does not need
// the interpreter lock.
PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

// Multi-phase initialisation: m_size 0 gives no per-module state, and all setup happens in the
// exec slot.
PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT,
    "_tarnwick_core",
    "",
    0,
    nullptr,
    g_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace tarnwick::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__tarnwick_core() {
  // PyModuleDef_Init returns the definition itself; the interpreter then creates the module and
  // runs module_exec on it.
  return PyModuleDef_Init(&tarnwick::py::g_module);
}
