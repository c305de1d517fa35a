// The teleprompter page with a real text field, offscreen: the script view
// and its model kept in step (the model's moves never come back as the
// user's, the user's scrolling and the wheel pause, a resize keeps the place
// lowered to the new end), plain text only, editing and focus, the controls
// by their accessible names, and the page laid over the open island's frame,
// saved as pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QWheelEvent>

#include "IslandConst.h"
#include "IslandTestFixture.h"
#include "PageTestSupport.h"
#include "PageTexts.h"
#include "PrompterButton.h"
#include "PrompterCoordinator.h"
#include "PrompterTextView.h"
#include "TeleprompterIslandView.h"
#include "TeleprompterPageWidget.h"

namespace {

// The text holds 30 numbered paragraphs, each ended by a newline, so it wraps well past the small
// test page and leaves room to scroll.
QString longScript() {
  QString script;
  for (int i = 1; i <= 30; ++i)
    script += QStringLiteral("Paragraph %1: good evening, tonight we look at how the river towns rebuilt after "
                             "the flood and what the new bridge means for the market.\n")
                  .arg(i);
  return script;
}

// The harness holds the model state and the page is built on it. The destructor drops the page
// first and then drains the event queue, so whatever the teardown left queued runs while the
// harness still exists. The widget pointer is borrowed from the page and must not be used after
// that reset.
class TeleprompterPage : public ::testing::Test {
 protected:
  TeleprompterPage() {
    harness.pageSize = QSizeF(500, 108);
    page = harness.make(IslandView::teleprompter);
    // The cast is unchecked and relies on make() having been asked for the teleprompter view.
    widget = static_cast<TeleprompterPageWidget*>(page->widget());
    widget->resize(500, 108);
    widget->show();
    drainEvents();
  }
  ~TeleprompterPage() override {
    page.reset();
    drainEvents();
  }

