#pragma once
// A visitor made of several lambdas, for exhaustive std::visit over the tagged unions.

namespace tarnwick {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace tarnwick
