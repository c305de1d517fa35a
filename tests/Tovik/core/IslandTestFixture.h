#pragma once
// An island controller on fake screens, a fake clock and its own
// notification centres, with a fresh store.

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <memory>
#include <vector>

#include "AppState.h"
#include "BotEmote.h"
#include "CalendarStore.h"
#include "HeadlessDesktopInput.h"
#include "IslandConst.h"
#include "IslandDragGhost.h"
#include "IslandPanel.h"
#include "IslandRootView.h"
#include "IslandRuntimeActivity.h"
#include "IslandWindowController.h"
#include "NotificationName.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NowPlaying.h"
#include "QtTestSupport.h"
#include "SoundEngine.h"
#include "UpdateChecker.h"
#include "UploadSequenceEngine.h"
#include "UserDefaults.h"

inline IslandDisplaySnapshot plainScreen(QRectF frame, bool isMain = true) {
  return {frame, 0, std::nullopt, std::nullopt, isMain};
}

class IslandFixture : public ::testing::Test {
 protected:
  IslandFixture() {
    testApplication();
    UpdateChecker::shared().moveOffer.set(false);
    UpdateChecker::shared().phase.set(UpdateChecker::Phase::idle);
    NowPlaying::shared().track.set(std::nullopt);
    CalendarStore::shared().next.set(std::nullopt);
    UploadSequenceEngine::shared().isActive = false;
    NowPlaying::shared().isPlaying.set(false);
    soundConnection = QObject::connect(&SoundEngine::shared(), &SoundEngine::played,
                                       [this](const QString& name) { sounds << name; });
  }
  ~IslandFixture() override {
    QObject::disconnect(soundConnection);
    controller.reset();
    drainEvents();
  }

  void makeController() {
    controller = std::make_unique<IslandWindowController>([this] { return screens; }, displayCenter, workspaceCenter,
                                                          state, clock, notifications, input, &activity);
    controller->dragGhost().screenBounds = [this](QPointF) { return screens.empty() ? QRectF() : screens[0].frame; };
    drainEvents();
  }

  // Global position of a point of the panel.
  QPointF global(QPointF panelPoint) const { return panelPoint + QPointF(controller->islandPanel()->pos()); }
  // Moves the pointer to a point of the panel and lets the poll see it.
  void pointerAt(QPointF panelPoint, double seconds = 1.0 / 60) {
    input.movePointer(global(panelPoint));
    clock.advance(seconds);
  }
  // Lets the poll run for a while with the pointer where it is.
  void polls(double seconds) { clock.advance(seconds); }

  // The island's drop target: the container laid over the panel.
  QWidget* dropTarget() const {
    return controller->islandPanel()->findChild<QWidget*>(QStringLiteral("islandContainer"));
  }
  // Another application's drag of a local file entering the island at a
  // point of the panel; whether the island took it.
  bool dragFileOnto(QPoint at) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/report.pdf")});
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dropTarget(), &enter);
    return enter.isAccepted();
  }
  // The mascot's morph targets posted from now on go to `morphs`.
  void recordMorphs() {
    notifications.addObserver(NotificationName::botMorphTo,
                              [this](const Notification& n) { morphs.push_back(n.object.toDouble()); });
  }
  std::vector<double> morphs;

  // Records the notifications of these names, in order.
  void record(std::initializer_list<QString> names) {
    for (const QString& name : names)
      notifications.addObserver(name, [this](const Notification& n) { posted.push_back(n); });
  }
  QStringList postedNames() const {
    QStringList out;
    for (const Notification& n : posted) out << n.name;
    return out;
  }
  std::vector<BotEmote> emotes() const {
    std::vector<BotEmote> out;
    for (const Notification& n : posted)
      if (n.name == NotificationName::triggerEmote) out.push_back(n.object.value<BotEmote>());
    return out;
  }

  // A shown island, out of its hidden mode, with the pointer on it and a
  // button held: it neither opens nor closes by itself while pictures are
  // taken.
  void holdStillForPictures() {
    makeController();
    collapseOnce();
    controller->showWindow();
    input.setButtonsDown(true);
    pointerAt(QPointF(360, 20));
    settleDrawing();
  }
  // The open island, cropped from the panel, on a blue desktop.
  QImage islandShot(double scale) {
    const double h = IslandConst::viewLayout(state.view()).height;
    QImage image(QSize(720, 340) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0x5B, 0x7D, 0xB1));
    controller->rootView()->render(&image);
    return image.copy(QRectF(QPointF(90, 0) * scale, QSizeF(540, h + 20) * scale).toAlignedRect());
  }
  // Lets the island catch up with the store and its springs come to rest.
  void settleDrawing(double seconds = 2) {
    drainEvents();
    controller->rootView()->sync();
    clock.advance(seconds);
  }

  // Out of the hidden mode of a new island: opened once and closed again.
  void collapseOnce() {
    controller->fsm().click();
    controller->collapse();
    sounds.clear();
  }

  std::vector<IslandDisplaySnapshot> screens{plainScreen(QRectF(0, 0, 1920, 1080))};
  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  ManualScheduler clock;
  NotificationCenter displayCenter;
  NotificationCenter workspaceCenter;
  NotificationCenter notifications;
  HeadlessDesktopInput input;
  bool lowPower = false;
  IslandRuntimeActivity activity{workspaceCenter, notifications, [this] { return lowPower; }, false};
  std::unique_ptr<IslandWindowController> controller;
  std::vector<Notification> posted;
  QStringList sounds;
  QMetaObject::Connection soundConnection;
};