  TeleprompterModel& model() { return harness.state.teleprompter; }
  PrompterTextView& text() { return *widget->textView(); }
  QScrollBar& bar() { return *text().verticalScrollBar(); }
  // Searches all descendants for the first widget of type W with this accessible name. The default
  // type covers buttons; a slider or plain widget needs W spelled out. A miss records a failure
  // and returns null, which callers here dereference without checking.
  template <typename W = QAbstractButton>
  W* named(const QString& name) {
    for (W* w : widget->findChildren<W*>())
      if (w->accessibleName() == name) return w;
    ADD_FAILURE() << "no control " << name.toStdString();
    return nullptr;
  }
  // The assertion guarantees room for the fixed offsets the tests use, up to 300. As it sits in a
  // helper, a failure leaves only this function and the test body carries on.
  void reading() {
    model().setScript(longScript());
    page->setActive(true);
    ASSERT_GT(model().maxOffset(), 500);
  }
  // Positive steps scroll down, one notch being an angle delta of -120. The event goes to the
  // viewport, where a scroll area receives its wheel input, and is delivered synchronously, so
  // results can be checked on return.
  void wheel(int steps) {
    QWheelEvent event(QPointF(50, 30), text().mapToGlobal(QPointF(50, 30)), QPoint(), QPoint(0, -120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(text().viewport(), &event);
  }

  PageHarness harness;
  std::unique_ptr<IslandPage> page;
  TeleprompterPageWidget* widget = nullptr;
};

TEST_F(TeleprompterPage, TheViewFollowsTheModelWithoutTurningItsOwnScrollingIntoASeek) {
  reading();
  model().togglePlayback();
  model().advance(3.3);  // 92.4 points
  // The bar holds whole numbers, so 92.4 shows as 92. Were that move taken for a user's seek, the
  // offset would drop to 92 and playback would stop.
  EXPECT_EQ(bar().value(), 92);
  EXPECT_TRUE(model().isPlaying());
  EXPECT_DOUBLE_EQ(model().offset(), 92.4);
}

TEST_F(TeleprompterPage, TheUsersScrollingBecomesASeekAndTheWheelPausesFirst) {
  reading();
  model().togglePlayback();
  // Moving the bar directly stands for the user: a change that did not start in the model pauses
  // and seeks.
  bar().setValue(200);
  EXPECT_FALSE(model().isPlaying());
  EXPECT_EQ(model().offset(), 200);

  model().togglePlayback();
  bool pausedBeforeMoving = false;
  // Samples the play state at the moment the bar reports its move; a check after wheel() returns
  // could not tell which came first.
  QObject::connect(&bar(), &QScrollBar::valueChanged, [&] { pausedBeforeMoving = !model().isPlaying(); });
  wheel(1);
  EXPECT_TRUE(pausedBeforeMoving);
  EXPECT_GT(model().offset(), 200);
  EXPECT_EQ(model().offset(), bar().value());
  // The play button resumes from there.
  const double there = model().offset();
  named(PageTexts::Prompter::read)->click();
  EXPECT_TRUE(model().isPlaying());
  EXPECT_EQ(model().offset(), there);
}

TEST_F(TeleprompterPage, AResizeLaysOutAgainAndKeepsThePositionLoweredToTheEnd) {
  reading();
  model().seek(300);
  // At the same width the wrapping stays, and 92 more points of height lower the end by 92: from
  // above 500 to above 408, so 300 still fits.
  widget->resize(500, 200);  // taller: the end moves up but 300 is still inside
  EXPECT_EQ(model().offset(), 300);
  const double end = model().maxOffset();
  // Starting exactly at the end means that any shortening of the text must pull the position back
  // with it.
  model().seek(end);
  widget->resize(900, 200);  // wider: fewer lines, the end rises above the place
  EXPECT_LT(model().maxOffset(), end);
  EXPECT_EQ(model().offset(), model().maxOffset());
  EXPECT_EQ(bar().value(), std::lround(model().offset()));
  EXPECT_DOUBLE_EQ(widget->coordinator().contentHeight() - text().viewport()->height(), model().maxOffset());
}

TEST_F(TeleprompterPage, AScriptIsPlainTextAndPastedRichTextArrivesPlain) {
  model().setScript(QStringLiteral("<b>Bold?</b> &amp; <i>not</i>"));
  page->setActive(true);
  EXPECT_EQ(text().toPlainText(), QStringLiteral("<b>Bold?</b> &amp; <i>not</i>"));

  // Editing has to be on before the paste, since a read-only text view ignores it.
  model().setEditing(true);
  model().setScript(QString());
  // The clipboard takes ownership of this object, so the test does not delete it. It offers both
  // HTML and plain text, to show that the plain form is chosen.
  auto* copy = new QMimeData;
  copy->setHtml(QStringLiteral("<h1 style='color:red'>Title</h1><p>Body</p>"));
  copy->setText(QStringLiteral("Title\nBody"));
  QApplication::clipboard()->setMimeData(copy);
  text().paste();
  EXPECT_EQ(model().script()(), QStringLiteral("Title\nBody"));
  EXPECT_FALSE(text().toHtml().contains(QStringLiteral("color:#ff0000")));
}

TEST_F(TeleprompterPage, EveryParagraphCarriesTheSpacingAndFontOfTheSize) {
  reading();
  // The size changes after the text is in place, so existing paragraphs must be reformatted: at 30
  // the line height value is 9.6 and the bottom margin 4.5.
  model().setFontSize(30);
  const QTextDocument* document = text().document();
  // Keeps the loop from passing on a nearly empty document.
  ASSERT_GT(document->blockCount(), 20);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 30 * 0.32) << block.blockNumber();
    EXPECT_DOUBLE_EQ(block.blockFormat().bottomMargin(), 30 * 0.15) << block.blockNumber();
    EXPECT_EQ(block.charFormat().font().weight(), QFont::Medium) << block.blockNumber();
  }
}

TEST_F(TeleprompterPage, EditingNeedsAnActivePageAndTakesTheFocusOncePerPeriod) {
  model().setScript(QStringLiteral("Hello"));
  page->setActive(false);
  // The request is kept while the page is inactive and takes effect once the page becomes active.
  model().setEditing(true);
  EXPECT_TRUE(text().isReadOnly());  // the page is not shown

  page->setActive(true);
  EXPECT_FALSE(text().isReadOnly());
  EXPECT_TRUE(text().hasFocus());
  text().clearFocus();
  page->setActive(true);  // a later update in the same period leaves the focus alone
  EXPECT_FALSE(text().hasFocus());

  // Typed text is saved and never replaced under the cursor.
  text().moveCursor(QTextCursor::End);
  text().insertPlainText(QStringLiteral(", world"));
  EXPECT_EQ(model().script()(), QStringLiteral("Hello, world"));
  EXPECT_EQ(*harness.defaults.value(TeleprompterModel::scriptKey).stringValue(), "Hello, world");
  // Five characters plus seven put the cursor at 12. Setting the whole text again from the model
  // would have sent it back to the start.
  EXPECT_EQ(text().textCursor().position(), 12);

  named(PageTexts::Prompter::finishEditing)->click();
  EXPECT_TRUE(text().isReadOnly());
  EXPECT_FALSE(model().isEditing());
  named(PageTexts::Prompter::edit)->click();
  EXPECT_TRUE(text().hasFocus());  // a new period
}

TEST_F(TeleprompterPage, TheControlsFollowTheModel) {
  auto* placeholder = widget->findChild<QLabel*>();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->isVisible());
  EXPECT_EQ(placeholder->text(), QStringLiteral("Paste or write your script here…"));
  EXPECT_FALSE(named(PageTexts::Prompter::read)->isEnabled());
  // Reading needs more than blanks, so a single space hides the placeholder yet leaves the button
  // disabled.
  model().setScript(QStringLiteral(" "));
  EXPECT_FALSE(placeholder->isVisible());  // any text hides it, also a space
  EXPECT_FALSE(named(PageTexts::Prompter::read)->isEnabled());

