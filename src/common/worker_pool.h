#pragma once
// The process-wide worker pool. Every parallel step of the module goes through these few
// functions; nothing else talks to the threading library. Steps may nest (frames, then bands,
// then PNG segments) and several exporting threads may use the pool at once: they all share one
// set of worker threads, created on first use and sized to the logical processors.
//
// Internal faults thrown by an element travel to the thread that started the step.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "common/error.h"
#include "common/huge_pages.h"

namespace tarnwick::pool {

// Number of threads a parallel step can use (the workers plus the calling thread).
std::size_t concurrency();

// Runs body(i) for every i in [0, count) and returns when all are done.
template <class Body>
void for_each_index(std::size_t count, Body&& body) {
  if (count == 0) return;
  if (count == 1) {
    body(std::size_t{0});
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
                    });
}

// Runs body(i) for every i in [0, count), starting them in increasing order of i as threads
// become free, and returns when all are done. For steps whose results are consumed in order
// while the step runs (finished bands encoded as the render goes on).
template <class Body>
void for_each_index_in_order(std::size_t count, Body&& body) {
  if (count <= 1) {
    if (count == 1) body(std::size_t{0});
    return;
  }
  std::atomic<std::size_t> next{0};
  const std::size_t takers = std::min(count, concurrency());
  for_each_index(takers, [&](std::size_t) {
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      try {
        body(i);
      } catch (...) {
        // No index is handed out after a fault; the fault reaches the caller.
        next.store(count, std::memory_order_relaxed);
        throw;
      }
    }
  });
}

// Splits `data` into consecutive chunks of `chunk_length` items (the last may be shorter) and
// runs body(index, chunk) for each, the chunks started in order (see for_each_index_in_order)
// when `in_order` is set. The chunks are disjoint, so bodies write without locks.
template <class T, class Body>
void for_each_chunk(std::span<T> data, std::size_t chunk_length, Body&& body, bool in_order) {
  if (data.empty()) return;
  if (chunk_length == 0 || chunk_length >= data.size()) {
    body(std::size_t{0}, data);
    return;
  }
  const std::size_t chunks = (data.size() + chunk_length - 1) / chunk_length;
  const auto chunk = [&](std::size_t index) {
    const std::size_t begin = index * chunk_length;
    const std::size_t length = std::min(chunk_length, data.size() - begin);
    body(index, data.subspan(begin, length));
  };
  if (in_order) {
    for_each_index_in_order(chunks, chunk);
  } else {
    for_each_index(chunks, chunk);
  }
}

// The same in any order.
template <class T, class Body>
void for_each_chunk(std::span<T> data, std::size_t chunk_length, Body&& body) {
  for_each_chunk(data, chunk_length, std::forward<Body>(body), false);
}

// Tasks started one by one on the pool while the starting thread goes on with other work, and
// waited for together. Waiting rethrows the first internal fault a task threw; a group that is
// destroyed without having been waited for still waits (and drops any fault).
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() {
    try {
      group_.wait();
    } catch (...) {
    }
  }
  template <class Task>
  void run(Task&& task) {
    group_.run(std::forward<Task>(task));
  }
  void wait() { group_.wait(); }

 private:
  tbb::task_group group_;
};

