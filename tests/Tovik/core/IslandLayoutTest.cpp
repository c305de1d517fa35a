// The island's drawn frame: the outline, the geometry of every mode and page,
// the springs between them, the content, mascot and strip layers, the
// header, the countdown bar and the level display.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "BotPlacement.h"
#include "CountdownBar.h"
#include "IslandConst.h"
#include "IslandContainer.h"
#include "IslandShape.h"
#include "DeskToolsNotification.h"
#include "HomeGridView.h"
#include "IslandTestFixture.h"
#include "UserDefaults.h"

using State = IslandStateMachine::State;

TEST(IslandShape, RadiiFollowTheModeAndHeightWithinTheirCaps) {
  struct Case {
    IslandMode mode;
    double height;
    double corner;
    double ear;
  };
  const Case cases[] = {
      {IslandMode::hidden, 32, 8, 0},   {IslandMode::compact, 32, 8, 6},  {IslandMode::compact, 48, 10, 8},
      {IslandMode::compact, 24, 6, 4.5}, {IslandMode::expanded, 160, 20, 12},
  };
  for (const Case& c : cases) {
    const IslandGeometry g{c.mode, IslandView::overview, 300, c.height};
    EXPECT_DOUBLE_EQ(g.cornerRadius(), c.corner);
    EXPECT_DOUBLE_EQ(g.earRadius(), c.ear);
  }
}

TEST(IslandShape, TheOutlineHangsFromTheTopWithEarsAndRoundedBottomCorners) {
  const IslandShape s{276, 32, 8, 6};
  const QPainterPath path = s.path();
  EXPECT_EQ(path.boundingRect(), QRectF(-6, 0, 276 + 12, 32));
  EXPECT_TRUE(path.contains(QPointF(138, 16)));
  EXPECT_TRUE(path.contains(QPointF(-1, 0.5)));        // the ear along the top edge
  EXPECT_FALSE(path.contains(QPointF(-3, 5)));         // under the concave ear
  EXPECT_FALSE(path.contains(QPointF(0.8, 31.2)));     // the rounded bottom-left corner
  EXPECT_TRUE(path.contains(QPointF(4, 28)));

  EXPECT_TRUE(IslandShape({0, 32, 8, 6}).path().isEmpty());
  EXPECT_TRUE(IslandShape({276, -1, 8, 6}).path().isEmpty());
  // Radii too large for the shape are cut down to fit.
  const QPainterPath squat = IslandShape{40, 20, 50, 50}.path();
  EXPECT_EQ(squat.boundingRect(), QRectF(-10, 0, 60, 20));  // corner 10, ear 20 − 10
}

TEST(IslandShape, APullStretchesTheOpenIslandButNeverSquashesItBelowSeventyPercent) {
  const IslandGeometry open{IslandMode::expanded, IslandView::overview, 520, 160};
  EXPECT_DOUBLE_EQ(open.shape(18.5).height, 178.5);
  EXPECT_DOUBLE_EQ(open.shape(-100).height, 112);
  EXPECT_DOUBLE_EQ(open.shape(0).width, 520);
}

class IslandLayout : public IslandFixture {
 protected:
  void SetUp() override {
    makeController();
    collapseOnce();
    // On the island, a button held: it neither opens by hovering nor closes
    // when a page changes.
    input.setButtonsDown(true);
    pointerAt(QPointF(360, 20));
    settle();
  }
  IslandContainer& container() { return controller->rootView()->container(); }
  void settle() {
    drainEvents();
    controller->rootView()->sync();
    clock.advance(2);
  }
  double now() const { return clock.now(); }
  // The overview open and at rest, drawn once: when its next step is due.
  double overviewDrawnUntilItsNextStep(QImage& image) {
    controller->expand(IslandView::overview);
    settle();
    controller->rootView()->render(&image);
    drainEvents();
    const auto due = container().nextPageRedraw(now());
    EXPECT_TRUE(due.has_value());
    return due.value_or(now());
  }
};

