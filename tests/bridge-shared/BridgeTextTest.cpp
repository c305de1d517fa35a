/*
 * Passes literal strings to the BridgeText functions and compares what comes back, with no state
 * shared between the tests.
 */
#include "BridgeText.h"

#include <gtest/gtest.h>

TEST(BridgeText, RecognisesWellFormedUTF8) {
  EXPECT_TRUE(BridgeText::isValidUTF8("plain, é, €, 𝄞"));
  // In order: a byte that starts no sequence, a lead byte with nothing after it, "/" overlong in
  // two and in three bytes, the surrogate U+D800, U+110000 just past the last code point, and a
  // continuation byte without a lead.
  for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"}) {
    EXPECT_FALSE(BridgeText::isValidUTF8(bad)) << bad;
  }
}

TEST(BridgeText, TrimsWhiteSpaceAndLineEndsAtBothEnds) {
  EXPECT_EQ(BridgeText::trimmingWhitespace(" \t\r\n abc \n"), "abc");
  EXPECT_EQ(BridgeText::trimmingWhitespace("\u00a0\u2028a b\u3000\u0085"), "a b");
  EXPECT_EQ(BridgeText::trimmingWhitespace("\u200b" "a"), "\u200b" "a");  // zero width is no space
  EXPECT_EQ(BridgeText::trimmingWhitespace(" \n "), "");
  EXPECT_EQ(BridgeText::trimmingWhitespace("é"), "é");
}

TEST(BridgeText, AcceptsOnlyTheCanonicalUUIDForm) {
  EXPECT_TRUE(BridgeText::isUUID("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_TRUE(BridgeText::isUUID("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  for (const char* bad : {"", "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                          "0f8fad5b-d9cb-469f-a165-70867728950g", "0f8fad5b-d9cb-469f-a165_70867728950e"}) {
    EXPECT_FALSE(BridgeText::isUUID(bad)) << bad;
  }
}
