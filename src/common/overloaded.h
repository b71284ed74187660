#pragma once
// A call operator assembled from lambdas, for std::visit over an overloaded set: each alternative
// of the variant must match one of the lambdas, so a new alternative fails to compile until it is
// handled.

namespace tarnwick {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace tarnwick
