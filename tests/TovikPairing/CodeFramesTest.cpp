/*
 * Exercises CodeFrames from both sides: encode puts a four-byte big-endian length before a body,
 * and append takes stream bytes in whatever pieces they arrive and returns the bodies completed so
 * far. An unfinished frame stays in the object between calls, so separate scenarios use fresh
 * objects and follow buffered() where leftover bytes matter. Bodies run from 1 to 8192 bytes, and
 * a length outside that range throws CodePairingFailure in both directions.
 */
#include "TovikPairing/CodeFrames.h"

#include <gtest/gtest.h>

#include "PairingTestSupport.h"
#include "TovikPairing/CodePairingError.h"

using namespace TovikPairing;
using namespace PairingTest;

namespace {

CodeBytes body(std::size_t size, std::uint8_t fill = 'x') { return CodeBytes(size, fill); }

CodeBytes concat(std::initializer_list<CodeBytes> parts) {
  CodeBytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// False covers both an append that succeeds and a failure with another error code. The object is
// taken by reference so that the caller can still check buffered() after the refusal.
bool refused(CodeFrames& frames, const CodeBytes& bytes) {
  try {
    frames.append(bytes);
  } catch (const CodePairingFailure& f) {
    return f.error() == CodePairingError::invalidMessage;
  }
  return false;
}

}  // namespace

TEST(CodeFramesTest, EncodesABigEndianLengthBeforeTheBody) {
  EXPECT_EQ(CodeFrames::encode(bytesOf("{}")), concat({{0, 0, 0, 2}, bytesOf("{}")}));
  const CodeBytes largest = CodeFrames::encode(body(8192));
  // 8192 is 0x2000, hence 00 00 20 00; a little-endian prefix would have 0x20 second.
  EXPECT_EQ(CodeBytes(largest.begin(), largest.begin() + 4), (CodeBytes{0, 0, 0x20, 0}));
  for (std::size_t size : {std::size_t{0}, std::size_t{8193}})
    EXPECT_THROW(CodeFrames::encode(body(size)), CodePairingFailure) << size;
}

TEST(CodeFramesTest, BytesOneAtATimeYieldTheBodyWithItsLastByte) {
  CodeFrames frames;
  const CodeBytes frame = CodeFrames::encode(bytesOf("hello"));
  // The frame is 4 + 5 = 9 bytes, so eight appends return nothing and the ninth returns the body.
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) EXPECT_TRUE(frames.append({&frame[i], 1}).empty()) << i;
  EXPECT_EQ(frames.append({&frame.back(), 1}), std::vector<CodeBytes>{bytesOf("hello")});
  EXPECT_EQ(frames.buffered(), 0u);
}

TEST(CodeFramesTest, KeepsAHalfFrameAfterWholeOnes) {
  CodeFrames frames;
  const CodeBytes third = CodeFrames::encode(bytesOf("third"));
  const CodeBytes firstHalf(third.begin(), third.begin() + 5), secondHalf(third.begin() + 5, third.end());
  const auto bodies =
      frames.append(concat({CodeFrames::encode(bytesOf("one")), CodeFrames::encode(bytesOf("two")), firstHalf}));
  EXPECT_EQ(bodies, (std::vector<CodeBytes>{bytesOf("one"), bytesOf("two")}));
  EXPECT_EQ(frames.buffered(), 5u);
  EXPECT_EQ(frames.append(secondHalf), std::vector<CodeBytes>{bytesOf("third")});
}

TEST(CodeFramesTest, TheBufferHoldsTwoLargestFramesAndNoMore) {
  CodeFrames full;
  const CodeBytes two = concat({CodeFrames::encode(body(8192, 'a')), CodeFrames::encode(body(8192, 'b'))});
  ASSERT_EQ(two.size(), 16392u);
  EXPECT_EQ(full.append(two), (std::vector<CodeBytes>{body(8192, 'a'), body(8192, 'b')}));
  EXPECT_EQ(full.buffered(), 0u);

  CodeFrames over;
  // Both frames are complete, yet one byte more refuses the whole append: the limit applies before
  // finished frames are taken out.
  EXPECT_TRUE(refused(over, concat({two, {0}})));
  EXPECT_EQ(over.buffered(), 0u);  // nothing taken in

  CodeFrames partly;
  EXPECT_TRUE(partly.append(CodeBytes{0, 0, 0x20}).empty());
  // 3 held + 16390 new = 16393, one over the limit, although the new bytes alone would fit.
  EXPECT_TRUE(refused(partly, body(16390)));
  EXPECT_EQ(partly.buffered(), 3u);
}

TEST(CodeFramesTest, RefusesLengthsOutsideTheLimits) {
  // The lengths are 0, 8193 and 2^32 - 1. No body follows, so the refusal cannot wait for one.
  for (const CodeBytes& prefix : {CodeBytes{0, 0, 0, 0}, CodeBytes{0, 0, 0x20, 0x01}, CodeBytes{0xff, 0xff, 0xff, 0xff}}) {
    CodeFrames frames;
    EXPECT_TRUE(refused(frames, prefix)) << toHex(prefix);
  }
  // A good frame before a bad prefix in the same bytes is dropped with it.
  CodeFrames frames;
  EXPECT_TRUE(refused(frames, concat({CodeFrames::encode(bytesOf("ok")), {0, 0, 0, 0}})));
}
