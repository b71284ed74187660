#pragma once
// Borrow flags: one atomic word per instance of the module's classes. 0 = free, -1 = held
// exclusively (a mutating method), n > 0 = held shared by n readers. A conflicting request fails
// at once; nobody waits.

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/fault.h"
#include "py/binding/python.h"

namespace tarnwick::py {

struct BorrowFlag {
  std::atomic<std::intptr_t> state{0};
};

enum class BorrowKind { Shared, Exclusive };

// Holds a borrow until destroyed (every exit path, faults included).
class BorrowGuard {
 public:
  BorrowGuard(const BorrowGuard&) = delete;
  BorrowGuard& operator=(const BorrowGuard&) = delete;
  BorrowGuard(BorrowGuard&& other) noexcept
      : flag_(std::exchange(other.flag_, nullptr)), kind_(other.kind_) {}
  ~BorrowGuard() {
    if (flag_ == nullptr) return;
    if (kind_ == BorrowKind::Exclusive) {
      flag_->state.store(0, std::memory_order_release);
    } else {
      flag_->state.fetch_sub(1, std::memory_order_release);
    }
  }

  // Exclusive: RuntimeError "Already borrowed" unless the flag is free.
  static std::optional<BorrowGuard> exclusive(BorrowFlag& flag) {
    std::intptr_t expected = 0;
    if (!flag.state.compare_exchange_strong(expected, -1, std::memory_order_acquire)) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return std::nullopt;
    }
    return BorrowGuard(flag, BorrowKind::Exclusive);
  }

  // Shared: RuntimeError "Already mutably borrowed" while the flag is held exclusively.
  static std::optional<BorrowGuard> shared(BorrowFlag& flag) {
    if (!take_shared(flag)) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return std::nullopt;
    }
    return BorrowGuard(flag, BorrowKind::Shared);
  }

  // Shared, where an exclusive holder can only mean a broken invariant (an internal fault).
  static BorrowGuard shared_or_fault(BorrowFlag& flag) {
    if (!take_shared(flag)) raise_fault("Already mutably borrowed");
    return BorrowGuard(flag, BorrowKind::Shared);
  }

 private:
  BorrowGuard(BorrowFlag& flag, BorrowKind kind) : flag_(&flag), kind_(kind) {}

  static bool take_shared(BorrowFlag& flag) {
    std::intptr_t current = flag.state.load(std::memory_order_relaxed);
    while (true) {
      if (current == -1) return false;
      if (flag.state.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
        return true;
      }
    }
  }

  BorrowFlag* flag_;
  BorrowKind kind_;
};

}  // namespace tarnwick::py
