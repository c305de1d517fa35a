// The status pages and the note page: their texts, their leading insets at
// any width, the dizzy page's pink wash, and a note drawn as plain text.

#include <gtest/gtest.h>

#include "NoteView.h"
#include "PageTestSupport.h"
#include "StatusPages.h"

namespace {
// Keeps the wording and drops the colours. Because whole vectors are compared, a missing, extra or
// reordered line fails as surely as a changed word.
std::vector<QString> texts(const TextCardPage& page) {
  std::vector<QString> out;
  for (const auto& line : page.lines()) out.push_back(line.text);
  return out;
}
}  // namespace

TEST(StatusPages, SayWhatTheyShouldInTheirColours) {
  PageHarness h;
  EXPECT_EQ(texts(*EmptyStateView()), (std::vector<QString>{"Nothing running right now.",
                                                            "Drop a file on the notch to send it by email."}));
  EXPECT_EQ(texts(*ConfusedView()),
            (std::vector<QString>{"Too many hits at once.", "Give me a sec - back to work in three seconds."}));
  std::unique_ptr<TextCardPage> pages[] = {EmptyStateView(), ConfusedView()};
  // The line texts compared above also establish that both pages have the two lines indexed here:
  // the headline first, the quieter explanation second.
  for (const auto& page : pages) {
    EXPECT_EQ(page->lines()[0].colour, QColor(0xF5, 0xF6, 0xF8));
    EXPECT_EQ(page->lines()[1].colour, QColor(0x93, 0x98, 0xA1));
  }
}

// Text starts at the inset, never further left, whatever the width; the
// leftmost lit pixel is the first glyph's, a pixel or two inside it.
TEST(IslandPages, TextKeepsItsLeadingInsetAtAnyWidth) {
  // Insets are in logical points, measured from the page's left edge, and differ by page because
  // each leaves its own room for what stands before the text.
  const std::pair<IslandView, int> insets[] = {
      {IslandView::empty, 118}, {IslandView::confused, 128}, {IslandView::note, 98}, {IslandView::settings, 96}};
  for (double width : {500.0, 380.0, 760.0}) {
    for (auto [view, inset] : insets) {
      // A new harness for each pair, with the note and the size set before the page is made.
      // Without a message the note page would be blank and there would be no leftmost pixel to
      // find.
      PageHarness h;
      h.state.noteMessage.set(QStringLiteral("Sent to ada@example.com"));
      h.pageSize = QSizeF(width, 108);
      auto page = h.make(view);
      for (double dpr : {1.0, 2.0}) {
        const QImage image = render(*page, h.now, dpr);
        // The search works in device pixels and skips the four top and bottom rows. Its result is
        // divided by the scale before the comparison: for inset 118 at scale 2, the first lit
        // column has to lie between 236 and 244.
        const auto left = leftmostBright(image, QRect(0, 4, image.width(), image.height() - 8));
        ASSERT_TRUE(left) << IslandViews::rawValue(view);
        EXPECT_GE(*left / dpr, inset) << IslandViews::rawValue(view) << " at " << width << " × " << dpr;
        EXPECT_LE(*left / dpr, inset + 4) << IslandViews::rawValue(view) << " at " << width << " × " << dpr;
      }
    }
  }
}

TEST(StatusPages, OnlyTheDizzyNoticeHasThePinkWash) {
  PageHarness h;
  auto empty = h.make(IslandView::empty);
  auto confused = h.make(IslandView::confused);
  const QImage plain = render(*empty, h.now);
  const QImage pink = render(*confused, h.now);
  // The same pixel is read from both pages, so the difference comes from the page alone. The plain
  // background must match exactly, while the wash only needs red to lead green by more than 40,
  // which leaves its strength adjustable.
  EXPECT_EQ(plain.pixel(250, 105), qRgb(5, 5, 6));
  EXPECT_GT(qRed(pink.pixel(250, 105)), qGreen(pink.pixel(250, 105)) + 40);
}

TEST(NoteView, ShowsTheStoresNoteAsPlainTextAndFollowsIt) {
  PageHarness h;
  auto page = h.make(IslandView::note);
  // Casting to a reference throws if the factory made another kind of page, so the test fails here
  // instead of going on with a null pointer.
  auto& note = dynamic_cast<NoteView&>(*page);
  int changes = 0;
  note.onChange = [&](const QRectF&) { ++changes; };
  // No note: an empty card.
  EXPECT_FALSE(anyBright(render(note, h.now), QRect(20, 4, 460, 100)));

  const QString markup = QStringLiteral("<b>Sent</b> to <i>bob</i> &amp; <a href='x'>you</a>");
  h.state.noteMessage.set(markup);
  // One set gives one change report, and it arrives before set returns: no event loop runs in
  // between.
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(note.lines().size(), 1u);
  EXPECT_EQ(note.lines()[0].text, markup);
  // Drawn literally: the tags take room a rich-text rendering would not.
  const QImage literal = render(note, h.now);
  // This is what the markup would read as if it were interpreted, so its width stands for the
  // rich-text result.
  h.state.noteMessage.set(QStringLiteral("Sent to bob & you"));
  const QImage plain = render(note, h.now);
  // Walks the columns from the right and stops at the first one with a bright pixel. A blank image
  // gives -1, so a note that was not drawn at all cannot win the comparison below.
  auto right = [](const QImage& image) {
    for (int x = image.width() - 1; x >= 0; --x)
      for (int y = 0; y < image.height(); ++y)
        if (isBright(image.pixel(x, y))) return x;
    return -1;
  };
  EXPECT_GT(right(literal), right(plain) + 60);
}

TEST(NoteView, ALongNoteWrapsInsideTheCard) {
  PageHarness h;
  // About 150 characters, too many for one row of a card 500 points wide.
  h.state.noteMessage.set(QString("Sent to a-very-long-recipient-name@example.com and ").repeated(3));
  auto page = h.make(IslandView::note);
  auto& note = dynamic_cast<NoteView&>(*page);
  const auto rects = note.lineRects();
  // There is one rectangle for each entry of lines(), not for each wrapped row, so wrapping shows
  // in the height and not in the count.
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_LE(rects[0].right(), 500);
  EXPECT_GT(rects[0].height(), 30);  // more than one line
  const QImage image = render(note, h.now);
  // 98 is the note page's leading inset: the wrapped rows have to start there too, not at the
  // card's edge.
  EXPECT_FALSE(anyBright(image, QRect(0, 0, 98, 108)));
}
