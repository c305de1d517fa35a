#pragma once
// An island controller on fake screens, a fake clock and its own
// notification centres, with a fresh store.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "AppState.h"
#include "CalendarStore.h"
#include "IslandPanel.h"
#include "IslandWindowController.h"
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
    UpdateChecker::shared().wantsAttention = false;
    UpdateChecker::shared().phase.set(UpdateChecker::Phase::idle);
    NowPlaying::shared().track.set(std::nullopt);
    CalendarStore::shared().next.set(std::nullopt);
    UploadSequenceEngine::shared().isActive = false;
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
                                                          state, clock, notifications);
    drainEvents();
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
  std::unique_ptr<IslandWindowController> controller;
  QStringList sounds;
  QMetaObject::Connection soundConnection;
};
