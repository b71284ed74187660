#pragma once
// Matching of positional and keyword arguments to a parameter list. Every list is made from a
// function's parameter table (parameters.h), which is checked against its text signature at
// compile time, so the names and defaults that `inspect.signature` shows are exactly the ones the
// matcher uses.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "py/binding/python.h"

namespace tarnwick::py {

inline constexpr std::size_t kMaxParameters = 20;

struct ParameterList {
  std::string full_name;            // "Scene.add_path()" or "nice_ticks()"
  std::vector<std::string> names;   // positional-or-keyword parameters, in order
  std::size_t required = 0;         // leading parameters without a default

  // `owner` is the class for methods and constructors, null for module functions.
  static ParameterList make(const char* owner, const char* function,
                            std::vector<std::string> names, std::size_t required);
};

// The matched arguments: borrowed references, null where a parameter was not given.
class Arguments {
 public:
  explicit Arguments(const ParameterList& parameters) : parameters_(&parameters) {}

  PyObject* operator[](std::size_t i) const { return values_[i]; }
  bool given(std::size_t i) const { return values_[i] != nullptr; }

  // Fast-call form: positional vector plus a tuple of keyword names whose values follow the
  // positional ones. Returns false with a TypeError set.
  bool match(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
  // Constructor form: argument tuple plus keyword dictionary (may be null).
  bool match(PyObject* args, PyObject* kwargs);

 private:
  bool check_positional_count(std::size_t given) const;
  bool assign_keyword(PyObject* key, PyObject* value);
  bool check_required() const;

  const ParameterList* parameters_;
  std::array<PyObject*, kMaxParameters> values_{};
};

}  // namespace tarnwick::py
