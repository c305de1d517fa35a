// The clipboard page on an in-memory clipboard: its three states, the row
// action with its sound, wink and "Copied" marker on the container's clock,
// removing and clearing, and the drawings under build/screenshots/pages/.

#include "ClipboardView.h"

#include <QApplication>
#include <QMenu>

#include "BotEmote.h"
#include "ClipboardRow.h"
#include "ManualScheduler.h"
#include "NotificationName.h"
#include "PageTestSupport.h"
#include "PageTexts.h"
#include "Pasteboard.h"

namespace {

// Three clocks run apart here: h.now in seconds for the page and its marker, wall for the
// history's dates, and the scheduler for its polls. A test moves each by hand, so advancing one
// leaves the others where they were.
struct ClipboardPage : ::testing::Test {
  ClipboardPage() {
    h.state.clipboardEnabled.set(true);
    history.start();
    emotes = h.notifications.addObserver(NotificationName::triggerEmote, [this](const Notification& n) {
      received.push_back(n.object.value<BotEmote>());
    });
  }
  // The observer captures this, so it is removed while the members still exist; they are destroyed
  // after this body.
  ~ClipboardPage() override { h.notifications.removeObserver(emotes); }

  // The page size is read once here, so a test that wants another one sets h.pageSize first. The
  // time passed to appeared is the start from which the page's regular redraws are counted.
  std::unique_ptr<ClipboardView> makeView() {
    auto view = std::make_unique<ClipboardView>(
        h.state, history,
        ClipboardView::Services{.notifications = &h.notifications,
                                .playSound = [this](const QString& name) { sounds << name; },
                                .wallClock = [this] { return wall; },
                                .appIcon = [](const QString&) { return QIcon(); },
                                .now = [this] { return h.now; }});
    view->setSize(h.pageSize);
    view->appeared(h.now);
    return view;
  }

  // The history sees a new text only when it polls, so the clock moves on by one interval. Each
  // call thus becomes an item of its own, with the newest at the front.
  void copy(const QString& text) {
    pasteboard.setContents({{MemoryPasteboard::plainText, text.toUtf8()}});
    scheduler.advance(ClipboardHistory::pollInterval);
  }

