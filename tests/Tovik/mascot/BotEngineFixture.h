#pragma once
// An engine on the fake clock with a seeded random source, a private
// notification centre and the sound player observed.

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QStringList>
#include <memory>
#include <random>

#include "BotEngine.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "SoundEngine.h"

class BotEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sounds = QObject::connect(&SoundEngine::shared(), &SoundEngine::played,
                              [this](const QString& name) { played << name; });
    for (const QString& name : {NotificationName::tovikPetted, NotificationName::botDizzy})
      center.addObserver(name, [this](const Notification& n) { posted << n.name; });
    engine = makeEngine();
  }
  void TearDown() override { QObject::disconnect(sounds); }

  BotEngine::Services services() {
    BotEngine::Services services;
    services.scheduler = &scheduler;
    services.random = [this] { return std::uniform_real_distribution<double>(0, 1)(generator); };
    services.sounds = &SoundEngine::shared();
    services.notifications = &center;
    return services;
  }
  std::unique_ptr<BotEngine> makeEngine() { return std::make_unique<BotEngine>(services()); }

  // Frames of `dt` seconds for `seconds` of fake time, as a host drives them.
  void run(double seconds, double dt = 1.0 / 60) {
    const double end = scheduler.now() + seconds - 1e-9;
    while (scheduler.now() < end) frame(dt);
  }
  void frame(double dt = 1.0 / 60) {
    scheduler.advance(dt);
    engine->update(dt);
  }

  ManualScheduler scheduler;
  std::mt19937 generator{18};
  NotificationCenter center;
  QStringList posted;
  QStringList played;
  QMetaObject::Connection sounds;
  std::unique_ptr<BotEngine> engine;
};
