#include "Color.h"

#include <gtest/gtest.h>

namespace {
struct Case {
  const char16_t* text;
  int r, g, b;
};
}  // namespace

TEST(Color, HexTextToOpaqueColour) {
  const std::vector<Case> cases{
      {u"#F5F6F8", 0xF5, 0xF6, 0xF8},
      {u"F5F6F8", 0xF5, 0xF6, 0xF8},
      {u"##F5F6F8#", 0xF5, 0xF6, 0xF8},
      {u"f5f6f8", 0xF5, 0xF6, 0xF8},
      {u"#FFF", 0, 0x0F, 0xFF},         // not expanded
      {u"#FF000080", 0, 0, 0x80},       // only the low 24 bits
      {u"+FF0000", 0xFF, 0, 0},         // one plus sign is accepted
      {u"0000000000FF0000", 0xFF, 0, 0},  // 16 digits fit
      {u"-0", 0, 0, 0},
      {u"-000", 0, 0, 0},
      // Text that does not parse gives black.
      {u"", 0, 0, 0},
      {u"#", 0, 0, 0},
      {u"white", 0, 0, 0},
      {u" #FFFFFF", 0, 0, 0},
      {u"#FFFFFF ", 0, 0, 0},
      {u"#GG0000", 0, 0, 0},
      {u"F#FFFFF", 0, 0, 0},
      {u"1FFFFFFFFFFFFFFFF", 0, 0, 0},  // 17 digits do not fit in 64 bits
      {u"-1", 0, 0, 0},
      {u"+", 0, 0, 0},
      {u"++FF", 0, 0, 0},
      {u"\uFF11", 0, 0, 0},  // a full-width digit is no hex digit
  };
  for (const Case& c : cases) {
    const QColor color = Color::hex(QStringView(c.text));
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(color.red(), c.r);
    EXPECT_EQ(color.green(), c.g);
    EXPECT_EQ(color.blue(), c.b);
    EXPECT_EQ(color.alpha(), 255);
    EXPECT_EQ(color.spec(), QColor::Rgb);
  }
}

TEST(Color, SeventeenDigitsWithALeadingZeroStillFit) {
  EXPECT_EQ(Color::parseHex(u"0FFFFFFFFFFFFFFFF"), UINT64_MAX);
  EXPECT_FALSE(Color::parseHex(u"10000000000000000"));
}
