#pragma once
// One named form for the parameters of every function and method.
//
// A request struct holds the converted arguments; the initialiser of a field is the default of
// its parameter. A parameter table names each parameter once, in signature order, with the field
// it fills and the converter that fills it:
//
//   struct ToPngRequest {
//     double dpi = 200.0;
//     bool transparent = false;
//   };
//   constexpr auto kToPngParameters = parameters<ToPngRequest>(
//       defaulted<&ToPngRequest::dpi, extract_f64>("dpi"),
//       defaulted<&ToPngRequest::transparent, extract_bool>("transparent"));
//
// The function record (function.h) checks the table against the text signature at compile time:
// the same names in the same order, a default exactly where the signature has one. Matching
// uses the table's names, so the docstring, the messages and the converters cannot drift apart.
//
// A converter is `std::optional<T>(PyObject*, const char* name)` (a named converter: it applies
// the TypeError renaming rule itself) or `std::optional<T>(PyObject*)` (it names its own errors).
// It runs only for a given argument, None included; an omitted one keeps the field's initialiser.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "py/binding/python.h"

namespace tarnwick::py {

template <class Request>
struct Parameter {
  const char* name;
  bool has_default;
  // Converts a given argument into its field; false with the Python exception set.
  bool (*convert)(PyObject* value, const char* name, Request& request);
};

namespace detail {

template <class MemberPointer>
struct MemberOf;
template <class Owner, class Field>
struct MemberOf<Field Owner::*> {
  using Request = Owner;
};

template <auto Member>
using RequestOf = typename MemberOf<decltype(Member)>::Request;

template <auto Convert>
auto run_converter(PyObject* value, const char* name) {
  if constexpr (std::is_invocable_v<decltype(Convert), PyObject*, const char*>) {
    return Convert(value, name);
  } else {
    return Convert(value);
  }
}

template <auto Member, auto Convert, class Request>
bool convert_field(PyObject* value, const char* name, Request& request) {
  auto converted = run_converter<Convert>(value, name);
  if (!converted) return false;
  request.*Member = std::move(*converted);
  return true;
}

// One table entry before it knows its request type (a field may sit in a base of the request).
template <auto Member, auto Convert>
struct FieldParameter {
  const char* name;
  bool has_default;

  template <class Request>
  requires std::is_base_of_v<RequestOf<Member>, Request>
  constexpr Parameter<Request> bind() const {
    return {name, has_default, &convert_field<Member, Convert, Request>};
  }
};

}  // namespace detail

// A parameter without a default.
template <auto Member, auto Convert>
constexpr detail::FieldParameter<Member, Convert> required(const char* name) {
  return {name, false};
}

// A parameter with a default: the field's initialiser.
template <auto Member, auto Convert>
constexpr detail::FieldParameter<Member, Convert> defaulted(const char* name) {
  return {name, true};
}

// The parameter table of `Request`, in signature order.
template <class Request, class... Fields>
constexpr std::array<Parameter<Request>, sizeof...(Fields)> parameters(Fields... fields) {
  return {fields.template bind<Request>()...};
}

// The value type a converter produces.
template <auto Convert>
using Converted = typename decltype(detail::run_converter<Convert>(nullptr, nullptr))::value_type;

// Converter combinator: None gives an empty optional, anything else goes through `Convert`.
template <auto Convert>
std::optional<std::optional<Converted<Convert>>> none_or(PyObject* value, const char* name) {
  if (value == Py_None) return std::optional<Converted<Convert>>();
  auto converted = detail::run_converter<Convert>(value, name);
  if (!converted) return std::nullopt;
  return std::optional<Converted<Convert>>(std::move(*converted));
}

// Converter for parameters whose body reads the Python object itself (kept borrowed for the
// call): it never fails.
inline std::optional<PyObject*> borrowed_object(PyObject* value) { return value; }

// ---- the compile-time check against the text signature ------------------------------------

namespace detail {

constexpr std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace detail

// True when the parameter list of the signature line "name($self, a, b=1)" (or "name(a, b=1)")
// names the table's parameters in order, with defaults exactly where the table has them.
template <class Request, std::size_t N>
constexpr bool signature_matches(std::string_view doc, std::string_view function,
                                 const std::array<Parameter<Request>, N>& parameters) {
  const std::string_view line = doc.substr(0, doc.find('\n'));
  if (!line.starts_with(function) || line.size() <= function.size() ||
      line[function.size()] != '(' || !line.ends_with(')')) {
    return false;
  }
  std::string_view inside = line.substr(function.size() + 1, line.size() - function.size() - 2);
  std::size_t index = 0;
  while (!inside.empty()) {
    const std::size_t comma = inside.find(',');
    const std::string_view item = detail::trim_spaces(inside.substr(0, comma));
    inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
    if (item == "$self" && index == 0) continue;
    if (index == N) return false;
    const std::size_t equals = item.find('=');
    const Parameter<Request>& parameter = parameters[index++];
    if (item.substr(0, equals) != std::string_view(parameter.name)) return false;
    if ((equals != std::string_view::npos) != parameter.has_default) return false;
  }
  return index == N;
}

}  // namespace tarnwick::py