TEST_F(IslandLayout, EveryModeAndPageHasItsSizeAndMascotPlace) {
  EXPECT_EQ(container().geometry(), (IslandGeometry{IslandMode::compact, IslandView::overview, 276, 32}));
  EXPECT_EQ(container().drawnFrame(now()), QRectF(222, 0, 276, 32));
  const auto rest = container().drawnMascot(now());
  EXPECT_EQ(QPointF(rest.x, rest.y), QPointF(22, 16));
  EXPECT_EQ(rest.diameter, 20);

  for (IslandView page : IslandViews::allCases) {
    SCOPED_TRACE(IslandViews::rawValue(page));
    controller->expand(page);
    settle();
    const ViewLayout& row = IslandConst::viewLayout(page);
    EXPECT_EQ(container().drawnFrame(now()), QRectF(100, 0, 520, row.height));
    EXPECT_EQ(container().contentFrameSize(), QSizeF(520, row.height));
    const auto m = container().drawnMascot(now());
    const double x = page == IslandView::uploading ? BotPlacement::uploadingX(state, now())
                                                   : row.botX;
    EXPECT_NEAR(m.x, x, 1e-6);
    EXPECT_NEAR(m.y, row.botY.value_or((row.height - 52) / 2 + 42), 1e-6);
    EXPECT_NEAR(m.diameter, row.botDiameter, 1e-6);
    controller->collapse();
  }
}

TEST_F(IslandLayout, OpeningLaysTheContentOutAtOnceWhileTheBodySpringsOpen) {
  controller->expand(IslandView::mail);
  controller->rootView()->sync();
  const double t0 = now();
  EXPECT_EQ(container().contentFrame(t0), QRectF(100, 0, 520, 246));  // final size at once
  EXPECT_EQ(container().drawnFrame(t0), QRectF(222, 0, 276, 32));      // the body starts small
  EXPECT_EQ(container().contentShown(t0), 0);

  clock.advance(0.1);
  const QRectF mid = container().drawnFrame(now());
  EXPECT_GT(mid.width(), 276);
  EXPECT_LT(mid.width(), 520);
  EXPECT_NEAR(mid.center().x(), 360, 1e-6);  // always centred
  EXPECT_GT(container().contentShown(now()), 0);  // fading in after 0.06 s
  EXPECT_TRUE(container().isAnimating(now()));

  clock.advance(1);
  EXPECT_EQ(container().drawnFrame(now()), QRectF(100, 0, 520, 246));
  EXPECT_EQ(container().contentShown(now()), 1);
  EXPECT_TRUE(container().onlyMascotMoves(now()));

  // A page change while open animates body and content frame together.
  state.view.set(IslandView::clipboard);
  controller->rootView()->sync();
  clock.advance(0.1);
  const double h = container().drawnFrame(now()).height();
  EXPECT_GT(h, 160);
  EXPECT_LT(h, 246);
  EXPECT_NEAR(container().contentFrame(now()).height(), h, 1e-6);

  // Closing: the close spring, and the content fades out in 0.1 s.
  settle();
  controller->collapse();
  controller->rootView()->sync();
  clock.advance(0.11);
  EXPECT_EQ(container().contentShown(now()), 0);
  EXPECT_GT(container().drawnFrame(now()).height(), 32);
  settle();
  EXPECT_EQ(container().drawnFrame(now()), QRectF(222, 0, 276, 32));
}

TEST_F(IslandLayout, ALiveNoticeWidensTheRestingIslandOnly) {
  state.hud.set(NotchHUD{NotchHUD::Kind::volume, 0.5, false});
  settle();
  EXPECT_EQ(container().drawnFrame(now()), QRectF(222 - 64, 0, 276 + 128, 32));
  state.hud.set(std::nullopt);
  state.banner.set(NotchBanner{QUuid::createUuid(), "bolt", "Charging", "#FFFFFF"});
  settle();
  EXPECT_EQ(container().drawnFrame(now()).width(), 404);
  controller->expand(IslandView::overview);
  settle();
  EXPECT_EQ(container().drawnFrame(now()).width(), 520);
}

