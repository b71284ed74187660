/*
 * Hints huge pages for large buffers, returns the whole pages of a buffer's finished front, and
 * allocates 2 MiB-aligned byte buffers. Without the madvise flags the hints do nothing.
 */
#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tarnwick {

void advise_huge_pages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (data == nullptr || bytes < kHugePageAdviceThreshold) return;
  constexpr std::uintptr_t kHugePage = kHugePageBytes;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Only whole huge pages inside the buffer: the advice applies to the mapping, and the edges
  // may be shared with other allocations.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  // With the buffer at 1 MiB and 6 MiB long, first rounds up to 2 MiB and last down to 6 MiB, so 4
  // MiB is advised.
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void release_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_DONTNEED
  constexpr std::uintptr_t kHugePage = kHugePageBytes;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // This rounds inward as the advice does, so pages that neighbouring allocations share are not
  // dropped.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (data != nullptr && last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

HugeBytes allocate_huge_bytes(std::size_t bytes) {
  constexpr std::size_t kHugePage = kHugePageBytes;
  // Small buffers use plain malloc. A zero request asks for 1 byte, so a null result only means
  // memory is short.
  if (bytes < kHugePageAlignThreshold) {
    return HugeBytes(static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)));
  }
  // This keeps the round-up below from overflowing. aligned_alloc takes a size that is a multiple
  // of the alignment.
  if (bytes > SIZE_MAX - kHugePage) return nullptr;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  HugeBytes data(static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded)));
#ifdef MADV_HUGEPAGE
  if (data) madvise(data.get(), rounded, MADV_HUGEPAGE);
#endif
  return data;
}

}  // namespace tarnwick
