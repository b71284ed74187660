#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tarnwick {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
// Below this a buffer comes from the heap's already touched pages or is too small to matter.
constexpr std::size_t kWorthAdvising = std::size_t{4} << 20;

}  // namespace

void prefer_huge_pages(const void* data, std::size_t bytes) {
  if (data == nullptr || bytes < kWorthAdvising) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end <= first) return;
  // Advice only: a kernel without transparent huge pages refuses it and nothing changes.
  (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace tarnwick