TEST_F(IslandLayout, APullStretchesTheDrawnIslandAndSpringsBack) {
  controller->expand(IslandView::overview);
  settle();
  state.islandPull.set(18);
  controller->rootView()->sync();
  EXPECT_EQ(container().drawnShape(now()).height, 178);
  state.islandPull.set(0);
  controller->rootView()->sync();
  clock.advance(0.05);
  EXPECT_GT(container().drawnShape(now()).height, 160);
  settle();
  EXPECT_EQ(container().drawnShape(now()).height, 160);

  controller->collapse();
  settle();
  state.islandPull.set(18);  // no effect at rest
  controller->rootView()->sync();
  EXPECT_EQ(container().drawnShape(now()).height, 32);
  state.islandPull.set(0);
}

TEST_F(IslandLayout, LeavingTheDropPagesEndsTheDropSequence) {
  auto& upload = UploadSequenceEngine::shared();
  controller->expand(IslandView::upload);
  settle();
  upload.isActive = true;
  upload.dropID = QUuid::createUuid();
  state.view.set(IslandView::uploading);
  settle();
  EXPECT_TRUE(upload.isActive);
  EXPECT_EQ(container().content(), IslandContainer::Content::upload);
  EXPECT_EQ(container().mascotOpacity(now()), 0);  // the drop animation has its own
  state.view.set(IslandView::clipboard);
  settle();
  EXPECT_FALSE(upload.isActive);
  EXPECT_FALSE(upload.dropID);
  EXPECT_EQ(container().content(), IslandContainer::Content::page);
  EXPECT_EQ(container().mascotOpacity(now()), 1);
}

// The shelf tab over the drop's file card leads to the shelf, done with the
// card as its own buttons are; a file dragged in over the card instead
// starts choosing anew, and the drop sequence goes on.
TEST_F(IslandLayout, TheShelfTabLeadsFromTheFileCardToTheShelf) {
  auto& upload = UploadSequenceEngine::shared();
  for (const bool dragIn : {false, true}) {
    SCOPED_TRACE(dragIn ? "a file dragged in" : "the shelf tab");
    controller->expand(IslandView::choose);
    upload.isActive = true;
    upload.dropID = QUuid::createUuid();
    settle();
    ASSERT_EQ(container().content(), IslandContainer::Content::upload);
    if (dragIn) {
      upload.enterZone(200, 20);
      state.view.set(IslandView::upload);
    } else {
      controller->rootView()->activateHeaderControl(1);  // "File shelf"
    }
    settle();
    EXPECT_EQ(state.view(), IslandView::upload);
    EXPECT_EQ(waitUntil([&] { return !upload.isActive; }, 1), !dragIn);
    settle();
    EXPECT_EQ(container().content(), dragIn ? IslandContainer::Content::upload : IslandContainer::Content::page);
    upload.clear();
    controller->collapse();
    settle();
  }
}

TEST_F(IslandLayout, TheMascotIsHiddenWhereThereIsNoneAndWhileDraggedOut) {
  controller->expand(IslandView::teleprompter);
  settle();
  EXPECT_FALSE(BotPlacement::isDrawn(IslandMode::expanded, IslandView::teleprompter));
  state.view.set(IslandView::overview);
  settle();
  state.isDraggingBot.set(true);
  EXPECT_EQ(container().mascotOpacity(now()), 0);
  state.isDraggingBot.set(false);
  // Compact canvas: 33.3 wide, 73.3 high, centred 20 above the mascot.
  EXPECT_EQ(BotPlacement::canvasFrame(IslandView::overview, 22, 16, 20).size().toSize(), QSize(33, 73));
  EXPECT_NEAR(BotPlacement::canvasFrame(IslandView::overview, 22, 16, 20).center().y(), -4, 1e-9);
}

TEST_F(IslandLayout, TheUploadingMascotRidesTheTrackByElapsedTime) {
  state.uploadDuration = 2;
  state.uploadStartTime.reset();
  EXPECT_EQ(BotPlacement::uploadingX(state, 100), 36);
  state.uploadStartTime = 95;
  EXPECT_EQ(BotPlacement::uploadingX(state, 100), 484);
  state.uploadStartTime = 99;
  EXPECT_DOUBLE_EQ(BotPlacement::uploadingX(state, 100), 36 + 448 * 0.75);
  state.uploadStartTime.reset();
}

