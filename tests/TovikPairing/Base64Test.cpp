/*
 * Checks base64 in both directions on known pairs and on all 256 byte values, then checks that
 * malformed texts decode to nothing.
 */
#include "TovikPairing/Base64.h"

#include <gtest/gtest.h>

using namespace TovikPairing;

namespace {
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
}  // namespace

TEST(Base64Test, RoundTripsTheRfcVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
    const auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(text(*decoded), plain);
  }
}

TEST(Base64Test, EveryByteValueSurvives) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64Test, RefusesAnythingButCanonicalPaddedText) {
  // "Zh==" fails for its spare bits: h is 33, binary 100001, and the last four bits must be zero.
  // Accepting it would give "f" a second spelling beside "Zg==".
  for (const char* bad : {"Zg", "Zg=", "Zm9", "Zh==", "Zm9=", "Zg==Zg==", "Zm 9v", "Zm9v\n", "Zm-v", "Zm_v", "====",
                          "Z===", "Zm9vY===", "\xC3\xA9\xC3\xA9"}) {
    EXPECT_FALSE(base64Decode(bad)) << bad;
  }
}