  // The fraction is cut off, not rounded: 28.7 reads as 28.
  model().setSpeed(28.7);
  EXPECT_EQ(named<QSlider>(PageTexts::Prompter::speed)->toolTip(),
            QStringLiteral("Scroll speed: 28 points per second"));

  // The size buttons stop at either end, each change back at the top.
  reading();
  // A click changes the size by 2, so ten clicks cover the whole range from 18 to 36 and the
  // surplus ones test the stop.
  for (int i = 0; i < 10; ++i) named(PageTexts::Prompter::larger)->click();
  EXPECT_EQ(model().fontSize()(), 36);
  // Moves off the top first, so that the return to 0 can be seen.
  model().seek(100);
  named(PageTexts::Prompter::smaller)->click();
  EXPECT_EQ(model().fontSize()(), 34);
  EXPECT_EQ(model().offset(), 0);
  for (int i = 0; i < 10; ++i) named(PageTexts::Prompter::smaller)->click();
  EXPECT_EQ(model().fontSize()(), 18);

  auto* info = named<QWidget>(PageTexts::Prompter::sharingInformation);
  EXPECT_EQ(info->toolTip(), PageTexts::Prompter::sharingDetail);
  model().shortcutNotice.set(
      QStringLiteral("Hide shortcut unavailable. Use Escape while Tovik has focus, or switch to Home."));
  EXPECT_EQ(info->toolTip(),
            QStringLiteral("Hide shortcut unavailable. Use Escape while Tovik has focus, or switch to Home."));
}

// The page in the open island: its widgets lie over the page's frame.
class TeleprompterInIsland : public IslandFixture {
 protected:
  void SetUp() override { holdStillForPictures(); }
  void open() {
    controller->expand(IslandView::teleprompter);
    settleDrawing();
    drainEvents();
  }
  // Renders at two pixels per point onto a plain backdrop, then crops a strip 540 points wide,
  // centred with 90 left on either side of 720, and 20 points taller than the view. copy() counts
  // in pixels, hence the doubling.
  QImage island() {
    const double h = IslandConst::viewLayout(IslandView::teleprompter).height;
    QImage image(QSize(720, 340) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x5B, 0x7D, 0xB1));
    controller->rootView()->render(&image);
    return image.copy(QRectF(QPointF(90, 0) * 2, QSizeF(540, h + 20) * 2).toAlignedRect());
  }
  PrompterTextView* text() { return controller->rootView()->findChild<PrompterTextView*>(); }
};

TEST_F(TeleprompterInIsland, TheScriptViewLiesOverThePageFrameAndIsDrawnThere) {
  open();
  PrompterTextView* view = text();
  ASSERT_NE(view, nullptr);
  QWidget* pageWidget = view->parentWidget();
  EXPECT_TRUE(pageWidget->isVisible());
  const QRectF frame = controller->rootView()->container().pageFrame(clock.now());
  EXPECT_EQ(pageWidget->geometry(), frame.toAlignedRect());
  // The script view leaves 28 points of the page's height free.
  EXPECT_EQ(view->geometry().height(), frame.toAlignedRect().height() - 28);
  saveShot(island(), QStringLiteral("teleprompter-empty@2x.png"));

  state.teleprompter.setScript(longScript());
  state.teleprompter.setEditing(false);
  settleDrawing();
  saveShot(island(), QStringLiteral("teleprompter-reading-24@2x.png"));

  state.teleprompter.setFontSize(36);
  state.teleprompter.setEditing(true);
  settleDrawing();
  EXPECT_FALSE(view->isReadOnly());
  saveShot(island(), QStringLiteral("teleprompter-editing-36@2x.png"));

  // The test leaves editing switched on here, so the read-only state below comes from leaving the
  // page.
  controller->expand(IslandView::overview);
  settleDrawing();
  EXPECT_FALSE(pageWidget->isVisible());
  EXPECT_TRUE(view->isReadOnly());  // no longer the current page
}

}  // namespace
