/*
 * Exercises the shared worker pool helpers. for_each_chunk passes each fixed-size slice of a span
 * together with its index. for_each_index_in_order hands out indices in increasing order and stops
 * handing them out once a step throws. TaskGroup and for_each_index pass task exceptions on to the
 * caller. copy_in_parallel copies on the caller's thread or on the pool depending on a size
 * threshold, optionally calling a visitor for each copied chunk. try_map collects Results in index
 * order and stops starting new elements after the first error.
 */
#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// With 1000 elements and chunks of 64 there are 16 chunks, the last holding 40 elements. Element
// 999 must therefore hold index 15.
TEST(WorkerPool, ChunksCoverTheBufferOnceInOrderOfIndex) {
  std::vector<int> data(1000, 0);
  pool::for_each_chunk(std::span<int>(data), 64, [](std::size_t index, std::span<int> chunk) {
    for (int& v : chunk) v = static_cast<int>(index);
  });
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], static_cast<int>(i / 64));
}

TEST(WorkerPool, InOrderStepsRunEveryIndexOnceAndStartThemInOrder) {
  // The counts include the empty and single-index cases, where no splitting happens.
  for (const std::size_t count : {0u, 1u, 2u, 100u}) {
    // The counters are atomic because steps run on several threads; an index run twice would show
    // up as 2.
    std::vector<std::atomic<int>> runs(count);
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> start_rank(count);
    pool::for_each_index_in_order(count, [&](std::size_t i) {
      // The value returned by fetch_add is the order in which the step recorded its start.
      start_rank[i] = started.fetch_add(1);
      runs[i].fetch_add(1);
    });
    // A start rank may trail its hand-out order by at most concurrency() places. For example, with
    // count 100 and concurrency 8, index 5 must have rank at most 13. The min caps the bound at
    // count - 1, the largest rank possible.
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    // Index i is handed out i-th; a thread may record its start a little later than another.
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_LE(start_rank[i], std::min(count - 1, i + pool::concurrency())) << i;
  }
  std::vector<int> data(1000, 0);
  // With the trailing flag set to true, the chunks must still cover the buffer exactly as in the
  // first test.
  pool::for_each_chunk(
      std::span<int>(data), 64,
      [](std::size_t index, std::span<int> chunk) {
        for (int& v : chunk) v = static_cast<int>(index);
      },
      true);
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], static_cast<int>(i / 64));
}

TEST(WorkerPool, InOrderStepsStopHandingOutIndicesAfterAFault) {
  // Every element takes a little while, so that the other threads cannot run through all of
  // them while the faulting one is unwinding (or is not scheduled at all on a loaded machine).
  std::atomic<std::size_t> ran{0};
  // Index 10 throws early in 100,000 steps. The sleep keeps the other threads from finishing
  // everything before the exception is seen.
  EXPECT_THROW(pool::for_each_index_in_order(100'000,
                                             [&](std::size_t i) {
                                               ran.fetch_add(1);
                                               if (i == 10) throw std::runtime_error("fault");
                                               std::this_thread::sleep_for(
                                                   std::chrono::microseconds(100));
                                             }),
               std::runtime_error);
  // Fewer runs than indices shows that handing out stopped after the fault.
  EXPECT_LT(ran.load(), 100'000u);
}

// The tasks add 1 through 50, so the total is 50·51/2 = 1275. wait() returns only after all tasks
// have run.
TEST(WorkerPool, TaskGroupsRunEveryTaskAndPassFaultsOn) {
  std::atomic<int> sum{0};
  {
    pool::TaskGroup group;
    for (int i = 1; i <= 50; ++i) group.run([&sum, i] { sum += i; });
    group.wait();
    EXPECT_EQ(sum.load(), 1275);
  }
  pool::TaskGroup failing;
  failing.run([] { throw std::runtime_error("task fault"); });
  // The exception thrown inside the task is rethrown from wait() as the same type.
  EXPECT_THROW(failing.wait(), std::runtime_error);
}

TEST(WorkerPool, ParallelCopiesCopyEverythingAndNothingElse) {
  // Lengths on either side of the smallest copy made on the pool (16 MiB, 2^21 doubles) and of
  // its 2 MiB chunks (2^18 doubles), into destinations at offsets that put the chunk boundaries
  // anywhere.
  constexpr std::size_t kPooled = std::size_t{1} << 21, kChunk = std::size_t{1} << 18;
  std::vector<double> source(kPooled + 3 * kChunk + 1000);
  std::iota(source.begin(), source.end(), 1.0);
  // The lengths are empty, one element, just below and at the pooled threshold, one chunk plus one
  // past it, and nearly the whole source.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kPooled - 1, kPooled,
                                   kPooled + kChunk + 1, kPooled + 3 * kChunk + 999}) {
    for (const std::size_t offset : {0ul, 1ul, 4095ul}) {
      // The destination has `offset` guard elements before it and one after, all -1. The checks
      // confirm none of them is written.
      std::vector<double> target(length + offset + 1, -1.0);
      pool::copy_in_parallel(std::span<const double>(source).first(length),
                             std::span<double>(target).subspan(offset, length));
      for (std::size_t i = 0; i < offset; ++i) ASSERT_EQ(target[i], -1.0);
      EXPECT_TRUE(std::equal(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length),
                             target.begin() + static_cast<std::ptrdiff_t>(offset)));
      ASSERT_EQ(target.back(), -1.0);
    }
  }
}

