#pragma once
// Entry points of module functions and methods.
//
// A function record joins a name, its docstring (text signature first), its parameter table and
// its body. The entry wraps the body in the call frame and runs the steps every body shares:
// match the call's arguments to the table, take the receiver's borrow (methods), convert each
// given argument in parameter order into the request, then call the body with the request.
//
//   PyObject* to_png_body(SharedScene& scene, ToPngRequest& request);
//   constexpr Function kToPng{"Scene", "to_png", kToPngDoc, kToPngParameters, &to_png_body};
//   PyMethodDef def = method_def<kToPng>();
//
// A module function's body takes the request alone. A method's body takes its receiver first:
// a type with `static std::optional<Receiver> borrow(PyObject* self)` (MutableScene takes the
// scene exclusively, SharedScene shared).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "py/binding/arguments.h"
#include "py/binding/frame.h"
#include "py/binding/parameters.h"
#include "py/binding/python.h"

namespace tarnwick::py {

template <class Request, std::size_t N, class Body>
struct Function {
  const char* owner;  // "Scene" for its methods, null for module functions
  const char* name;
  const char* doc;  // "{signature}\n--\n\n{description}"
  std::array<Parameter<Request>, N> parameters;
  Body body;

  constexpr bool signature_is_documented() const {
    return signature_matches(doc, name, owner != nullptr, parameters);
  }
};

template <class Request, std::size_t N, class Body>
Function(const char*, const char*, const char*, std::array<Parameter<Request>, N>, Body)
    -> Function<Request, N, Body>;

struct NoArgsFunction {
  const char* owner;
  const char* name;
  const char* doc;
  PyObject* (*body)(PyObject* self);

  constexpr bool signature_is_documented() const {
    struct NoArguments {};
    return signature_matches(doc, name, owner != nullptr, std::array<Parameter<NoArguments>, 0>{});
  }
};

namespace detail {

template <class Request, std::size_t N>
ParameterList parameter_list(const char* owner, const char* name,
                             const std::array<Parameter<Request>, N>& parameters) {
  std::vector<std::string> names;
  std::size_t required = 0;
  for (const Parameter<Request>& parameter : parameters) {
    names.emplace_back(parameter.name);
    if (parameter.default_text == nullptr) ++required;
  }
  return ParameterList::make(owner, name, std::move(names), required);
}

template <class Request, std::size_t N>
bool convert_arguments(const Arguments& matched,
                       const std::array<Parameter<Request>, N>& parameters, Request& request) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!matched.given(i)) continue;
    if (!parameters[i].convert(matched[i], parameters[i].name, request)) return false;
  }
  return true;
}

template <class Request, std::size_t N>
PyObject* invoke(const Function<Request, N, PyObject* (*)(Request&)>& function, PyObject*,
                 const Arguments& matched) {
  Request request{};
  if (!convert_arguments(matched, function.parameters, request)) return nullptr;
  return function.body(request);
}

template <class Request, std::size_t N, class Receiver>
PyObject* invoke(const Function<Request, N, PyObject* (*)(Receiver&, Request&)>& function,
                 PyObject* self, const Arguments& matched) {
  std::optional<Receiver> receiver = Receiver::borrow(self);
  if (!receiver) return nullptr;
  Request request{};
  if (!convert_arguments(matched, function.parameters, request)) return nullptr;
  return function.body(*receiver, request);
}

}  // namespace detail

// The constructor form: an argument tuple and a keyword dictionary (may be null), matched to
// `parameters` and converted in order.
template <class Request, std::size_t N>
std::optional<Request> constructor_request(const ParameterList& list,
                                           const std::array<Parameter<Request>, N>& parameters,
                                           PyObject* args, PyObject* kwargs) {
  Arguments matched(list);
  if (!matched.match(args, kwargs)) return std::nullopt;
  Request request{};
  if (!detail::convert_arguments(matched, parameters, request)) return std::nullopt;
  return request;
}

template <const auto& F>
PyObject* fast_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static_assert(F.signature_is_documented(),
                "the parameter table must match the docstring's text signature");
  return call_frame([&]() -> PyObject* {
    static const ParameterList parameters = detail::parameter_list(F.owner, F.name, F.parameters);
    Arguments matched(parameters);
    if (!matched.match(args, nargs, kwnames)) return nullptr;
    return detail::invoke(F, self, matched);
  });
}

template <const NoArgsFunction& F>
PyObject* no_args_entry(PyObject* self, PyObject* /*unused*/) {
  static_assert(F.signature_is_documented(),
                "a function without arguments must document an empty text signature");
  return call_frame([&]() -> PyObject* { return F.body(self); });
}

// Method flags of the function table: fast call with keywords, or no arguments. Module functions
// are bound to their module object, which they receive as self.
inline constexpr int kFastFlags = METH_FASTCALL | METH_KEYWORDS;  // 0x82
inline constexpr int kNoArgsFlags = METH_NOARGS;                  // 0x04

template <const auto& F>
PyMethodDef method_def() {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(F)>, NoArgsFunction>) {
    return {F.name, &no_args_entry<F>, kNoArgsFlags, F.doc};
  } else {
    return {F.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_entry<F>)),
            kFastFlags, F.doc};
  }
}

// Module functions share the record form; the module binds each one to itself.
template <const auto& F>
PyMethodDef module_function_def() {
  return method_def<F>();
}

// Python results.
inline PyObject* none() { Py_RETURN_NONE; }

}  // namespace tarnwick::py
