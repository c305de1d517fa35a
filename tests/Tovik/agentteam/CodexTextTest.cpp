/*
 * Checks the text rules and ID formats that the worker state relies on. Lengths are counted in
 * user-perceived characters, so the samples are built from sequences of several code points that
 * must count as one and never be cut apart. The identifier table runs through both CodexText and
 * CodexState, which must agree on every row. The ID tests cover freshly made version 4 IDs and the
 * time held in version 7 turn IDs. No test depends on state left by another.
 */
#include "CodexText.h"

#include <gtest/gtest.h>

#include "CodexState.h"
#include "CodexUUID.h"

namespace {

const std::string eAcute = "e\xCC\x81";                                           // e + combining acute
const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ girl
const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                 // regional indicators D E

std::string repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

TEST(CodexText, CountsUserPerceivedCharactersNotBytesOrScalars) {
  EXPECT_EQ(CodexText::characterCount(""), 0u);
  EXPECT_EQ(CodexText::characterCount("abc"), 3u);
  EXPECT_EQ(CodexText::characterCount(eAcute), 1u);
  EXPECT_EQ(CodexText::characterCount(family), 1u);
  // Regional indicators join in pairs, so four in a row are two flags, neither one character nor
  // four.
  EXPECT_EQ(CodexText::characterCount(flag + flag), 2u);
  EXPECT_EQ(CodexText::characterCount("\r\n"), 1u);
  EXPECT_EQ(CodexText::characterCount("\xE6\x97\xA5\xE6\x9C\xAC"), 2u);  // two CJK characters
}

TEST(CodexText, FitsAndPrefixCountCharactersAndNeverSplitOne) {
  const std::string forty = repeat(eAcute, 40);  // 120 bytes
  EXPECT_TRUE(CodexText::fitsCharacters(forty, 40));
  EXPECT_FALSE(CodexText::fitsCharacters(forty + "x", 40));
  // The 41st character is the whole 11-byte family sequence; a cut by bytes or code points would
  // break it.
  EXPECT_EQ(CodexText::prefix(forty + family + "tail", 41), forty + family);
  EXPECT_EQ(CodexText::prefix(forty, 40), forty);
  EXPECT_EQ(CodexText::prefix(repeat(flag, 3), 2), flag + flag);
  EXPECT_EQ(CodexText::prefix("abc", 0), "");
}

TEST(CodexText, BlankMeansOnlyUnicodeWhiteSpaceAndLineBreaks) {
  EXPECT_TRUE(CodexText::isBlank(""));
  EXPECT_TRUE(CodexText::isBlank(" \t\r\n"));
  EXPECT_TRUE(CodexText::isBlank("\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"));  // no-break, ideographic, line separator
  EXPECT_FALSE(CodexText::isBlank("  x "));
  // A byte that isn't valid UTF-8 counts as content, so such text is not blank.
  EXPECT_FALSE(CodexText::isBlank("\xFF"));
}

TEST(CodexText, IdentifierRule) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Letters, marks and digits of any script pass, along with the hyphen, underscore, dot and colon
  // seen in the first rows. The length must be 1 to 128.
  const Case cases[] = {
      {"019a1f3c-5b7e-7d21-9a43-2f1e0c9b8a77", true},
      {"thread_1.a:b-c", true},
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},        // letters of another script
      {"caf" + eAcute, true},                    // a combining mark
      {"\xD9\xA3", true},                        // Arabic-Indic digit three
      {"\xE2\x85\xA2", true},                    // Roman numeral three (letter number)
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {"a b", false},
      {"a/b", false},
      {"a+b", false},
      {"a\nb", false},
      {family, false},       // emoji and joiner are symbols and format
      {"a\xFF", false},      // not UTF-8
      {"a\xC3", false},      // truncated sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodexText::isIdentifier(c.text), c.valid) << c.text;
    EXPECT_EQ(CodexState::validID(c.text), c.valid) << c.text;
  }
}

TEST(CodexUUID, NewIdsAreUpperCaseVersion4AndDistinct) {
  const std::string a = CodexUUID::make();
  const std::string b = CodexUUID::make();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // With hyphens counted, index 14 is the version digit (8 + 1 + 4 + 1) and index 19 the variant
  // digit, which must be 8, 9, A or B.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
  for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
  EXPECT_TRUE(CodexUUID::parse(a).has_value());
}

TEST(CodexState, TurnTimeReadsTheMillisecondsOfVersion7Ids) {
  struct Case {
    std::string text;
    std::optional<uint64_t> time;
  };
  // The time is the first 48 bits, the 12 hex digits before the version: 019a1f3c and 5b7e give
  // 0x019a1f3c5b7e. Anything but a well-formed version 7 ID gives no value, not zero.
  const Case cases[] = {
      {"019a1f3c-5b7e-7d21-9a43-2f1e0c9b8a77", 0x019a1f3c5b7eULL},
      {"019A1F3C-5B7E-7D21-9A43-2F1E0C9B8A77", 0x019a1f3c5b7eULL},
      {"ffffffff-ffff-7fff-bfff-ffffffffffff", 0xffffffffffffULL},
      {"019a1f3c-5b7e-4d21-9a43-2f1e0c9b8a77", std::nullopt},  // version 4
      {"019a1f3c5b7e7d219a432f1e0c9b8a77", std::nullopt},      // no hyphens
      {"019a1f3c-5b7e-7d21-9a43-2f1e0c9b8a7", std::nullopt},   // too short
      {"019a1f3c-5b7e-7d21-9a43-2f1e0c9b8a77-", std::nullopt},
      {"019a1f3c-5b7e-7d21-9a43_2f1e0c9b8a77", std::nullopt},
      {"019a1f3g-5b7e-7d21-9a43-2f1e0c9b8a77", std::nullopt},
      {"turn-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CodexState::turnTime(c.text), c.time) << c.text;
}