TEST_F(IslandLayout, TheCountdownBarShowsTheLastSecondsOfAPendingClose) {
  CountdownBar bar(state);
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_FALSE(bar.updateBar(now));  // nothing pending
  controller->expand(IslandView::upload);
  state.closeCountdown = 15;  // shows for the last 9 seconds
  state.closeDeadline = now.addSecs(12);
  bar.updateBar(now);
  EXPECT_EQ(bar.barWidth(), 0);
  state.closeDeadline = now.addMSecs(4500);
  EXPECT_TRUE(bar.updateBar(now));
  EXPECT_NEAR(bar.barWidth(), 80, 0.01);
  EXPECT_EQ(bar.barRect(520, 160), QRectF(220, 158, 80, 2));
  state.closeCountdown = 30;  // never more than the last 10 seconds
  state.closeDeadline = now.addMSecs(5000);
  bar.updateBar(now);
  EXPECT_NEAR(bar.barWidth(), 80, 0.01);
  state.closeDeadline = now.addSecs(-1);
  bar.updateBar(now);
  EXPECT_EQ(bar.barWidth(), 0);
  state.closeDeadline = now.addSecs(2);
  controller->collapse();
  bar.updateBar(now);
  EXPECT_EQ(bar.barWidth(), 0);  // only while open
  state.closeDeadline.reset();
}

TEST_F(IslandLayout, TheHeaderLightsTabsShowsTheDotAndWorksItsButtons) {
  controller->expand(IslandView::nowPlaying);
  settle();
  IslandHeader& header = container().contentView().header();
  const auto& tabs = header.tabs();
  ASSERT_EQ(tabs.size(), 4u);
  EXPECT_EQ(tabs[0].rect, QRectF(14, 6, 30, 22));
  EXPECT_EQ(tabs[3].rect, QRectF(14 + 3 * 35, 6, 30, 22));
  EXPECT_EQ(header.buttonRect(IslandHeader::Button::sound).right(), 520 - 16);
  for (IslandView v : {IslandView::overview, IslandView::empty, IslandView::nowPlaying, IslandView::upNext}) {
    state.view.set(v);
    EXPECT_TRUE(tabs[0].isOn(state));
  }
  state.view.set(IslandView::attention);
  EXPECT_TRUE(tabs[3].isOn(state));
  state.codexAttention.set(CodexAttentionNotice{"n1", "root", std::nullopt, "Review", "", "/p", std::nullopt, false});
  EXPECT_FALSE(tabs[3].showsAttentionDot(state));  // hidden on the attention page
  state.view.set(IslandView::clipboard);
  EXPECT_TRUE(tabs[3].showsAttentionDot(state));
  EXPECT_TRUE(tabs[2].isOn(state));
  EXPECT_EQ(tabs[2].labelColor(state), QColor(0xF5, 0xF6, 0xF8));
  EXPECT_EQ(tabs[1].labelColor(state), QColor(0x8E, 0x93, 0x9C));

  // A click on the file shelf tab, through the island's window.
  settle();
  const QPointF shelf = container().contentFrame(now()).topLeft() + QPointF(0, 8) + tabs[1].rect.center();
  EXPECT_EQ(container().toolTipAt(shelf, now()), "File shelf");
  EXPECT_TRUE(container().click(shelf, now()));
  EXPECT_EQ(state.view(), IslandView::upload);

  // Muting stores the preference at once; the tooltip follows.
  const QPointF sound = container().contentFrame(now()).topLeft() + QPointF(0, 8) +
                        header.buttonRect(IslandHeader::Button::sound).center();
  EXPECT_EQ(container().toolTipAt(sound, now()), "Mute Tovik");
  container().click(sound, now());
  EXPECT_FALSE(state.soundEnabled());
  EXPECT_EQ(defaults.value("soundEnabled"), CodexJSON(false));
  EXPECT_EQ(container().toolTipAt(sound, now()), "Unmute Tovik");

  record({NotificationName::openTeleprompter});
  container().click(container().contentFrame(now()).topLeft() + QPointF(0, 8) +
                        header.buttonRect(IslandHeader::Button::teleprompter).center(),
                    now());
  EXPECT_EQ(postedNames(), QStringList{NotificationName::openTeleprompter});
  container().click(container().contentFrame(now()).topLeft() + QPointF(0, 8) +
                        header.buttonRect(IslandHeader::Button::settings).center(),
                    now());
  EXPECT_EQ(state.view(), IslandView::settings);
}

