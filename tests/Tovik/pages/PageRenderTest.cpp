// The pages in the open island as a person sees them, saved as PNG files
// under the build folder (screenshots/pages/) at 1x and 2x: every page
// through the switch, and the variants of the pages built so far. Also the
// pointer through the island's own view: the header's settings button opens
// the settings page, whose controls then take clicks and drags.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMouseEvent>

#include "CapsuleButton.h"
#include "CardBackground.h"
#include "IslandConst.h"
#include "IslandTestFixture.h"
#include "PageTestSupport.h"

namespace {

// Each picture test follows one cycle: set values in the inherited `state`, open a page through
// the controller, let drawing and events settle, then save what the island shows. Pointer tests
// send real mouse events to the controller's root view, so a click passes through the view, the
// container and the page before it reaches the store. Settling between steps matters because a
// page that is still fading takes no pointer input.
class PageRender : public IslandFixture {
 protected:
  void SetUp() override { holdStillForPictures(); }
  void settle(double seconds = 2) {
    settleDrawing(seconds);
    drainEvents();
  }
  void open(IslandView page) {
    controller->expand(page);
    settle();
  }
  void shoot(const QString& name) {
    for (double scale : {1.0, 2.0}) saveShot(islandShot(scale), QStringLiteral("%1@%2x.png").arg(name).arg(int(scale)));
  }
  IslandContainer& container() { return controller->rootView()->container(); }
  // Looks among the settled page's controls and returns a point in the view's coordinates, ready
  // for `mouse`. Role and name are both needed: on the settings page a slider and a check box
  // share the name "Sound". A missing control fails the test without stopping it, and later clicks
  // then land at (0, 0).
  QPointF centreOf(QAccessible::Role role, const QString& name) {
    for (const auto& c : container().pageControls(clock.now()))
      if (c.role == role && c.name == name) return c.rect.center();
    ADD_FAILURE() << "no control " << name.toStdString();
    return {};
  }
  // Qt tells the button that caused an event from the buttons held during it. A move is caused by
  // no button but still holds the left one, which makes it a drag; a release names its button but
  // no longer holds it. `sendEvent` delivers at once, so the handlers have run when this returns.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* view = controller->rootView();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
  }
  void clickAt(QPointF at) {
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
    settle(1);
  }
};

}  // namespace

TEST_F(PageRender, EveryPageThroughTheSwitch) {
  // The note and the attention notice are filled before the loop, so that those two pages have
  // something to show when their turn comes.
  state.noteMessage.set(QStringLiteral("Sent to ada@example.com"));
  CodexAttentionNotice notice;
  notice.id = QStringLiteral("n1");
  state.codexAttention.set(notice);
  for (IslandView page : IslandViews::allCases) {
    const std::string_view name = IslandViews::rawValue(page);
    SCOPED_TRACE(name);
    open(page);
    // The length is passed along because a `string_view` need not end in a null character.
    shoot(QStringLiteral("page-%1").arg(QLatin1String(name.data(), name.size())));
  }
}

TEST_F(PageRender, NoteAndSettingsVariants) {
  open(IslandView::note);
  shoot(QStringLiteral("note-without-text"));
  // Tags and an ampersand are characters that rich text treats specially; the picture shows how
  // the page draws them.
  state.noteMessage.set(QStringLiteral("<b>Sent</b> to bob & you"));
  settle();
  shoot(QStringLiteral("note-with-markup"));

  open(IslandView::settings);
  for (double choice : AppState::autoCloseChoices) {
    state.autoCloseInterval.set(choice);
    settle();
    shoot(QStringLiteral("settings-auto-close-%1s").arg(choice));
  }
  state.soundEnabled.set(false);
  settle();
  shoot(QStringLiteral("settings-sound-off"));
  // Sound goes back on first, since the slider is dimmed while it is off. The two stored values
  // then lie outside what the controls offer: 45 s is not among the choices, and 0.5 is past the
  // slider's upper bound of 0.2.
  state.soundEnabled.set(true);
  state.autoCloseInterval.set(45);
  state.soundVolume.set(0.5);
  settle();
  shoot(QStringLiteral("settings-stored-45s-and-0.5"));
}

