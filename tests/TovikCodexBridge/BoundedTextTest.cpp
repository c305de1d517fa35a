#include "BoundedText.h"

#include <gtest/gtest.h>

#include <string>

TEST(BoundedText, CutsOnCharacterBoundaries) {
  struct Case {
    const char* text;
    long bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"a\xC3\xA9z", 2, "a"},            // a é z: é takes two bytes
      {"a\xC3\xA9z", 3, "a\xC3\xA9"},
      {"a\xC3\xA9z", 4, "a\xC3\xA9z"},
      {"a\xC3\xA9z", 0, ""},
      {"abc", -5, ""},
      {"\xF0\x9F\x98\x80", 3, ""},       // one four-byte emoji
      {"e\xCC\x81x", 2, ""},             // e + combining acute: one character of three bytes
      {"e\xCC\x81x", 3, "e\xCC\x81"},
      {"", 10, ""},
      // man ZWJ woman: one character of eleven bytes, cut anywhere inside
      {"x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 8, "x"},
      {"x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 5, "x"},
      {"x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 12, "x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
      // thumbs up with a skin tone; a heart with its emoji selector
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 7, ""},
      {"\xE2\x9D\xA4\xEF\xB8\x8F!", 5, ""},
      {"\xE2\x9D\xA4\xEF\xB8\x8F!", 6, "\xE2\x9D\xA4\xEF\xB8\x8F"},
  };
  for (const auto& c : cases) EXPECT_EQ(BoundedText::bounded(c.text, c.bytes), c.expected) << c.text << " " << c.bytes;
}

TEST(BoundedText, APrefixOfCharactersKeepsTheirMarksAndJoinedParts) {
  const std::string accented = "e\xCC\x81";                                     // e + combining acute
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ girl
  EXPECT_EQ(BoundedText::prefix(accented + "x", 1), accented);
  EXPECT_EQ(BoundedText::prefix(family + "x", 1), family);
  EXPECT_EQ(BoundedText::prefix("abc", 2), "ab");
  EXPECT_EQ(BoundedText::prefix("abc", 5), "abc");
}