TEST_F(IslandLayout, TheHeaderControlsAreListedNamedAndPressedThroughAccessibility) {
  controller->showWindow();
  QAccessibleInterface* island = QAccessible::queryAccessibleInterface(controller->rootView());
  ASSERT_NE(island, nullptr);
  auto controls = [&] {
    std::vector<QAccessibleInterface*> out;
    for (int i = 0; i < island->childCount(); ++i) out.push_back(island->child(i));
    return out;
  };
  auto named = [&](const QString& name) -> QAccessibleInterface* {
    for (QAccessibleInterface* c : controls())
      if (c->text(QAccessible::Name) == name) return c;
    return nullptr;
  };
  // Closed: the controls are there but hidden.
  for (QAccessibleInterface* c : controls()) EXPECT_TRUE(c->state().invisible) << c->text(QAccessible::Name).toStdString();

  controller->expand(IslandView::overview);
  settle();
  QStringList names;
  for (QAccessibleInterface* c : controls()) {
    names << c->text(QAccessible::Name);
    EXPECT_FALSE(c->state().invisible) << names.back().toStdString();
    EXPECT_EQ(c->parent(), island);
  }
  // The header's controls come first; the overview page's home tiles follow.
  EXPECT_EQ(names.mid(0, 7), (QStringList{"Overview", "File shelf", "Clipboard", "Tovik Team", "Open teleprompter",
                                          "Settings", "Mute Tovik"}));
  EXPECT_EQ(names.size(), 9);
  EXPECT_EQ(named("File shelf")->role(), QAccessible::PageTab);
  EXPECT_EQ(named("Settings")->role(), QAccessible::Button);
  EXPECT_TRUE(named("Overview")->state().selected);

  // Each is where it is drawn: the point there belongs to the same control.
  const QRect shelf = named("File shelf")->rect();
  const QPointF inPanel = QPointF(shelf.center()) - QPointF(controller->islandPanel()->pos());
  EXPECT_EQ(container().toolTipAt(inPanel, now()), "File shelf");
  EXPECT_EQ(island->childAt(shelf.center().x(), shelf.center().y()), named("File shelf"));

  // Pressing works as a click does, and the names follow the state.
  QAccessibleInterface* mute = named("Mute Tovik");
  mute->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(state.soundEnabled());
  EXPECT_EQ(mute->text(QAccessible::Name), "Unmute Tovik");
  named("File shelf")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(state.view(), IslandView::upload);
  EXPECT_TRUE(named("File shelf")->state().selected);
}

TEST_F(IslandLayout, TheHeaderHidesOnTheConfusedPageAndPagesCrossFade) {
  controller->expand(IslandView::overview);
  settle();
  IslandContentView& content = container().contentView();
  state.view.set(IslandView::confused);
  controller->rootView()->sync();
  clock.advance(0.1);
  // The old page fades first; the new one waits 0.16 s.
  EXPECT_LT(content.pageOpacity(IslandView::overview, now()), 1);
  EXPECT_EQ(content.pageOpacity(IslandView::confused, now()), 0);
  clock.advance(1);
  EXPECT_EQ(content.pageOpacity(IslandView::overview, now()), 0);
  EXPECT_EQ(content.pageOpacity(IslandView::confused, now()), 1);
  EXPECT_EQ(content.headerOpacity(now()), 0);
  EXPECT_EQ(content.headerFrame().height(), 34);
}