// Runs main() on the calling thread while `helpers` tasks run helper() on the workers, and
// returns when all are done. Helpers should take their work in small pieces from shared state
// and stop once main is done, so that a helper the machine does not run in time holds nothing
// up: main does that work itself instead.
template <class Helper, class Main>
void run_alongside(std::size_t helpers, Helper&& helper, Main&& main) {
  tbb::task_group group;
  for (std::size_t h = 0; h < helpers; ++h) group.run([&helper] { helper(); });
  std::exception_ptr failure;
  try {
    main();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    group.wait();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

// Copies `from` into `to` (of the same length), calling visit(first, chunk) on every chunk of
// `to` once it is copied, on the thread that copied it, while the chunk is still in its cache;
// chunks are visited in any order and possibly at once. A large copy into fresh memory is bound
// by the mapping of the destination's pages, which this spreads over the workers. The chunks end
// at 2 MiB boundaries of the destination, so that no two workers fault on one huge page. Copies
// below `pooled_bytes` are made on this thread, a chunk at a time.
template <class T, class Visit>
void copy_in_parallel(std::span<const T> from, std::span<T> to, Visit&& visit,
                      std::size_t pooled_bytes) {
  constexpr std::size_t kChunkBytes = kHugePageBytes;
  constexpr std::size_t kChunk = std::max<std::size_t>(kChunkBytes / sizeof(T), 1);
  const auto address = reinterpret_cast<std::uintptr_t>(to.data());
  const std::size_t to_boundary = (kChunkBytes - address % kChunkBytes) % kChunkBytes;
  const std::size_t lead = std::min(to.size(), (to_boundary + sizeof(T) - 1) / sizeof(T));
  const std::size_t chunks = 1 + (to.size() - lead + kChunk - 1) / kChunk;
  const auto copy_chunk = [&](std::size_t index) {
    const std::size_t begin = index == 0 ? 0 : lead + (index - 1) * kChunk;
    const std::size_t end = index == 0 ? lead : std::min(to.size(), begin + kChunk);
    if (begin == end) return;
    std::copy(from.begin() + begin, from.begin() + end, to.begin() + begin);
    visit(begin, std::span<const T>(to.subspan(begin, end - begin)));
  };
  if (to.size() * sizeof(T) < pooled_bytes) {
    for (std::size_t index = 0; index < chunks; ++index) copy_chunk(index);
  } else {
    for_each_index(chunks, copy_chunk);
  }
}

// The plain copy. Below 16 MiB it stays on this thread: such copies mostly land in memory the
// allocator hands out again, already mapped, and run at memory speed on one thread.
template <class T>
void copy_in_parallel(std::span<const T> from, std::span<T> to) {
  copy_in_parallel(from, to, [](std::size_t, std::span<const T>) {}, std::size_t{16} << 20);
}

// The first-error slot of one parallel step. A failing element offers its error without
// waiting: it is kept only when the slot's lock is free and the slot is still empty. Every
// failure raises the step's flag, after which elements that have not started are skipped. The
// error reported is therefore the first stored in time, not the lowest-numbered element's.
class FirstError {
 public:
  void offer(Error error) {
    failed_.store(true, std::memory_order_relaxed);
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && !error_) error_ = std::move(error);
  }
  bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }
  std::optional<Error> take() {
    std::lock_guard lock(mutex_);
    return std::move(error_);
  }
  // Once the step is over: Ok when no element failed, else the kept error.
  Status outcome() {
    if (!failed()) return Ok{};
    if (auto error = take()) return std::move(*error);
    // Every failing element lost the race for the lock while another element held it; the
    // holder stored its error, so this cannot be reached. Kept for completeness.
    return Error::runtime("parallel step failed");
  }

 private:
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::optional<Error> error_;
};

// Ordered parallel map with the first-error rule: element i yields produce(i), a Result<T>.
// On success the values keep the order of the indices.
template <class T, class Produce>
Result<std::vector<T>> try_map(std::size_t count, Produce&& produce) {
  std::vector<std::optional<T>> slots(count);
  FirstError first_error;
  for_each_index(count, [&](std::size_t i) {
    if (first_error.failed()) return;
    Result<T> result = produce(i);
    if (result.ok()) {
      slots[i].emplace(std::move(result).value());
    } else {
      first_error.offer(std::move(result).error());
    }
  });
  if (Status outcome = first_error.outcome(); !outcome) return std::move(outcome).error();
  std::vector<T> values;
  values.reserve(count);
  for (auto& slot : slots) values.push_back(std::move(*slot));
  return values;
}

}  // namespace tarnwick::pool
