/*
 * Wires a SettingsView to a store, state, updater and login item that live in the fixture, so a
 * test can click a control and read the effect from plain counters and vectors. The constructor
 * prepares the updater and then calls build(), which fills Services with pointers and lambdas and
 * shows the window. A test may call build() again to open a fresh view over the same state.
 */
#pragma once
// A settings view over a store, an update checker and a login item of its
// own, with every outside effect recorded.

#include <QCheckBox>
#include <QTemporaryDir>
#include <memory>

#include "AppState.h"
#include "LoginItem.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "SettingsView.h"
#include "UpdateChecker.h"
#include "UserDefaults.h"

struct SettingsViewFixture {
  QTemporaryDir config;
  std::unique_ptr<UserDefaults> storedDefaults;
  // Members are initialised in declaration order, so this reference must follow the pointer it is
  // bound from and come before the state that uses it.
  UserDefaults& defaults;
  AppState state{defaults, AppStateServices{}};
  ManualScheduler scheduler;
  std::unique_ptr<UpdateChecker> updater;
  // The entry lies in the temporary folder, so switching it on leaves the real autostart folder
  // alone.
  LoginItem login{config.filePath(QStringLiteral("autostart/com.fennowick.Tovik.desktop")), QStringLiteral("/bin/true")};
  int hotKeyRefreshes = 0;
  std::vector<bool> pauses;
  std::vector<std::pair<QString, QString>> alerts;
  bool confirmAnswer = false;
  int exits = 0;
  std::function<void(std::function<void(Uninstaller::Result)>)> runRemoval;
  std::unique_ptr<SettingsView> view;
  std::function<double()> now = [] { return 1'000'000.0; };  // the view's clock, Unix seconds

  // `stored`: the preferences the store reads at creation (empty ones in
  // memory unless given).
  explicit SettingsViewFixture(bool configured = true, std::unique_ptr<UserDefaults> stored = nullptr)
      : storedDefaults(stored ? std::move(stored) : std::make_unique<MemoryUserDefaults>()),
        defaults(*storedDefaults) {
    testApplication();
    UpdateChecker::Services updates;
    updates.defaults = &defaults;
    updates.scheduler = &scheduler;
    updates.now = [] { return 1'000'000.0; };
    if (configured) updates.config = UpdateConfig{QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), "key"};
    updater = std::make_unique<UpdateChecker>(std::move(updates));
    build();
  }

  void build() {
    SettingsView::Services services;
    services.state = &state;
    services.defaults = &defaults;
    services.updater = updater.get();
    services.loginItem = &login;
    services.refreshHotKey = [this] { ++hotKeyRefreshes; };
    services.pauseHotKey = [this](bool paused) { pauses.push_back(paused); };
    services.confirmRemoval = [this](QWidget*) { return confirmAnswer; };
    // With runRemoval empty, done is dropped and the removal never finishes.
    services.runRemoval = [this](auto done) {
      if (runRemoval) runRemoval(std::move(done));
    };
    services.showRemovalResult = [this](QWidget*, const QString& title, const QString& text) {
      alerts.emplace_back(title, text);
    };
    services.exitProcess = [this] { ++exits; };
    // The function is copied here, so a test that replaces the clock must call build() again.
    services.now = now;
    view = std::make_unique<SettingsView>(std::move(services));
    view->resize(480, 540);
    view->show();
    drainEvents();
  }

  template <typename W = QWidget>
  W* find(const QString& accessibleName) const {
    for (W* widget : view->findChildren<W*>())
      if (widget->accessibleName() == accessibleName) return widget;
    return nullptr;
  }
};
