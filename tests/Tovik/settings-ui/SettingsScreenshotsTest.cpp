// Draws the whole settings column, as a person scrolls through it, into
// build/screenshots/settings/ for a look.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ClipboardHistory.h"
#include "CodexConnectionSettings.h"
#include "DesktopSettingsPage.h"
#include "Pasteboard.h"
#include "PermissionSettings.h"
#include "PermissionText.h"
#include "PrivacySettings.h"
#include "SettingsViewFixture.h"
#include "ShortcutRecorderButton.h"
#include "TeleprompterModel.h"
#include "WeatherSettings.h"
#include "WeatherStore.h"

namespace {

// Holds the models the panes refer to, so it must outlive the views built on it. Members are
// initialised in the order of declaration: pasteboard has to stand before history and defaults
// before prompter, since the later one is built from the earlier.
struct Panes {
  MemoryPasteboard pasteboard;
  ClipboardHistory history{{&pasteboard, [] { return ClipboardHistory::FrontApplication{}; }, nullptr,
                            [] { return QDateTime::currentDateTime(); }, [] { return true; }}};
  MemoryUserDefaults defaults;
  TeleprompterModel prompter{defaults};
  Published<CodexSnapshot> snapshot;
  // Three fixed statuses, allowed, not requested and restricted, put a different kind of row for
  // each into one picture.
  PermissionAccess keys{[] { return PermissionAccess::Status::allowed; }, {}, [] {}, [] {}};
  PermissionAccess calendar{[] { return PermissionAccess::Status::notRequested; }, {}, [] {}, [] {}};
  PermissionAccess focus{[] { return PermissionAccess::Status::restricted; }, {}, [] {}, [] {}};
  std::unique_ptr<WeatherStore> weather;

  Panes() {
    WeatherStore::Services services;
    services.weatherEnabled = [] { return true; };
    // Drops the request and its completion, so no picture depends on the network. The test sets
    // the place directly instead.
    services.get = [](const QUrl&, WeatherRequest::Done) {};
    services.now = [] { return QDateTime::currentDateTime(); };
    weather = std::make_unique<WeatherStore>(services);
    keys.enabled = calendar.enabled = focus.enabled = true;
  }

};

// Draws the widget twice with the same layout. A 480 by 540 window gives 480 by 540 pixels at
// scale 1 and 960 by 1080 at scale 2.
void save(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR "/settings");
  QDir().mkpath(dir);
  for (int scale : {1, 2}) {
    QPixmap pixmap(widget->size() * scale);
    // Has to be set before rendering: without it the scale 2 picture would hold the widget at
    // normal size in its top left quarter.
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap has undefined contents, so whatever the widget leaves unpainted would show as
    // noise.
    pixmap.fill(widget->palette().color(QPalette::Window));
    widget->render(&pixmap);
    const QString suffix = scale == 1 ? QStringLiteral("@1x") : QStringLiteral("@2x");
    // A failed ASSERT leaves only this helper, not the calling test, and it compiles only in a
    // function returning void.
    ASSERT_TRUE(pixmap.save(dir + u'/' + name + suffix + QStringLiteral(".png")));
  }
}

}  // namespace

TEST(SettingsScreenshots, WholeColumnInTwoStatesAndTheRecorderRecording) {
  SettingsViewFixture f;
  Panes panes;
  // Each call builds a fresh view over the same fixture and models, so it shows whatever state
  // they hold at that moment. Both are declared before the views and so are destroyed after them.
  auto makeView = [&] {
    SettingsView::Services services;
    services.state = &f.state;
    services.defaults = &f.defaults;
    services.updater = f.updater.get();
    services.loginItem = &f.login;
    services.connection = [&](QWidget* parent) {
      return new CodexConnectionSettings(panes.snapshot, {[] {}, [] {}}, nullptr, parent);
    };
    services.companion = [](QWidget* parent) {
      auto* box = new QGroupBox(QStringLiteral("iPhone companion"), parent);
      auto* layout = new QVBoxLayout(box);
      layout->addWidget(new QLabel(QStringLiteral("(the phone pane is drawn by its own tests)"), box));
      return box;
    };
    services.permissions = [&](QWidget* parent) {
      PermissionSettings::Services rows;
      using Page = DesktopSettingsPage::Page;
      rows.rows = {{PermissionText::mediaKeys, PermissionText::mediaKeysDetail, &panes.keys, &f.state.mediaKeysEnabled,
                    Page::keyboard},
                   {PermissionText::calendar, PermissionText::calendarDetail, &panes.calendar, &f.state.calendarEnabled,
                    Page::onlineAccounts},
                   {PermissionText::doNotDisturb, PermissionText::doNotDisturbDetail, &panes.focus, nullptr,
                    Page::notifications}};
      // Every page is reported as present, so no row lacks its settings button for want of a page.
      rows.hasSettingsPage = [](Page) { return true; };
      return new PermissionSettings(std::move(rows), parent);
    };
    services.privacy = [&](QWidget* parent) {
      return new PrivacySettings(f.state.clipboardEnabled, panes.history, panes.prompter, parent);
    };
    services.weather = [&](QWidget* parent) { return new WeatherSettings(f.state.weatherEnabled, *panes.weather, parent); };
    auto view = std::make_unique<SettingsView>(std::move(services));
    view->resize(480, 540);
    view->show();
    drainEvents();
    return view;
  };

  auto first = makeView();
  QWidget* column = first->widget();
  // Stretches the column to its full preferred height, beyond the 540 of the window, so that it is
  // drawn whole and not just the part scrolled into view.
  column->resize(column->width(), column->sizeHint().height());
  save(column, QStringLiteral("settings-column-default"));
  save(first.get(), QStringLiteral("settings-window-top"));

  // Connected, weather on with a place, hot key shown, a failed login item.
  CodexSnapshot connected;
  connected.connectedProject = "/home/me/projects/shop";
  CodexRoot root;
  root.id = "019a-lead", root.phase = "Working", root.model = "gpt-5-codex", root.revision = 4;
  connected.roots = {root};
  // The first view is still alive, but its pictures are already saved, so these changes appear
  // only in the second set.
  panes.snapshot.set(connected);
  f.state.weatherEnabled.set(true);
  panes.weather->place.set(WeatherStore::Place{QStringLiteral("Oslo"), QStringLiteral("Norway"), 59.9, 10.7});
  f.state.hotkeyEnabled.set(true);
  f.state.breakReminderEnabled.set(false);
  f.state.clipboardEnabled.set(true);
  auto second = makeView();
  // A plain file takes the name of the autostart folder, so the login item can't be written there.
  // It must exist before toggleStartup(true), which then runs into the failure that the picture
  // shows.
  QFile blocker(f.config.filePath(QStringLiteral("autostart")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  second->toggleStartup(true);
  drainEvents();
  column = second->widget();
  // Measured again after the failed toggle, because the added text and the opened rows change the
  // preferred height.
  column->resize(column->width(), column->sizeHint().height());
  save(column, QStringLiteral("settings-column-changed"));

  auto* recorder = second->findChild<ShortcutRecorderButton*>();
  ASSERT_NE(recorder, nullptr);
  recorder->click();
  drainEvents();
  // The recorder's parent is drawn, so that the picture shows the button within its row while it
  // waits for keys.
  QWidget* row = recorder->parentWidget();
  save(row, QStringLiteral("settings-recorder-recording"));
  EXPECT_EQ(recorder->text(), "Press keys…");
}
