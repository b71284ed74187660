#pragma once
// Vectors sized before their items are written. A std::vector zeroes what resize() adds; for a
// buffer of tens of megabytes that is written in full right after (by a copy or a parallel
// loop), the zeroing is a wasted pass, and it maps every fresh page on the one thread that
// resizes. With FillLaterAllocator, resize() leaves trivial items uninitialised, so the pages are
// first touched by whoever writes them.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnwick {

template <class T>
struct FillLaterAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = FillLaterAllocator<U>;
  };

  FillLaterAllocator() = default;
  template <class U>
  FillLaterAllocator(const FillLaterAllocator<U>&) noexcept {}

  // Construction without arguments default-initialises: no write for trivial types.
  template <class U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using FillLaterVector = std::vector<T, FillLaterAllocator<T>>;

}  // namespace tarnwick
