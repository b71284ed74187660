#pragma once
// Internal faults: programming errors that must never happen with any input (an index past the
// end of a buffer the caller was obliged to size, font bytes that do not parse, a broken
// invariant). They travel as C++ exceptions and the binding layer turns them into the module's
// panic exception after printing the message and where it was raised.

#include <source_location>
#include <stdexcept>
#include <string>

namespace tarnwick {

class Fault : public std::runtime_error {
 public:
  Fault(const std::string& message, const std::source_location& where)
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] inline void raise_fault(const std::string& message,
                                     std::source_location where = std::source_location::current()) {
  throw Fault(message, where);
}

}  // namespace tarnwick
