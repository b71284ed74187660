/*
 * Builds parameter lists with their display names and matches a call's arguments to them, raising
 * TypeErrors worded like CPython's own. Both match forms do the same steps in the same order:
 * check the positional count, fill slots by position, assign each keyword to the slot of its name,
 * then check that every required slot has a value. A slot still null at the end is a parameter the
 * caller did not give, which is what Arguments::given reports.
 */
#include "py/binding/arguments.h"

#include <cstring>

#include "common/fault.h"

namespace tarnwick::py {

ParameterList ParameterList::make(const char* owner, const char* function,
                                  std::vector<std::string> names, std::size_t required) {
  // values_ is a fixed array of kMaxParameters slots, so a longer list could not be matched, and
  // more required parameters than names would make check_required read past the names.
  if (names.size() > kMaxParameters || required > names.size()) {
    raise_fault(std::string("unsupported parameter list for ") + function);
  }
  ParameterList list;
  // For example owner "Scene" and function "add_path" give "Scene.add_path()", while a null owner
  // gives just "nice_ticks()".
  list.full_name = owner != nullptr ? std::string(owner) + "." + function + "()"
                                    : std::string(function) + "()";
  list.names = std::move(names);
  list.required = required;
  return list;
}

namespace {

// Joins quoted names: {a} gives 'a', {a, b} gives 'a' and 'b', and {a, b, c} gives 'a', 'b', and
// 'c', the comma coming before " and " only when there are more than two.
std::string quoted_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() > 2) out += ",";
      out += (i + 1 == names.size()) ? " and " : " ";
    }
    out += "'";
    out += names[i];
    out += "'";
  }
  return out;
}

}  // namespace

bool Arguments::check_positional_count(std::size_t given) const {
  const std::size_t total = parameters_->names.size();
  // Fewer positionals than names is fine here; any missing required ones are caught later by
  // check_required.
  if (given <= total) return true;
  const char* verb = given == 1 ? "was" : "were";
  // With no defaulted parameters the message names one exact count instead of a range.
  if (parameters_->required == total) {
    PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zu %s given",
                 parameters_->full_name.c_str(), total, given, verb);
  } else {
    PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zu %s given",
                 parameters_->full_name.c_str(), parameters_->required, total, given, verb);
  }
  return false;
}

bool Arguments::assign_keyword(PyObject* key, PyObject* value) {
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &length) : nullptr;
  // PyUnicode_AsUTF8AndSize may fail with its own error set, which is kept; only a key that is not
  // a string gets the TypeError below.
  if (utf8 == nullptr) {
    if (!PyErr_Occurred()) {
      PyErr_Format(PyExc_TypeError, "%s keywords must be strings", parameters_->full_name.c_str());
    }
    return false;
  }
  const std::string_view name(utf8, static_cast<std::size_t>(length));
  const auto& names = parameters_->names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    // The slot may already hold a positional argument or an earlier keyword; either way the same
    // name counts as given twice.
    if (values_[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%U'",
                   parameters_->full_name.c_str(), key);
      return false;
    }
    values_[i] = value;
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'",
               parameters_->full_name.c_str(), key);
  return false;
}

bool Arguments::check_required() const {
  std::vector<std::string_view> missing;
  // Only the leading required slots are checked; defaulted slots may stay null.
  for (std::size_t i = 0; i < parameters_->required; ++i) {
    if (values_[i] == nullptr) missing.push_back(parameters_->names[i]);
  }
  if (missing.empty()) return true;
  const std::string list = quoted_list(missing);
  PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s",
               parameters_->full_name.c_str(), missing.size(),
               missing.size() == 1 ? "argument" : "arguments", list.c_str());
  return false;
}

bool Arguments::match(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto positional = static_cast<std::size_t>(nargs);
  if (!check_positional_count(positional)) return false;
  for (std::size_t i = 0; i < positional; ++i) values_[i] = args[i];
  if (kwnames != nullptr) {
    const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < count; ++k) {
      // In the fast-call form the keyword values sit right after the positional ones in args, so
      // the value of name k is args[nargs + k].
      if (!assign_keyword(PyTuple_GET_ITEM(kwnames, k), args[nargs + k])) return false;
    }
  }
  return check_required();
}

bool Arguments::match(PyObject* args, PyObject* kwargs) {
  const auto positional = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
  if (!check_positional_count(positional)) return false;
  for (std::size_t i = 0; i < positional; ++i) values_[i] = PyTuple_GET_ITEM(args, i);
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // PyDict_Next yields borrowed key and value references, matching the borrowed values_ slots.
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      if (!assign_keyword(key, value)) return false;
    }
  }
  return check_required();
}

}  // namespace tarnwick::py
