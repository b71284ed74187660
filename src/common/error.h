#pragma once
// Expected failures travel as values: a component returns Result<T> and the binding layer turns
// an Error into the Python exception of the same kind.

#include <string>
#include <utility>
#include <variant>

namespace tarnwick {

enum class ErrorKind { Value, Memory, Type, Overflow, Runtime };

struct Error {
  ErrorKind kind;
  std::string message;

  static Error value(std::string message) { return {ErrorKind::Value, std::move(message)}; }
  static Error memory(std::string message) { return {ErrorKind::Memory, std::move(message)}; }
  static Error runtime(std::string message) { return {ErrorKind::Runtime, std::move(message)}; }
  bool operator==(const Error&) const = default;
};

// A success value or an Error. Small on purpose: the project builds for C++20, which has no
// std::expected.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// The value-less form, for operations that either succeed or fail.
struct Ok {};
using Status = Result<Ok>;

}  // namespace tarnwick
