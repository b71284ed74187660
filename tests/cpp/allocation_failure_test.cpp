/*
 * Tests the memory error made for a failed allocation, and try_reserve, which grows a vector's
 * capacity or reports failure while leaving the contents and capacity as they were.
 */
#include "common/allocation_failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "refused_allocation.h"

namespace tarnwick {
namespace {

// Byte counts from 0 up to UINT64_MAX must appear in full decimal, with no separators or
// shortening.
TEST(AllocationFailure, IsAMemoryErrorNamingTheBytesAndTheirUse) {
  const struct {
    std::string_view what;
    std::uint64_t bytes;
    std::string message;
  } cases[] = {
      {"raster", 1'600'000'000, "cannot allocate 1600000000 bytes for raster"},
      {"PNG stream", 0, "cannot allocate 0 bytes for PNG stream"},
      {"APNG file", UINT64_MAX, "cannot allocate 18446744073709551615 bytes for APNG file"},
  };
  for (const auto& c : cases) {
    const Error error = allocation_failure(c.what, c.bytes);
    EXPECT_EQ(error.kind, ErrorKind::Memory) << c.message;
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(AllocationFailure, RoomThatCannotBeReservedLeavesTheVectorAsItWas) {
  std::vector<std::uint32_t> items = {1, 2, 3};
  items.reserve(10);
  const std::vector<std::uint32_t> before = items;
  const std::size_t capacity = items.capacity();
  // Past what a vector can hold: refused before anything is asked of the system.
  EXPECT_FALSE(try_reserve(items, items.max_size() + 1));
  EXPECT_EQ(items, before);
  EXPECT_EQ(items.capacity(), capacity);
  // The system-refusal case runs only where a refused allocation returns control to the caller
  // rather than ending the process.
  if (!testing::kRefusedNewEndsTheProcess) {
    // Asked of the system, which refuses it.
    EXPECT_FALSE(try_reserve(items, testing::kRefusedBytes / sizeof(std::uint32_t)));
    EXPECT_EQ(items, before);
    EXPECT_EQ(items.capacity(), capacity);
  }
  // A request that can be met succeeds, and the elements still stay unchanged.
  EXPECT_TRUE(try_reserve(items, 1000));
  EXPECT_EQ(items, before);
  EXPECT_GE(items.capacity(), 1000u);
}

}  // namespace
}  // namespace tarnwick