  PageHarness h;
  MemoryPasteboard pasteboard;
  ManualScheduler scheduler;
  QDateTime wall = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
  // Declared after the pasteboard and scheduler it points to, and so destroyed before them.
  ClipboardHistory history{{.pasteboard = &pasteboard,
                            .frontApplication = [] { return ClipboardHistory::FrontApplication{}; },
                            .scheduler = &scheduler,
                            .now = [this] { return wall; },
                            .enabled = [this] { return h.state.clipboardEnabled(); }}};
  QStringList sounds;
  std::vector<BotEmote> received;
  NotificationCenter::Token emotes = 0;
};

TEST_F(ClipboardPage, FollowsTheSettingAndTheHistory) {
  copy("kept");
  h.state.clipboardEnabled.set(false);  // the harness's store switches no service
  auto view = makeView();
  EXPECT_EQ(view->state(), ClipboardView::State::off);
  const auto turnOn = control(*view, QAccessible::Button, PageTexts::turnOn);
  ASSERT_TRUE(turnOn);
  // The button only writes the setting, so the test stops and starts the history itself. The page
  // is then empty, not a list, which shows that stopping dropped "kept".
  history.stop();
  click(*view, *turnOn, h.now);
  EXPECT_TRUE(h.state.clipboardEnabled());
  EXPECT_EQ(view->state(), ClipboardView::State::empty);
  EXPECT_TRUE(view->controls().empty());
  history.start();
  copy("first");
  EXPECT_EQ(view->state(), ClipboardView::State::list);
  EXPECT_TRUE(control(*view, QAccessible::Button, "first"));
  EXPECT_EQ(view->toolTipAt(view->clearRect().center()), PageTexts::clearHistoryHelp);
  EXPECT_EQ(view->toolTipAt(view->headerRect().topLeft() + QPointF(4, 8)), PageTexts::recentlyCopiedHelp);
}

TEST_F(ClipboardPage, ARowCopiesBackWithSoundWinkAndItsOwnMarker) {
  // The rows start as c, b, a. Clicking b makes them b, c, a, and clicking c then gives c, b, a.
  for (const char* t : {"a", "b", "c"}) copy(t);
  auto view = makeView();
  click(*view, *control(*view, QAccessible::Button, "b"), h.now);
  EXPECT_EQ(pasteboard.string(), "b");
  EXPECT_EQ(sounds, QStringList{"new-blip"});
  EXPECT_EQ(received, std::vector<BotEmote>{BotEmote::wink});
  // Read after the click, when the copied row has moved to the front, so the marker is compared
  // with the item as it is now.
  const QUuid first = history.items().front().id;
  EXPECT_EQ(history.items().front().text, "b");
  EXPECT_EQ(view->copiedID(h.now), first);

  // A second click within the marker's time takes the marker over; the first
  // click's end does not clear it.
  h.now += 0.5;
  click(*view, *control(*view, QAccessible::Button, "c"), h.now);
  const QUuid second = history.items().front().id;
  h.now += 0.8;  // 1.3 s after the first click
  EXPECT_EQ(view->copiedID(h.now), second);
  h.now += 0.41;  // 1.21 s after the second
  EXPECT_EQ(view->copiedID(h.now), std::nullopt);
  // The copy back adds nothing on the next polls.
  scheduler.advance(2);
  EXPECT_EQ(history.items().size(), 3);
}

TEST_F(ClipboardPage, MarkerFadesAndAgesRefreshEveryThirtySeconds) {
  copy("a");
  auto view = makeView();
  const double shown = h.now;
  // Redraws fall on multiples of 30 s from the moment the page appeared, not from the time asked:
  // 45 s in, the next is at 60, not 75.
  EXPECT_EQ(view->nextRedraw(shown + 1), shown + 30);
  EXPECT_EQ(view->nextRedraw(shown + 45), shown + 60);
  click(*view, *control(*view, QAccessible::Button, "a"), h.now);
  // Getting back the time asked means a redraw at once, as a fade needs. A later time means that
  // nothing changes until then, so between the fades the page waits for the marker's end.
  EXPECT_EQ(view->nextRedraw(h.now + 0.05), h.now + 0.05);                      // fading in
  EXPECT_EQ(view->nextRedraw(h.now + 0.5), h.now + ClipboardView::markerDuration);  // resting
  EXPECT_EQ(view->nextRedraw(h.now + 1.3), h.now + 1.3);                        // fading out
}

TEST_F(ClipboardPage, RemoveAndClearLeaveTheClipboardAlone) {
  for (const char* t : {"a", "b"}) copy(t);
  auto view = makeView();
  // Row 0 is "b", the newest text, which is also what the pasteboard holds. Removing it must
  // neither empty the pasteboard nor let the next polls bring the row back.
  const QPointF onRow = view->rowRect(0).center();
  // The call has to return with the menu still open, since the test goes on to use it. The menu is
  // not handed back, so it is looked up among the visible top-level widgets.
  ASSERT_TRUE(view->contextMenu(onRow, QPoint(10, 10)));
  QMenu* menu = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().front()->text(), PageTexts::remove);
  // Triggering the action from code does not close the menu, so that is done separately.
  menu->actions().front()->trigger();
  menu->close();
  EXPECT_EQ(history.items().size(), 1);
  EXPECT_EQ(history.items().front().text, "a");
  EXPECT_EQ(pasteboard.string(), "b");
  scheduler.advance(2);
  EXPECT_EQ(history.items().size(), 1);

  click(*view, *control(*view, QAccessible::Button, PageTexts::clearHistory), h.now);
  EXPECT_EQ(view->state(), ClipboardView::State::empty);
  EXPECT_EQ(pasteboard.string(), "b");
  // The same point had a row before; with the list cleared there is nothing to open a menu for.
  EXPECT_FALSE(view->contextMenu(onRow, QPoint(10, 10)));
}

