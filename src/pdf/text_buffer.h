#pragma once
// The growing text of a content stream. Scatters of many markers give streams of many
// megabytes: the buffer grows geometrically into uninitialised storage advised for huge pages
// (so that filling it costs few page faults), and numbers are formatted straight into it.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tarnwick::pdf {

class TextBuffer {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }

  void append(std::string_view text) {
    char* out = reserve_tail(text.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    size_ += text.size();
  }
  TextBuffer& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  TextBuffer& operator+=(char c) {
    *reserve_tail(1) = c;
    ++size_;
    return *this;
  }

  // At least `count` writable bytes after the end; commit() then counts those written.
  char* reserve_tail(std::size_t count) {
    if (capacity_ - size_ < count) grow(count);
    return data_.get() + size_;
  }
  void commit(std::size_t count) { size_ += count; }

 private:
  void grow(std::size_t count);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tarnwick::pdf
