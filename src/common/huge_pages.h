#pragma once
// Large fresh buffers are slow to fill when every 4 KiB page faults on first touch (on virtual
// machines each fault costs microseconds: an 80 MB copy then takes hundreds of milliseconds).
// Asking the kernel for transparent huge pages on such a buffer, before it is first written,
// turns thousands of faults into a few dozen.

#include <cstddef>
#include <vector>

namespace tarnwick {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes). Does nothing for
// small ranges or where the kernel refuses; never fails.
void prefer_huge_pages(const void* data, std::size_t bytes);

// Reserves room for `count` items in an empty vector and advises huge pages for it when large.
template <class T>
void reserve_large(std::vector<T>& items, std::size_t count) {
  items.reserve(count);
  prefer_huge_pages(items.data(), count * sizeof(T));
}

}  // namespace tarnwick