TEST_F(PageRender, CardWashesAndButtons) {
  testApplication();
  std::vector<std::pair<QString, std::optional<CardBackground::Wash>>> washes{{"none", std::nullopt}};
  const char* names[] = {"red", "green", "pink", "amber", "cyan", "indigo", "soft"};
  // The wash's enum value is the index into `names`, so the names must stay in enum order, and a
  // new wash needs a name here or the lookup runs past the array.
  for (CardBackground::Wash w : CardBackground::allWashes) washes.emplace_back(names[int(w)], w);
  const CapsuleButton buttons[] = {PrimaryButton("Send", std::nullopt, {}), PrimaryButton("Send", "⌘⏎", {}),
                                   SecondaryButton("Cancel", std::nullopt, {}), SecondaryButton("Cancel", "esc", {})};
  for (double scale : {1.0, 2.0}) {
    // The size is 1080 by 780 points, so the 2x sheet has 2160 by 1560 pixels. With the device
    // pixel ratio set, the drawing below uses the same point coordinates at both scales.
    QImage sheet(QSizeF(540 * 2, 180 * 4 + 60) .toSize() * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < washes.size(); ++i) {
      // Two columns, filled row by row: index 5 goes to column 1, row 2, with its corner at (550,
      // 380). Four rows end at 740, where the buttons start.
      const QRectF frame(10 + (i % 2) * 540, 20 + (i / 2) * 180, 520, 160);
      CardBackground(washes[i].second).paint(p, frame);
      p.setPen(Qt::white);
      p.drawText(frame.topLeft() + QPointF(14, 24), washes[i].first);
    }
    double x = 10;
    for (const CapsuleButton& b : buttons) {
      b.paint(p, QPointF(x, 20 + 4 * 180));
      x += b.size().width() + 16;
    }
    p.end();
    saveShot(sheet, QStringLiteral("card-washes-and-buttons@%1x.png").arg(int(scale)));
  }
}

TEST_F(PageRender, HeaderButtonOpensSettingsWhoseControlsTakeThePointer) {
  open(IslandView::overview);
  const QRectF button = container().contentView().header().buttonRect(IslandHeader::Button::settings);
  // The button's rectangle is relative to the header, the header's frame to the content view, and
  // the content frame to the island's view. Adding both corners turns the button's centre into a
  // point that `mouse` can send.
  const QPointF origin = container().contentFrame(clock.now()).topLeft() + container().contentView().headerFrame().topLeft();
  clickAt(origin + button.center());
  EXPECT_EQ(state.view(), IslandView::settings);
  settle();

  // A drag from the track to beyond its end writes the upper bound.
  const QPointF slider = centreOf(QAccessible::Slider, "Sound");
  EXPECT_TRUE(container().pageTakesPress(slider, clock.now()));
  // The middle of a track running from 0 to 0.2 stands for 0.1, and the press alone must already
  // write it.
  mouse(QEvent::MouseButtonPress, slider);
  EXPECT_NEAR(state.soundVolume(), 0.1, 0.01);
  // 200 points to the right is well past the end of the track, and the pointer also leaves it
  // downwards. The drag goes on regardless, and the value stops at exactly 0.2.
  mouse(QEvent::MouseMove, slider + QPointF(200, 10));
  mouse(QEvent::MouseButtonRelease, slider + QPointF(200, 10));
  EXPECT_EQ(state.soundVolume(), 0.2);

  clickAt(centreOf(QAccessible::RadioButton, "30s"));
  EXPECT_EQ(state.autoCloseInterval(), 30);
  clickAt(centreOf(QAccessible::CheckBox, "Sound"));
  EXPECT_FALSE(state.soundEnabled());
  record({NotificationName::openFullSettings});
  clickAt(centreOf(QAccessible::Button, "All settings"));
  EXPECT_EQ(postedNames(), QStringList{NotificationName::openFullSettings});
  // The clicks must have reached the stored defaults too, not just the state in memory.
  EXPECT_EQ(defaults.value("autoCloseInterval").numberValue(), 30);
  EXPECT_EQ(defaults.value("soundEnabled").boolValue(), false);
  shoot(QStringLiteral("settings-after-clicks"));
}

