// The cache of values keyed by font buffer: one value per live buffer, no buffer kept alive, and
// a later buffer at a dead one's address never given the dead one's value.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "text/buffer_keyed_cache.h"

namespace tarnwick::text {
namespace {

using ByteVector = std::vector<std::uint8_t>;
using Value = std::shared_ptr<int>;
using SmallCache = BufferKeyedCache<Value, 4>;

FaceRef new_face() { return FaceRef{std::make_shared<const ByteVector>(16, 1), 0}; }

// Counts the values it makes; each value is the count at its making.
struct Maker {
  int made = 0;
  Value operator()(const FaceRef&) { return std::make_shared<int>(++made); }
};

TEST(BufferKeyedCache, OneValuePerLiveBufferWithoutKeepingItAlive) {
  SmallCache cache;
  Maker make;
  std::weak_ptr<const ByteVector> weak_bytes;
  std::weak_ptr<int> weak_value;
  {
    const FaceRef face = new_face();
    weak_bytes = face.bytes;
    const Value first = cache.get(face, std::ref(make));
    weak_value = first;
    // The same buffer, also under another face index: one value.
    EXPECT_EQ(cache.get(face, std::ref(make)), first);
    EXPECT_EQ(cache.get(FaceRef{face.bytes, 3}, std::ref(make)), first);
    EXPECT_EQ(make.made, 1);
    // The same bytes in another buffer are another face.
    const FaceRef copy{std::make_shared<const ByteVector>(*face.bytes), 0};
    EXPECT_NE(cache.get(copy, std::ref(make)), first);
    EXPECT_EQ(make.made, 2);
  }
  EXPECT_TRUE(weak_bytes.expired()) << "the cache kept the buffer alive";
  EXPECT_EQ(cache.size(), 2u) << "dead entries stay until the next miss";
  EXPECT_FALSE(weak_value.expired());
  // The next miss drops both dead entries and their values.
  const FaceRef next = new_face();
  (void)cache.get(next, std::ref(make));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(weak_value.expired()) << "a dead buffer's value was kept";
}

TEST(BufferKeyedCache, ALaterBufferAtADeadOnesAddressGetsItsOwnValue) {
  // Two buffers at one address, as when a new buffer takes the memory of one that died: each
  // pointer shares ownership with its own holder but points at the same vector.
  static const ByteVector storage(16, 2);
  SmallCache cache;
  Maker make;
  {
    const FaceRef old_face{SharedBytes(std::make_shared<int>(0), &storage), 0};
    EXPECT_EQ(*cache.get(old_face, std::ref(make)), 1);
  }
  const FaceRef new_face_at_same_address{SharedBytes(std::make_shared<int>(0), &storage), 0};
  EXPECT_EQ(*cache.get(new_face_at_same_address, std::ref(make)), 2);
  EXPECT_EQ(*cache.get(new_face_at_same_address, std::ref(make)), 2);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(BufferKeyedCache, EmptiedWholeOnlyWhenFullOfLiveBuffers) {
  SmallCache cache;
  Maker make;
  std::vector<FaceRef> faces;
  for (int i = 0; i < 4; ++i) {
    faces.push_back(new_face());
    (void)cache.get(faces.back(), std::ref(make));
  }
  ASSERT_EQ(cache.size(), 4u);
  // Room is made by dropping the dead entries first.
  faces.erase(faces.begin(), faces.begin() + 2);
  faces.push_back(new_face());
  (void)cache.get(faces.back(), std::ref(make));
  EXPECT_EQ(cache.size(), 3u);
  for (const FaceRef& face : faces) (void)cache.get(face, std::ref(make));
  EXPECT_EQ(make.made, 5) << "live entries survive";
  // Full of live entries: emptied whole, then the new one.
  faces.push_back(new_face());
  (void)cache.get(faces.back(), std::ref(make));
  ASSERT_EQ(cache.size(), 4u);
  faces.push_back(new_face());
  (void)cache.get(faces.back(), std::ref(make));
  EXPECT_EQ(cache.size(), 1u);
}

TEST(BufferKeyedCache, FailedMakeInsertsNothingAndNoBytesAreNotCached) {
  SmallCache cache;
  Maker make;
  const FaceRef face = new_face();
  EXPECT_THROW((void)cache.get(face, [](const FaceRef&) -> Value { throw std::runtime_error(""); }),
               std::runtime_error);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(*cache.get(face, std::ref(make)), 1);
  const FaceRef none{nullptr, 0};
  EXPECT_EQ(*cache.get(none, std::ref(make)), 2);
  EXPECT_EQ(*cache.get(none, std::ref(make)), 3);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(PinnedToBuffer, HoldsTheBytesUntilReleasedAndDropsTheValueFirst) {
  // The value records whether the bytes were still alive when it was destroyed.
  struct Probe {
    std::weak_ptr<const ByteVector> bytes;
    bool* bytes_alive_at_destruction;
    ~Probe() { *bytes_alive_at_destruction = !bytes.expired(); }
  };
  bool bytes_alive_at_destruction = false;
  FaceRef face = new_face();
  const std::weak_ptr<const ByteVector> weak = face.bytes;
  auto pinned = pinned_to_buffer(
      std::make_shared<Probe>(Probe{face.bytes, &bytes_alive_at_destruction}), face.bytes);
  face = FaceRef{};
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(pinned->bytes.lock(), weak.lock());
  bytes_alive_at_destruction = false;
  pinned.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(bytes_alive_at_destruction);
}

}  // namespace
}  // namespace tarnwick::text
