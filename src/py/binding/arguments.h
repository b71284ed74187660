#pragma once
// Matching of positional and keyword arguments to a parameter list. The parameter list of every
// function is read from its text signature (the first line of its docstring), so the names and
// defaults that `inspect.signature` shows are exactly the ones the matcher uses.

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

  // Reads "name(a, b=1, ...)" or "name($self, a, ...)" from the first line of `doc`.
  static ParameterList from_signature(const char* owner, const char* function, const char* doc);
};

// The matched arguments: borrowed references, null where a parameter was not given.
class Arguments {
 public:
  explicit Arguments(const ParameterList& parameters) : parameters_(&parameters) {}

  PyObject* operator[](std::size_t i) const { return values_[i]; }
  bool given(std::size_t i) const { return values_[i] != nullptr; }
  // Given and not None.
  bool present(std::size_t i) const { return values_[i] != nullptr && values_[i] != Py_None; }
  const char* name(std::size_t i) const { return parameters_->names[i].c_str(); }
  std::size_t size() const { return parameters_->names.size(); }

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