TEST_F(IslandLayout, APageComingInIsDrawnIntoItsLayerBetweenFramesNotInOne) {
  // Also the greeting's empty page, which the pages show as they fade out
  // under the greeting.
  for (IslandView next : {IslandView::empty, IslandView::greeting}) {
    SCOPED_TRACE(std::string(IslandViews::rawValue(next)));
    controller->expand(IslandView::overview);
    settle();
    state.view.set(next);
    controller->rootView()->sync();
    clock.advance(1.0 / 60);
    QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
    controller->rootView()->render(&image);
    // The first frame of the change leaves the new page for after it.
    EXPECT_TRUE(container().layerWanted(now()));
    drainEvents();
    EXPECT_FALSE(container().layerWanted(now()));
  }
  // A change of what the page shows asks for it again.
  container().contentView().setSize(container().contentView().size() + QSizeF(0, 1));
  EXPECT_TRUE(container().layerWanted(now()));
}

TEST_F(IslandLayout, AMomentThatCameWhileTheIslandWasClosedIsDrawnBetweenFramesNotInOne) {
  QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
  controller->expand(IslandView::overview);
  settle();
  controller->rootView()->render(&image);
  controller->collapse();
  settle();
  clock.advance(2);  // the clock tile's next second has come and gone
  controller->expand(IslandView::overview);
  controller->rootView()->sync();
  clock.advance(1.0 / 60);
  controller->rootView()->render(&image);
  EXPECT_TRUE(container().layerWanted(now()));
  drainEvents();
  EXPECT_FALSE(container().layerWanted(now()));
}

// The page's own step (the clock tile's next second) coming before the next
// frame is drawn between frames, and reaches the screen at its moment.
TEST_F(IslandLayout, AStepDueByTheNextFrameIsDrawnBetweenFramesAndShownAtItsMoment) {
  QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
  const double due = overviewDrawnUntilItsNextStep(image);
  IslandContentView& content = container().contentView();
  clock.advance(due - now() - 0.005);  // the last frame before it
  controller->rootView()->render(&image);
  const qint64 shown = content.pageLayerKey(IslandView::overview);
  EXPECT_TRUE(container().layerWanted(now()));
  drainEvents();
  const qint64 drawn = content.pageLayerKey(IslandView::overview);
  EXPECT_NE(drawn, shown) << "the step was left for the frame";
  EXPECT_TRUE(container().pageRedrawArea(now()).isEmpty()) << "shown before its moment";

  clock.advance(0.005);
  EXPECT_FALSE(container().pageRedrawArea(now()).isEmpty()) << "its moment came unseen";
  controller->rootView()->render(&image);
  EXPECT_EQ(content.pageLayerKey(IslandView::overview), drawn) << "the frame drew the step again";
  EXPECT_TRUE(container().pageRedrawArea(now()).isEmpty()) << "shown, and still due";
}

// On a busy machine the drawing between frames can come after the moment
// the frames planned for: drawn then, the step is still shown by a frame.
TEST_F(IslandLayout, AStepDrawnBetweenFramesAfterItsMomentIsStillShown) {
  QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
  const double due = overviewDrawnUntilItsNextStep(image);
  IslandContentView& content = container().contentView();
  clock.advance(due - now() + 0.005);  // past it, no frame drawn yet
  const qint64 shown = content.pageLayerKey(IslandView::overview);
  ASSERT_TRUE(container().layerWanted(now()));
  container().prepareLayer(2, now());
  EXPECT_NE(content.pageLayerKey(IslandView::overview), shown) << "the step was not drawn";
  EXPECT_FALSE(container().pageRedrawArea(now()).isEmpty()) << "drawn, and never to be shown";
  controller->rootView()->render(&image);
  EXPECT_TRUE(container().pageRedrawArea(now()).isEmpty()) << "shown, and still due";
}

