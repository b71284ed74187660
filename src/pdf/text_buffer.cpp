/*
 * Grows the content-stream buffer into fresh uninitialised storage and copies only the bytes
 * written so far.
 */
#include "pdf/text_buffer.h"

#include <algorithm>

#include "common/huge_pages.h"

namespace tarnwick::pdf {

void TextBuffer::grow(std::size_t count) {
  constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
  // Starting at 64 KiB capacity with 60 KiB used, asking for 8 KiB gives 128 KiB.
  const std::size_t capacity = std::max({capacity_ * 2, size_ + count, kFirstCapacity});
  std::unique_ptr<char[]> data(new char[capacity]);
  advise_huge_pages(data.get(), capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace tarnwick::pdf