TEST_F(ClipboardPage, TheListScrollsToItsLastRowAndNoFurther) {
  for (int i = 1; i <= 10; ++i) copy(QStringLiteral("t%1").arg(i));
  auto view = makeView();
  // Names are matched whole: t10 is on screen at the top, yet "t1" is not found. Its row is last,
  // below the visible part.
  EXPECT_FALSE(control(*view, QAccessible::Button, "t1"));
  const QPointF onList = view->listRect().center();
  EXPECT_FALSE(view->scroll(onList, 30));  // already at the top
  // Scroll returns whether the list moved. The step of -1000 goes far past the end, and the last
  // row must still come to rest inside the list's rectangle.
  EXPECT_TRUE(view->scroll(onList, -1000));
  const auto last = control(*view, QAccessible::Button, "t1");
  ASSERT_TRUE(last);
  EXPECT_LE(last->rect.bottom(), view->listRect().bottom() + 0.01);
  EXPECT_FALSE(control(*view, QAccessible::Button, "t10"));
  // Clicks after the scroll, so hit testing has to use the shifted row positions.
  click(*view, *last, h.now);
  EXPECT_EQ(history.items().front().text, "t1");
}

TEST(ClipboardRowText, OneLine) {
  // A run of line breaks becomes one space and the outer white space goes, but inner spaces stay.
  // In "  indented\n  second" the break gives one space and the second line's indent two, hence
  // three.
  const std::vector<std::pair<QString, QString>> cases{
      {"plain", "plain"},
      {"two\nlines", "two lines"},
      {"blank\n\n\r\nlines dropped", "blank lines dropped"},
      {QString::fromUtf8("a\u2028b\u2029c\u0085d\ve\ff"), "a b c d e f"},
      {"\t  padded \t", "padded"},
      {"  indented\n  second", "indented   second"},
      {"\n\n", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ClipboardRow::oneLine(text), shown) << text.toStdString();
}

QImage shot(ClipboardPage& t, ClipboardView& view, const QString& name) {
  QImage image = render(view, t.h.now, 2);
  saveShot(image, name);
  return image;
}

// A page rectangle in the pixels of a 2x image.
QRect pixels(QRectF r) { return QRectF(r.topLeft() * 2, r.size() * 2).toAlignedRect(); }

// The limit on red keeps white or grey text from counting as green. The region is first clipped to
// the image, and an empty one gives false.
bool anyGreen(const QImage& image, QRect region) {
  region &= image.rect();
  for (int x = region.left(); x <= region.right(); ++x)
    for (int y = region.top(); y <= region.bottom(); ++y) {
      const QRgb c = image.pixel(x, y);
      if (qGreen(c) > 150 && qRed(c) < 120) return true;
    }
  return false;
}

TEST_F(ClipboardPage, Drawings) {
  h.pageSize = QSizeF(500, 260);  // tall enough to show every row
  h.state.clipboardEnabled.set(false);
  auto view = makeView();
  const QImage off = shot(*this, *view, "clipboard-off@2x.png");
  // Images are at twice the page's scale, so this strip is page x 96 to 196 over the full height
  // of 260.
  EXPECT_TRUE(anyBright(off, QRect(96 * 2, 0, 200, 520)));
  h.state.clipboardEnabled.set(true);
  const QImage empty = shot(*this, *view, "clipboard-empty@2x.png");
  EXPECT_TRUE(anyBright(empty, QRect(96 * 2, 0, 200, 520)));
  EXPECT_FALSE(anyBright(empty, QRect(0, 0, 90 * 2, 520)));  // clear of the mascot

  // Seven plain texts and three special ones make ten rows: one with line breaks, one of 400 wide
  // letters, and one that is clicked. That last one is already on top, so the click leaves the
  // order as it is.
  for (int i = 1; i <= 7; ++i) copy(QStringLiteral("copied text %1").arg(i));
  copy("first line\n\nsecond line\nthird");
  copy(QString(400, u'W'));
  copy("the one copied again");
  wall = wall.addSecs(5 * 60);
  click(*view, *control(*view, QAccessible::Button, "the one copied again"), h.now);
  // Half a second after the click the marker is between its fades and drawn at full strength.
  h.now += 0.5;
  const QImage list = shot(*this, *view, "clipboard-ten-rows@2x.png");
  ASSERT_EQ(history.items().size(), 10);
  const QRectF top = view->rowRect(0);
  const QRectF second = view->rowRect(1);
  // The marker is green and on the copied row only.
  auto trailing = [](QRectF row) { return QRectF(row.right() - 60, row.top(), 60, row.height()); };
  EXPECT_TRUE(anyGreen(list, pixels(trailing(top))));
  EXPECT_FALSE(anyGreen(list, pixels(trailing(second))));
}

}  // namespace