// A page tells what its next step changes (a clock's second hand), for that
// step's moment. Seen again long after it (the island was closed across a
// minute's turn), it has missed the steps that came after, whatever they
// changed: the whole page is drawn again, and so shown.
TEST_F(IslandLayout, APageSeenAgainLongAfterItsStepIsDrawnWhole) {
  QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
  const double due = overviewDrawnUntilItsNextStep(image);
  IslandContentView& content = container().contentView();
  const QRectF page = content.pagesFrame();
  clock.advance(due - now());
  const QRectF step = content.dueRedrawArea(now());
  ASSERT_FALSE(step.isEmpty());
  EXPECT_FALSE(step.contains(page)) << "a second's step redraws the whole page";

  controller->collapse();
  settle();
  controller->expand(IslandView::overview);
  EXPECT_TRUE(content.dueRedrawArea(now()).contains(page)) << "only the last step asked for is drawn again";
}

TEST_F(IslandLayout, APageFadingOutIsShownAsItWasLastDrawnNotDrawnAgain) {
  // The team page changes as it hears it is no longer the current page.
  controller->expand(IslandView::agents);
  settle();
  QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
  auto frame = [&] {
    clock.advance(1.0 / 60);
    controller->rootView()->render(&image);
  };
  frame();
  IslandContentView& content = container().contentView();
  const qint64 shown = content.pageLayerKey(IslandView::agents);
  state.view.set(IslandView::overview);
  controller->rootView()->sync();
  frame();
  frame();
  ASSERT_GT(content.pageOpacity(IslandView::agents, now()), 0);
  EXPECT_EQ(content.pageLayerKey(IslandView::agents), shown);

  // Not drawn for a while, its layer may be old: drawn anew as it leaves.
  state.view.set(IslandView::agents);
  controller->rootView()->sync();
  settle();
  frame();
  clock.advance(5);
  const qint64 longAgo = content.pageLayerKey(IslandView::agents);
  state.view.set(IslandView::overview);
  controller->rootView()->sync();
  frame();
  EXPECT_NE(content.pageLayerKey(IslandView::agents), longAgo);
}

TEST_F(IslandLayout, TheLevelNoticeSpringsIntoTheHeader) {
  controller->expand(IslandView::overview);
  settle();
  IslandHeader& header = container().contentView().header();
  EXPECT_EQ(header.hudShown(now()), 0);
  state.hud.set(NotchHUD{NotchHUD::Kind::brightness, 0.3, false});
  controller->rootView()->sync();
  clock.advance(0.05);
  EXPECT_GT(header.hudShown(now()), 0);
  settle();
  EXPECT_NEAR(header.hudShown(now()), 1, 1e-6);
  // Centred between the tabs and the buttons.
  const QRectF capsule = header.hudRect();
  EXPECT_NEAR(capsule.center().x(), (149 + header.buttonRect(IslandHeader::Button::teleprompter).left()) / 2, 1e-6);
  EXPECT_NEAR(capsule.width(), 16 + 7 + 110 + 24, 1e-6);
}

// The pointer poll tells it, wherever the pointer comes onto the island:
// over the notice's card, a widget of its own, no move reaches the island's
// view.
TEST_F(IslandLayout, HoveringTheAttentionPageTellsTheAttentionController) {
  std::vector<std::pair<QString, bool>> hovers;
  container().onAttentionHover = [&](const QString& id, bool inside) { hovers.emplace_back(id, inside); };
  controller->expand(IslandView::attention);
  settle();
  pointerAt(QPointF(360, 80));
  pointerAt(QPointF(360, 300));
  EXPECT_TRUE(hovers.empty());  // no notice held
  state.codexAttention.set(CodexAttentionNotice{"n1", "root", std::nullopt, "Review", "", "/p", std::nullopt, false});
  for (const QPointF onCard : {QPointF(360, 80), QPointF(120, 150), QPointF(600, 20)}) {
    pointerAt(onCard);
    polls(2);  // the pointer rests there
    pointerAt(QPointF(360, 300));
  }
  const std::pair<QString, bool> in{"n1", true}, out{"n1", false};
  EXPECT_EQ(hovers, (std::vector<std::pair<QString, bool>>{in, out, in, out, in, out}));
}

