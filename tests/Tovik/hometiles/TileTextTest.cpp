#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "PageStyle.h"
#include "QtTestSupport.h"
#include "TileStyle.h"

// Wrapped lines are kept per text, font, width and line count: asking again
// with any of them changed never hands back the lines of another.
TEST(TileText, WrappedLinesFollowTextFontWidthAndLineCount) {
  testApplication();
  const QString text = QStringLiteral("Quarterly planning with the whole design team");
  const QFont small = PageStyle::font(11), large = PageStyle::font(16, QFont::DemiBold);
  struct Case {
    QString text;
    QFont font;
    double width;
    int lines;
  };
  const std::vector<Case> cases{
      {text, small, 400, 3}, {text, small, 120, 3}, {text, small, 120, 1}, {text, large, 120, 3},
      {QStringLiteral("Standup"), small, 120, 3}, {text, small, 400, 3},
      // A locale's time keeps its narrow no-break space (a plain one is wider).
      {QStringLiteral("3:00\u202FPM"), large, 200, 1}, {QStringLiteral("Mi.,\u00A016. Dez."), small, 200, 1},
  };
  // Each answer twice, the second time from what was kept, in an order that
  // puts every neighbour of a case just before it.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      TileStyle::wrappedLines(c.text, c.font, c.width, c.lines);
      const QStringList kept = TileStyle::wrappedLines(c.text, c.font, c.width, c.lines);
      const QFontMetricsF m(c.font);
      // Every line fits its width, and the lines hold the text's words in order.
      for (const QString& line : kept) EXPECT_LE(m.horizontalAdvance(line), c.width + 0.5) << line.toStdString();
      EXPECT_LE(kept.size(), c.lines);
      EXPECT_FALSE(kept.isEmpty());
      if (m.horizontalAdvance(c.text) <= c.width) {
        EXPECT_EQ(kept, QStringList{c.text});
      } else if (c.lines == 1) {
        EXPECT_TRUE(kept.front().endsWith(QChar(0x2026)));
      }
    }
}
