#pragma once
// Entry points of module functions and methods. A body is a plain function that receives its
// matched arguments; the entry wraps it in the call frame and matches the call's arguments to the
// parameter list read from the body's text signature.
//
//   constexpr FastFunction kNiceTicks{nullptr, "nice_ticks", kNiceTicksDoc, &nice_ticks_body};
//   PyMethodDef def = module_function_def<kNiceTicks>();

#include "py/binding/arguments.h"
#include "py/binding/frame.h"
#include "py/binding/python.h"

namespace tarnwick::py {

struct FastFunction {
  const char* owner;  // "Scene" for its methods, null for module functions
  const char* name;
  const char* doc;    // "{signature}\n--\n\n{description}"
  PyObject* (*body)(PyObject* self, const Arguments& arguments);
};

struct NoArgsFunction {
  const char* owner;
  const char* name;
  const char* doc;
  PyObject* (*body)(PyObject* self);
};

template <const FastFunction& F>
PyObject* fast_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_frame([&]() -> PyObject* {
    static const ParameterList parameters = ParameterList::from_signature(F.owner, F.name, F.doc);
    Arguments arguments(parameters);
    if (!arguments.match(args, nargs, kwnames)) return nullptr;
    return F.body(self, arguments);
  });
}

template <const NoArgsFunction& F>
PyObject* no_args_entry(PyObject* self, PyObject* /*unused*/) {
  return call_frame([&]() -> PyObject* { return F.body(self); });
}

// Method flags of the function table: fast call with keywords (and static for module functions),
// or no arguments.
inline constexpr int kModuleFastFlags = METH_FASTCALL | METH_KEYWORDS | METH_STATIC;  // 0xa2
inline constexpr int kModuleNoArgsFlags = METH_NOARGS | METH_STATIC;                   // 0x24
inline constexpr int kMethodFastFlags = METH_FASTCALL | METH_KEYWORDS;                 // 0x82
inline constexpr int kMethodNoArgsFlags = METH_NOARGS;                                 // 0x04

template <const FastFunction& F>
PyMethodDef module_function_def() {
  return {F.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_entry<F>)),
          kModuleFastFlags, F.doc};
}

template <const NoArgsFunction& F>
PyMethodDef module_function_def() {
  return {F.name, &no_args_entry<F>, kModuleNoArgsFlags, F.doc};
}

template <const FastFunction& F>
PyMethodDef method_def() {
  return {F.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_entry<F>)),
          kMethodFastFlags, F.doc};
}

template <const NoArgsFunction& F>
PyMethodDef method_def() {
  return {F.name, &no_args_entry<F>, kMethodNoArgsFlags, F.doc};
}

// Python results.
inline PyObject* none() { Py_RETURN_NONE; }

}  // namespace tarnwick::py
