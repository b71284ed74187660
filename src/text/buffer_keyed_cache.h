#pragma once
// A small process-wide cache of values computed from a face, keyed by the identity of the face's
// font buffer. Because every buffer belongs to exactly one face, the face index is not part of
// the key. The number of entries is bounded: asking for a new buffer when the cache is full of
// live entries empties it whole first.
//
// The cache never owns a buffer: an entry holds only a weak reference to it, so font bytes are
// released with their last real user. The weak reference also tells a buffer from a later one
// that happens to get the same address: an entry answers only the buffer it was made for, and a
// dead buffer's entry is dropped at the next miss.
//
// Why this is sound with several threads: a caller looks a value up with its FaceRef in hand and
// uses the value only while it holds that FaceRef, so a value that points into the bytes (as
// HarfBuzz objects do) is only used while they live. Once the buffer has died no FaceRef to it
// is left, so its entry can never be handed out again; the value is merely destroyed, and a
// value's destructor must not read the bytes (HarfBuzz objects only free their own memory). A
// caller that keeps a value beyond the FaceRef it looked it up with holds it through
// pinned_to_buffer.

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/payload.h"

namespace tarnwick::text {

template <class Value, std::size_t Capacity>
class BufferKeyedCache {
 public:
  // The value of the face's buffer; on a miss `make(face)` computes it with the cache's lock held.
  // An exception from `make` inserts nothing and leaves the cache usable.
  template <class Make>
  Value get(const FaceRef& face, Make&& make) {
    if (!face.bytes) return make(face);
    std::lock_guard lock(mutex_);
    auto found = entries_.find(face.bytes.get());
    if (found != entries_.end() && same_buffer(found->second.buffer, face.bytes)) {
      return found->second.value;
    }
    drop_dead_entries();
    if (entries_.size() >= Capacity) entries_.clear();
    Value value = make(face);
    entries_.insert_or_assign(face.bytes.get(), Entry{face.bytes, value});
    return value;
  }

  // How many entries the cache holds, dead ones not yet dropped included (for tests).
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    SharedBytes::weak_type buffer;
    Value value;
  };

  // The same control block: the same buffer, even when an older one had the same address.
  static bool same_buffer(const SharedBytes::weak_type& cached, const SharedBytes& bytes) {
    return !cached.owner_before(bytes) && !bytes.owner_before(cached);
  }

  void drop_dead_entries() {
    std::erase_if(entries_, [](const auto& entry) { return entry.second.buffer.expired(); });
  }

  std::mutex mutex_;
  std::unordered_map<const void*, Entry> entries_;
};

// A value taken from a cache that also holds the face's bytes alive for as long as it is held,
// for callers that keep the value beyond the FaceRef they looked it up with. The value is
// released before the bytes.
template <class T>
std::shared_ptr<T> pinned_to_buffer(std::shared_ptr<T> value, SharedBytes bytes) {
  struct Pinned {
    SharedBytes bytes;
    std::shared_ptr<T> value;  // destroyed first
  };
  T* raw = value.get();
  auto pinned = std::make_shared<Pinned>(Pinned{std::move(bytes), std::move(value)});
  return std::shared_ptr<T>(std::move(pinned), raw);
}

}  // namespace tarnwick::text
