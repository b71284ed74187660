#pragma once
// One named form for the parameters of every function and method.
//
// A request struct holds the converted arguments; the initialiser of a field is the default of
// its parameter. A parameter table names each parameter once, in signature order, with the field
// it fills, the converter that fills it and, for an optional parameter, its default as the text
// signature writes it:
//
//   struct ToPngRequest {
//     double dpi = 200.0;
//     bool transparent = false;
//   };
//   constexpr auto kToPngParameters = parameters<ToPngRequest>(
//       defaulted<&ToPngRequest::dpi, extract_f64>("dpi", "200.0"),
//       defaulted<&ToPngRequest::transparent, extract_bool>("transparent", "False"));
//
// Both sides of each default are checked at compile time: building the table checks that the
// field's initialiser is the value its text names (default_literal.h), and the function record
// (function.h) checks the table against the text signature (the same names in the same order,
// each default written exactly as the table writes it). Matching uses the table's names, so the docstring, `inspect.signature`,
// the messages, the converters and the values used for omitted arguments cannot drift apart. A
// default written "..." names no value: its field's initialiser is the only statement of it.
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

#include "py/binding/default_literal.h"
#include "py/binding/python.h"
#include "py/binding/text_signature.h"

namespace tarnwick::py {

template <class Request>
struct Parameter {
  const char* name;
  const char* default_text;  // as the text signature writes it; null when required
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

// What an omitted argument leaves in the field, a fresh request's initialiser, is the value the
// default text names; "..." names none.
template <auto Member, class Request>
constexpr bool initialiser_is(std::string_view default_text) {
  const DefaultLiteral literal = read_default_literal(default_text);
  if (literal.kind == DefaultLiteral::Kind::Ellipsis) return true;
  const Request request{};
  return literal_gives(request.*Member, literal);
}

// Not constexpr: reaching it while a table is built stops the compilation there, with the field
// (the `Member` of the entry being bound) in the message.
inline void the_field_initialiser_is_not_the_default_text() {}

// One table entry before it knows its request type (a field may sit in a base of the request).
template <auto Member, auto Convert, bool Defaulted>
struct FieldParameter {
  const char* name;
  const char* default_text;

  // Tables are constants, so this runs at compile time and checks the initialiser there.
  template <class Request>
  requires std::is_base_of_v<RequestOf<Member>, Request>
  constexpr Parameter<Request> bind() const {
    if constexpr (Defaulted) {
      if (std::is_constant_evaluated() && !initialiser_is<Member, Request>(default_text)) {
        the_field_initialiser_is_not_the_default_text();
      }
    }
    return {name, default_text, &convert_field<Member, Convert, Request>};
  }
};

}  // namespace detail

// A parameter without a default.
template <auto Member, auto Convert>
constexpr detail::FieldParameter<Member, Convert, false> required(const char* name) {
  return {name, nullptr};
}

// A parameter with a default: the field's initialiser, written `default_text` in the signature.
template <auto Member, auto Convert>
constexpr detail::FieldParameter<Member, Convert, true> defaulted(const char* name,
                                                                  const char* default_text) {
  return {name, default_text};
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

// ---- the compile-time checks ----------------------------------------------------------------

// True when the text signature at the head of `doc` lists, after "$self" exactly when `method`,
// the table's parameters in order: the same names, each default where the table has one and
// written as the table writes it, and nothing the matcher cannot do (no "/", "*", "*args" or
// "**kwargs").
template <class Request, std::size_t N>
constexpr bool signature_matches(std::string_view doc, std::string_view function, bool method,
                                 const std::array<Parameter<Request>, N>& parameters) {
  TextSignature signature(doc, function);
  SignatureItem item;
  bool receiver_expected = method;
  std::size_t index = 0;
  while (signature.next(item)) {
    if (std::exchange(receiver_expected, false)) {
      if (item.kind != SignatureItem::Kind::Receiver) return false;
      continue;
    }
    if (item.kind != SignatureItem::Kind::Parameter || index == N) return false;
    const Parameter<Request>& parameter = parameters[index++];
    if (item.name != std::string_view(parameter.name)) return false;
    if (item.has_default != (parameter.default_text != nullptr)) return false;
    if (item.has_default && item.default_text != std::string_view(parameter.default_text)) {
      return false;
    }
  }
  return signature.valid() && !receiver_expected && index == N;
}

}  // namespace tarnwick::py
