#pragma once
// A small process-wide cache of values computed from a face, keyed by the identity (address) of
// the face's font buffer. Each entry holds a reference to its buffer, so the buffer stays alive
// and its address cannot be taken by another buffer while the entry exists; because every buffer
// belongs to exactly one face, the face index is not part of the key. The number of entries is
// bounded: asking for a new buffer when the cache is full empties it whole first.

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "core/payload.h"

namespace tarnwick::text {

template <class Value, std::size_t Capacity>
class BufferKeyedCache {
 public:
  // The value of the face's buffer; on a miss `make(face)` computes it with the cache's lock held.
  // An exception from `make` inserts nothing and leaves the cache usable.
  template <class Make>
  Value get(const FaceRef& face, Make&& make) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(face.bytes.get());
    if (found == entries_.end()) {
      if (entries_.size() >= Capacity) entries_.clear();
      found = entries_.emplace(face.bytes.get(), Entry{face.bytes, make(face)}).first;
    }
    return found->second.value;
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    SharedBytes bytes;
    Value value;
  };
  std::mutex mutex_;
  std::unordered_map<const void*, Entry> entries_;
};

}  // namespace tarnwick::text
