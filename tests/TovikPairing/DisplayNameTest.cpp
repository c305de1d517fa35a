#include "TovikPairing/DisplayName.h"

#include <gtest/gtest.h>

using namespace TovikPairing;

TEST(DisplayNameTest, DropsLineBreaksAndControlOrFormatCharactersWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ada's laptop", "Ada's laptop"},
      {"Desk\r\ntop", "Desktop"},                                       // CR LF is one character, a line break
      {"a\tb\x0B" "c\xC2\x85" "d\xE2\x80\xA8" "e", "abcde"},            // tab, VT, NEL, LS
      {"zero\xE2\x80\x8Bwidth", "zerowidth"},                           // U+200B (Cf)
      {"\xE2\x80\x8EMark", "Mark"},                                     // left-to-right mark
      {"family \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!", "family !"},  // joined emoji holds a ZWJ
      {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"},                     // combining mark kept with its letter
      {"\n\r\t\xE2\x80\x8B", ""},
  };
  for (const auto& [name, cleaned] : cases) EXPECT_EQ(cleanDisplayName(name, 60), cleaned) << name;
}

TEST(DisplayNameTest, KeepsTheFirstCharactersNotBytes) {
  EXPECT_EQ(cleanDisplayName(std::string(70, 'a'), 60), std::string(60, 'a'));
  std::string accented;
  for (int i = 0; i < 5; ++i) accented += "e\xCC\x81";
  EXPECT_EQ(cleanDisplayName(accented, 3), "e\xCC\x81" "e\xCC\x81" "e\xCC\x81");
  // Dropped characters do not count.
  EXPECT_EQ(cleanDisplayName("\n\nabc", 2), "ab");
}

TEST(DisplayNameTest, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(cleanDisplayName("a\xFF" "b", 60), "a\xEF\xBF\xBD" "b");
}