// The pointer rested on a tile when the island closed or the page went, and
// no move reached the page since: the page comes back without the hover.
TEST_F(IslandLayout, APageComesBackWithoutTheHoverItHadWhenItWent) {
  const auto home = [&] { return dynamic_cast<HomeGridView*>(&container().contentView().page(IslandView::overview)); };
  struct Case {
    const char* name;
    std::function<void()> away;
  };
  const Case cases[] = {
      {"the island closed and opened", [&] { controller->collapse(); }},
      {"another page and back", [&] { controller->expand(IslandView::settings); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->expand(IslandView::overview);
    settle();
    ASSERT_TRUE(home());
    container().pointerMoved(container().pageFrame(now()).topLeft() + home()->tileRect(1).center(), now());
    ASSERT_TRUE(home()->isHovered(1));
    c.away();
    settle();
    controller->expand(IslandView::overview);
    settle();
    EXPECT_FALSE(home()->isHovered(1));
  }
}

TEST_F(IslandLayout, DrawsAtDisplayRateOnlyWhileSomethingMovesAndSomebodyCanSeeIt) {
  IslandRootView* view = controller->rootView();
  // At rest only the living mascot moves, and only its canvas is drawn anew.
  EXPECT_TRUE(view->isDrawingFrames());
  EXPECT_TRUE(container().onlyMascotMoves(now()));
  const QRectF resting = container().frameBounds(now());
  EXPECT_LT(resting.width(), 60);
  EXPECT_TRUE(container().drawnFrame(now()).intersects(resting));
  controller->expand(IslandView::overview);
  view->sync();
  EXPECT_TRUE(view->isDrawingFrames());
  EXPECT_FALSE(container().onlyMascotMoves(now()));
  EXPECT_EQ(container().frameBounds(now()), container().paintedBounds(now()));
  clock.advance(1.5);
  EXPECT_TRUE(container().onlyMascotMoves(now()));  // the island settled by itself

  controller->collapse();
  workspaceCenter.post(PlatformNotification::screensDidSleep);
  view->sync();
  EXPECT_FALSE(view->isDrawingFrames());  // paused while nobody sees it
  clock.advance(1);
  workspaceCenter.post(PlatformNotification::screensDidWake);
  view->sync();
  EXPECT_TRUE(container().onlyMascotMoves(now()));  // the close it missed is over when it shows again
  EXPECT_EQ(container().drawnFrame(now()), QRectF(222, 0, 276, 32));
}

TEST_F(IslandLayout, AtRestACalmMascotIsDrawnAtALowRateAndAnythingMoreBringsBackTheDisplayRate) {
  QImage image(QSize(720, 340), QImage::Format_ARGB32_Premultiplied);
  auto frames = [&](double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      clock.advance(1.0 / 60);
      QPainter p(&image);
      container().paint(p, now());
    }
  };
  container().mascot().engine().nextBlink = 1e9;
  frames(3);
  EXPECT_EQ(container().frameRate(now()), IslandContainer::calmMascotFrameRate);
  notifications.post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::love));
  frames(1.0 / 60);
  EXPECT_EQ(container().frameRate(now()), 60);
  frames(3);
  EXPECT_EQ(container().frameRate(now()), IslandContainer::calmMascotFrameRate);
  container().mascot().engine().blink();
  frames(1.0 / 60);
  EXPECT_EQ(container().frameRate(now()), IslandContainer::blinkingMascotFrameRate);
  frames(1);
  EXPECT_EQ(container().frameRate(now()), IslandContainer::calmMascotFrameRate);
  container().mascot().engine().emitParticles(Particle::ParticleType::z, 1);  // asleep
  frames(1.0 / 60);
  EXPECT_EQ(container().frameRate(now()), IslandContainer::driftingMascotFrameRate);
  frames(3);
  EXPECT_EQ(container().frameRate(now()), IslandContainer::calmMascotFrameRate);

  controller->expand(IslandView::overview);  // the open island's mascot keeps the display rate
  controller->rootView()->sync();
  frames(3);
  EXPECT_EQ(container().frameRate(now()), 60);
}
