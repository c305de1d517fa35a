/*
 * Feeds byte streams to the frame decoder in different cuts and checks which payloads come out and
 * when. A frame is a four-byte big-endian length followed by 1 to 65,536 bytes. The decoder keeps
 * an unfinished frame between calls, so each test uses its own.
 */
#include <gtest/gtest.h>

#include "CompanionFailure.h"
#include "CompanionFrames.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frame(std::size_t length, std::uint8_t fill) { return CompanionFrames::encode(Bytes(length, fill)); }

// A bare header with no payload, for lengths the encoder itself would refuse.
Bytes header(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length)};
}

// True just for the invalid-frame failure; another CompanionError counts as not refused.
bool refused(CompanionFrames& frames, const Bytes& bytes) {
  try {
    frames.append(bytes);
  } catch (const CompanionError& error) {
    return error.failure() == CompanionFailure::invalidFrame;
  }
  return false;
}

// 65,536 is 0x00010000, hence the header 0, 1, 0, 0 and a total of 65,540 bytes.
TEST(CompanionFramesTest, EncodesTheLengthBigEndian) {
  const Bytes largest = frame(65536, 7);
  ASSERT_EQ(largest.size(), 65540u);
  EXPECT_EQ(Bytes(largest.begin(), largest.begin() + 4), (Bytes{0, 1, 0, 0}));
  EXPECT_THROW(CompanionFrames::encode(Bytes{}), CompanionError);
  EXPECT_THROW(CompanionFrames::encode(Bytes(65537, 1)), CompanionError);
}

TEST(CompanionFramesTest, ByteAtATimeYieldsEachFrameOnItsLastByte) {
  Bytes stream = frame(3, 1);
  const Bytes second = frame(300, 2);
  stream.insert(stream.end(), second.begin(), second.end());
  CompanionFrames frames;
  std::vector<std::size_t> completedAt;
  for (std::size_t i = 0; i < stream.size(); ++i)
    for (const auto& payload : frames.append(Bytes{stream[i]})) completedAt.push_back(i), (void)payload;
  // The first frame takes 4 + 3 = 7 bytes, so it completes at index 6; the second completes on the
  // stream's last byte.
  EXPECT_EQ(completedAt, (std::vector<std::size_t>{6, stream.size() - 1}));
  EXPECT_EQ(frames.buffered(), 0u);
}

TEST(CompanionFramesTest, TwoFramesAndAHalfThenTheRest) {
  Bytes stream = frame(10, 1);
  for (std::uint8_t fill : {2, 3}) {
    const Bytes next = frame(10, fill);
    stream.insert(stream.end(), next.begin(), next.end());
  }
  CompanionFrames frames;
  // Three frames of 14 bytes make 42. Without the last 5, two are whole and 9 bytes of the third
  // remain.
  const auto first = frames.append(Bytes(stream.begin(), stream.end() - 5));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1], Bytes(10, 2));
  const auto rest = frames.append(Bytes(stream.end() - 5, stream.end()));
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0], Bytes(10, 3));
}

TEST(CompanionFramesTest, LengthsAreCheckedAsSoonAsTheHeaderIsIn) {
  CompanionFrames accepts;
  EXPECT_TRUE(accepts.append(header(65536)).empty());
  for (std::uint32_t bad : {0u, 65537u, 0xFFFFFFFFu}) {
    CompanionFrames frames;
    EXPECT_TRUE(refused(frames, header(bad))) << bad;
  }
}

// Two largest frames take 2 × 65,540 = 131,080 bytes and fit in one call. One byte more is refused
// although two whole frames are in it, and the buffer is left empty.
TEST(CompanionFramesTest, HoldsAtMostTwoLargestFrames) {
  Bytes two = frame(65536, 1);
  const Bytes second = frame(65536, 2);
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_EQ(two.size(), 131080u);
  CompanionFrames frames;
  EXPECT_EQ(frames.append(two).size(), 2u);

  CompanionFrames overfull;
  Bytes tooMuch = two;
  tooMuch.push_back(0);
  EXPECT_TRUE(refused(overfull, tooMuch));
  EXPECT_EQ(overfull.buffered(), 0u);
}

}  // namespace