TEST(WorkerPool, ParallelCopiesVisitEveryChunkOnceCopied) {
  // The source is about 6 MB of doubles. A 64 MiB threshold therefore keeps the copy on this
  // thread, and a 4 MiB threshold sends it to the pool.
  std::vector<double> source(3 * 262144 + 1000);
  std::iota(source.begin(), source.end(), 1.0);
  // On this thread (below the pooled size) and on the pool, into a destination whose chunks are
  // cut off its 2 MiB boundaries.
  for (const std::size_t pooled : {std::size_t{64} << 20, std::size_t{4} << 20}) {
    std::vector<double> target(source.size() + 3, -1.0);
    // Starting three elements in makes the destination's chunks fall off its 2 MiB alignment.
    const std::span<double> to = std::span<double>(target).subspan(3, source.size());
    std::vector<std::atomic<int>> visits(source.size());
    pool::copy_in_parallel(
        std::span<const double>(source), to,
        [&](std::size_t first, std::span<const double> chunk) {
          // The visitor receives the destination chunk, not the source, and `first` is that
          // chunk's element index within the whole copy.
          EXPECT_EQ(chunk.data(), to.data() + first);
          // 262144 doubles is 2 MiB, the largest chunk size.
          EXPECT_LE(chunk.size(), std::size_t{262144});
          // Copied before it is visited.
          EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), source.begin() + first));
          for (std::size_t i = 0; i < chunk.size(); ++i) visits[first + i].fetch_add(1);
        },
        pooled);
    // Each element must be visited exactly once, whichever thread did the copy.
    for (std::size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i].load(), 1) << i;
  }
}

// Each of the 16 outer elements runs an inner map of 50 on the same pool, and the nested call must
// complete. Values are i·100 + j, so outer 3, inner 49 is 349, stored at [3][49].
TEST(WorkerPool, MapKeepsOrderAndNests) {
  auto result = pool::try_map<std::vector<int>>(16, [](std::size_t i) -> Result<std::vector<int>> {
    auto inner = pool::try_map<int>(50, [&](std::size_t j) -> Result<int> {
      return static_cast<int>(i * 100 + j);
    });
    // An inner error is returned as the outer element's error.
    if (!inner) return std::move(inner).error();
    return std::move(inner).value();
  });
  ASSERT_TRUE(result.ok());
  for (std::size_t i = 0; i < 16; ++i) {
    ASSERT_EQ(result->at(i).size(), 50u);
    EXPECT_EQ(result->at(i)[49], static_cast<int>(i * 100 + 49));
  }
}

TEST(WorkerPool, FirstErrorWinsAndLaterElementsAreSkipped) {
  std::atomic<int> started{0};
  // Errors fall at i = 3, 10, 17 and so on, so failures start early. Which element's message wins
  // depends on timing, so only the "element " prefix is checked.
  auto result = pool::try_map<int>(100000, [&](std::size_t i) -> Result<int> {
    started.fetch_add(1);
    if (i % 7 == 3) return Error::value("element " + std::to_string(i));
    return static_cast<int>(i);
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::Value);
  EXPECT_EQ(result.error().message.rfind("element ", 0), 0u);
  // Fewer starts than elements shows that elements after the first error were skipped.
  EXPECT_LT(started.load(), 100000);
}

TEST(WorkerPool, FaultsReachTheCaller) {
  // The exception thrown at index 42 reaches the caller with its type unchanged.
  EXPECT_THROW(pool::for_each_index(100, [](std::size_t i) {
                 if (i == 42) throw std::runtime_error("boom");
               }),
               std::runtime_error);
}

}  // namespace
}  // namespace tarnwick