TEST_F(PageRender, PagesHearWhenTheyAppearAndHaveFadedOut) {
  open(IslandView::settings);
  IslandContentView& content = container().contentView();
  EXPECT_EQ(content.currentPage(), IslandView::settings);
  // While the page fades, no page takes the pointer; once settled, the new one does.
  controller->expand(IslandView::note);
  // `settle` would run the fade to its end. Syncing the view and moving the clock by only 0.05 s
  // stops in the middle, where the old page is still partly visible and no page counts as settled.
  drainEvents();
  controller->rootView()->sync();
  clock.advance(0.05);
  EXPECT_EQ(container().settledPage(clock.now()), nullptr);
  EXPECT_GT(content.pageOpacity(IslandView::settings, clock.now()), 0);
  settle();
  EXPECT_EQ(container().settledPage(clock.now()), &content.page(IslandView::note));
  EXPECT_TRUE(container().pageControls(clock.now()).empty());
}

// What assistive technology sees of the island: the settled page's controls
// as children of the island view, pressed by name.
TEST_F(PageRender, ControlsArePublishedThroughQtAccessibility) {
  open(IslandView::settings);
  QAccessibleInterface* island = QAccessible::queryAccessibleInterface(controller->rootView());
  ASSERT_NE(island, nullptr);
  // Walks the island's current children on each call, so it also notices when a page change has
  // replaced them. It returns null when nothing matches both role and name.
  auto find = [&](QAccessible::Role role, const QString& name) -> QAccessibleInterface* {
    for (int i = 0; i < island->childCount(); ++i) {
      QAccessibleInterface* c = island->child(i);
      if (c && c->role() == role && c->text(QAccessible::Name) == name) return c;
    }
    return nullptr;
  };
  QAccessibleInterface* thirty = find(QAccessible::RadioButton, "30s");
  ASSERT_NE(thirty, nullptr);
  EXPECT_FALSE(thirty->state().checked);
  // Index and child must agree in both directions, because assistive tools move through the tree
  // either way.
  EXPECT_EQ(island->child(island->indexOfChild(thirty)), thirty);
  // Accessible rectangles are in screen coordinates, which is also what `childAt` expects, so no
  // mapping is needed between the two.
  const QRect onScreen = thirty->rect();
  EXPECT_EQ(island->childAt(onScreen.center().x(), onScreen.center().y()), thirty);
  ASSERT_NE(thirty->actionInterface(), nullptr);
  thirty->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(state.autoCloseInterval(), 30);
  EXPECT_TRUE(thirty->state().checked);

  QAccessibleInterface* sound = find(QAccessible::CheckBox, "Sound");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->text(QAccessible::Value), "on");
  sound->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(state.soundEnabled());
  ASSERT_NE(find(QAccessible::Slider, "Sound"), nullptr);

  record({NotificationName::openFullSettings});
  find(QAccessible::Button, "All settings")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(postedNames(), QStringList{NotificationName::openFullSettings});

  // Another page: its controls replace these (the note page has none).
  const int withSettings = island->childCount();
  open(IslandView::note);
  // The settings page publishes seven controls: the slider, the sound switch, four delays and "All
  // settings". Comparing the difference leaves room for children of the island that do not belong
  // to the page.
  EXPECT_EQ(island->childCount(), withSettings - 7);
  EXPECT_EQ(find(QAccessible::Button, "All settings"), nullptr);
}
