#pragma once
// Large buffers and transparent huge pages.
//
// A fresh multi-megabyte allocation is mapped on first touch, one 4 KiB page fault at a time;
// on virtual machines a fault can cost microseconds, so filling 80 MB takes longer than the work
// done on it. Advising the kernel to back the buffer with 2 MiB pages (where it allows them,
// as numpy does for its arrays) cuts the faults 512-fold. Call it after allocating and before
// the first write; it is only a hint and never fails.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarnwick {

// The size of a transparent huge page on x86-64, and on aarch64 with 4 KiB base pages (Debian's
// kernels). With other base pages the huge pages are larger and the advice helps less; it never
// changes a result.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Buffers smaller than this are left alone: they fit in a few pages anyway.
inline constexpr std::size_t kHugePageAdviceThreshold = std::size_t{4} << 20;

void advise_huge_pages(const void* data, std::size_t bytes);

// Buffers from this size on are placed by allocate_huge_bytes on huge-page boundaries.
inline constexpr std::size_t kHugePageAlignThreshold = std::size_t{1} << 20;

struct FreeDeleter {
  void operator()(void* data) const noexcept { std::free(data); }
};
using HugeBytes = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// Gives the whole huge pages inside [data, data + bytes) back to the system, for a buffer whose
// front is done with while the rest is still in use (the rows of a raster once encoded). What
// they held is gone: they read as zero afterwards (or, where the system cannot take pages back,
// keep their bytes).
void release_huge_pages(void* data, std::size_t bytes);

// Uninitialised bytes for a large buffer; null when memory is short. From
// kHugePageAlignThreshold on, the buffer starts on a 2 MiB boundary and is advised whole, so that
// every page of it can be a huge page (advising an unaligned buffer leaves up to 2 MiB at each
// end to 4 KiB faults).
HugeBytes allocate_huge_bytes(std::size_t bytes);

// `count` copies of `value`, in storage advised before anything is written to it.
template <class T>
std::vector<T> large_vector(std::size_t count, const T& value = T{}) {
  std::vector<T> items;
  items.reserve(count);
  advise_huge_pages(items.data(), count * sizeof(T));
  items.resize(count, value);
  return items;
}

}  // namespace tarnwick
