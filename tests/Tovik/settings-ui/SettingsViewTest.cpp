/*
 * Drives the settings window through its visible controls, finding them by accessible name or
 * object name, and checks three places for the result: the AppState value, the stored preference
 * and what the window shows. Some tests change the state directly instead, to see the window
 * follow it. The wording of volumes, update states and relative times is also checked through
 * static functions that take their inputs as arguments, with a fixed time of 1,000,000 seconds in
 * place of the real clock.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <limits>

#include "RelativeTimeLabel.h"
#include "SettingsViewFixture.h"
#include "ShortcutRecorderButton.h"

TEST(SettingsView, SwitchesWriteTheirPreferenceAtOnceAndFollowTheStore) {
  SettingsViewFixture f;
  struct Case {
    const char* label;
    // A reference into the fixture's state, so reading it after a click gives the new value and
    // set() notifies the open window.
    Published<bool>& value;
    const char* key;
  } cases[] = {
      {"Enable sounds", f.state.soundEnabled, "soundEnabled"},
      {"Show my next meeting (Calendar)", f.state.calendarEnabled, "calendarEnabled"},
      {"Tovik reacts to my computer (busy, hot, low battery, downloads)", f.state.macReactionsEnabled,
       "macReactionsEnabled"},
      {"Volume & brightness in the notch (needs an X11 session)", f.state.mediaKeysEnabled, "mediaKeysEnabled"},
      {"Remind me to take a break", f.state.breakReminderEnabled, "breakReminderEnabled"},
      {"Show island with shortcut", f.state.hotkeyEnabled, "hotkeyEnabled"},
  };
  for (const Case& c : cases) {
    auto* box = f.find<QCheckBox>(QString::fromUtf8(c.label));
    ASSERT_NE(box, nullptr) << c.label;
    // The starting value differs from switch to switch, so the checks are relative to it: a click
    // must give the opposite, whichever way the switch began.
    const bool before = c.value();
    EXPECT_EQ(box->isChecked(), before) << c.label;
    box->click();
    EXPECT_EQ(c.value(), !before) << c.label;
    EXPECT_EQ(f.defaults.value(c.key).boolValue(), std::optional<bool>(!before)) << c.label;
    c.value.set(before);  // a change made elsewhere shows too
    EXPECT_EQ(box->isChecked(), before) << c.label;
  }
}

TEST(SettingsView, SegmentsSelectOnlyAnOfferedValueAndTheBreakIntervalFollowsItsSwitch) {
  SettingsViewFixture f;
  // 20 seconds is not among the offered segments, so none may appear selected. Marking the nearest
  // one would misreport the stored interval.
  f.state.autoCloseInterval.set(20);
  auto* ten = f.find<QPushButton>(QStringLiteral("10 s"));
  auto* thirty = f.find<QPushButton>(QStringLiteral("30 s"));
  ASSERT_TRUE(ten && thirty);
  for (auto* segment : {ten, thirty, f.find<QPushButton>(QStringLiteral("15 s")), f.find<QPushButton>(QStringLiteral("60 s"))})
    EXPECT_FALSE(segment->isChecked());
  thirty->click();
  EXPECT_EQ(f.state.autoCloseInterval(), 30);
  EXPECT_EQ(f.defaults.value("autoCloseInterval").numberValue(), std::optional<double>(30));
  EXPECT_TRUE(thirty->isChecked());
  EXPECT_FALSE(ten->isChecked());

  // The interval is held in seconds while the segment is labelled in minutes: 5400 / 60 = 90. It
  // is set before the row is shown, so the selection must be right when the switch reveals it.
  f.state.breakInterval.set(5400);
  QWidget* every = f.find(QStringLiteral("Every"));
  ASSERT_NE(every, nullptr);
  f.state.breakReminderEnabled.set(false);
  EXPECT_FALSE(every->isVisible());
  f.state.breakReminderEnabled.set(true);
  EXPECT_TRUE(every->isVisible());
  EXPECT_TRUE(f.find<QPushButton>(QStringLiteral("90 min"))->isChecked());
}

TEST(SettingsView, VolumeShowsItsShareOfTheRangeAndStaysWhileSoundsAreOff) {
  EXPECT_EQ(SettingsView::volumePercent(0), "0 %");
  // The range ends at 0.2, not at 1, so 0.12 / 0.2 gives 60 %.
  EXPECT_EQ(SettingsView::volumePercent(0.12), "60 %");
  EXPECT_EQ(SettingsView::volumePercent(0.2), "100 %");
  // Stored values no slider can make must not stop the app.
  for (double odd : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
    EXPECT_FALSE(SettingsView::volumePercent(odd).isEmpty());

  SettingsViewFixture f;
  f.state.soundVolume.set(0.1);
  auto* slider = f.find<QSlider>(QStringLiteral("Volume"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(f.view->findChild<QLabel*>(QStringLiteral("volumePercent"))->text(), "50 %");
  f.state.soundEnabled.set(false);
  EXPECT_FALSE(slider->isEnabled());
  // The slider counts in thousandths: a volume of 0.1 stands at 100 and the top of the range, 0.2,
  // at 200. Switching sounds off disables the slider but must not move it, or the chosen volume
  // would be lost.
  EXPECT_EQ(slider->value(), 100);
  f.state.soundEnabled.set(true);
  slider->setValue(200);
  EXPECT_DOUBLE_EQ(f.state.soundVolume(), 0.2);
  EXPECT_DOUBLE_EQ(f.defaults.value("soundVolume").numberValue().value_or(-1), 0.2);
}

TEST(SettingsView, ARecordedShortcutIsSavedAndTheIslandTakesItAgain) {
  SettingsViewFixture f;
  auto* recorder = f.view->findChild<ShortcutRecorderButton*>();
  ASSERT_NE(recorder, nullptr);
  EXPECT_FALSE(recorder->isVisible());  // the hot key is off at first
  f.state.hotkeyEnabled.set(true);
  ASSERT_TRUE(recorder->isVisible());
  EXPECT_EQ(recorder->text(), "Shift+Super+N");
  recorder->click();
  EXPECT_EQ(f.pauses, std::vector<bool>{true});
  // The key goes to the view and not to the button, so the recorder has to catch presses made
  // elsewhere in its window while it is recording.
  QTest::keyClick(f.view.get(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(waitUntil([&] { return !recorder->isRecording(); }));
  // 0xC0000 is 0x40000 for Ctrl joined with 0x80000 for Alt, and 40 is the code for K. The codes
  // are not Qt's key values, so the recorder has to translate the event.
  EXPECT_EQ(f.state.hotkeyFlags, 0xC0000u);
  EXPECT_EQ(f.state.hotkeyCode, 40);
  EXPECT_EQ(f.defaults.value("hotkeyFlags").asInt(), 0xC0000);
  EXPECT_EQ(f.defaults.value("hotkeyCode").asInt(), 40);
  EXPECT_EQ(f.hotKeyRefreshes, 1);
  // Each pause must be matched by a release, otherwise the hot key would stay off after recording.
  EXPECT_EQ(f.pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(recorder->text(), "Ctrl+Alt+K");
}

TEST(SettingsView, UpdateStatusWordsEachState) {
  SettingsViewFixture f;
  using S = UpdateChecker::Status;
  const double now = 1'000'000;
  // Puts a status straight into the checker without running a check, then words it with the fixed
  // time.
  auto status = [&](S s) {
    f.updater->status.set(s);
    return SettingsView::updateStatus(*f.updater, now);
  };
  S upToDate(S::upToDate);
  upToDate.date = now - 300;
  EXPECT_EQ(status(upToDate), "Up to date · checked 5 minutes ago");
  S available(S::available);
  available.version = "2.1";
  EXPECT_EQ(status(available), "Tovik 2.1 is ready.");
  S newer(S::needsNewerSystem);
  newer.version = "3.0";
  newer.minimum = "2.38";
  EXPECT_EQ(status(newer), "Tovik 3.0 needs glibc 2.38.");
  EXPECT_EQ(status(S::checking), "Checking…");
  EXPECT_EQ(status(S::failed), "Couldn't check. Try again later.");
  EXPECT_EQ(status(S::never), "Not checked yet.");
  // The same status is worded differently once a last check is stored: 7200 seconds before now
  // reads as 2 hours ago.
  f.defaults.set("updateLastCheck", now - 7200);
  EXPECT_EQ(status(S::never), "Checked 2 hours ago");
  EXPECT_EQ(SettingsView::relativeDescription(now - 1, now), "1 second ago");
  EXPECT_EQ(SettingsView::relativeDescription(now + 86400 * 3, now), "in 3 days");

  SettingsViewFixture unconfigured(false);
  // An available version is set on purpose: the missing configuration must win over whatever
  // status the checker holds.
  unconfigured.updater->status.set(available);
  EXPECT_EQ(SettingsView::updateStatus(*unconfigured.updater, now), "Updates aren't set up in this build.");
  EXPECT_FALSE(unconfigured.find<QCheckBox>(QStringLiteral("Check for new versions"))->isEnabled());
  EXPECT_FALSE(unconfigured.find<QPushButton>(QStringLiteral("Check now"))->isEnabled());
}

TEST(SettingsView, TheCheckedTextAgesWhileTheWindowIsOpen) {
  SettingsViewFixture f;
  // Real time is needed here because the label has to age by itself. The view took its copy of the
  // old clock in the constructor, hence the second build().
  f.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; };
  f.build();
  auto* status = f.view->findChild<QLabel*>(QStringLiteral("updateStatus"));
  ASSERT_NE(status, nullptr);
  UpdateChecker::Status upToDate(UpdateChecker::Status::upToDate);
  // Starting at 47.5 seconds puts the first reading in the middle of a count: it rounds down to
  // 47, with about half a second to spare before 48 is due.
  upToDate.date = f.now() - 47.5;
  f.updater->status.set(upToDate);
  ASSERT_EQ(status->text(), "Up to date · checked 47 seconds ago");
  f.view->ensureWidgetVisible(status);
  // Nothing but the clock moves; the text is drawn again as it ages.
  EXPECT_TRUE(waitUntil([&] { return status->text() == "Up to date · checked 48 seconds ago"; }, 2.5))
      << status->text().toStdString();
  EXPECT_TRUE(waitUntil([&] { return status->text() == "Up to date · checked 49 seconds ago"; }, 2.5))
      << status->text().toStdString();
}

// The wait runs until the displayed count changes, not for a fixed period. An age of 47.25 seconds
// reads 47 and turns to 48 after 0.75. At 90 seconds the text says 1 minute until 120, so 30
// remain. A moment 90 seconds ahead also reads 1 minute, until fewer than 60 seconds are left.
TEST(SettingsView, ARelativeTimeIsWordedAgainWhenItsCountChanges) {
  const double now = 1'000'000;
  const struct {
    double moment;
    double wait;
  } cases[] = {
      {now - 47.25, 0.75},    // seconds
      {now - 60, 60},         // a minute just began
      {now - 90, 30},         // half a minute into it
      {now - 3599, 1},        // 59 minutes ago, an hour in a second
      {now - 7200, 3600},     // hours
      {now + 90, 30},         // in 1 minute for half a minute more
      {now, 1},               // just now
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RelativeTimeLabel::untilRewording(c.moment, now), c.wait) << now - c.moment;
}

TEST(SettingsView, TheConsentSwitchAsksTheChecker) {
  SettingsViewFixture f;
  auto* consent = f.find<QCheckBox>(QStringLiteral("Check for new versions"));
  ASSERT_NE(consent, nullptr);
  EXPECT_FALSE(consent->isChecked());
  consent->click();
  EXPECT_EQ(f.updater->consent(), std::optional<bool>(true));
  EXPECT_TRUE(consent->isChecked());
}

TEST(SettingsView, LaunchAtLoginRoundTripsAndAFailurePutsTheSwitchBack) {
  {
    SettingsViewFixture f;
    auto* launch = f.find<QCheckBox>(QStringLiteral("Launch at login"));
    ASSERT_NE(launch, nullptr);
    EXPECT_FALSE(launch->isChecked());
    launch->click();
    EXPECT_TRUE(f.login.isEnabled());
    // The view is replaced but the login item stays, so the checked switch must come from the
    // entry and not from the old widget.
    f.build();  // a new window reads the entry again
    EXPECT_TRUE(f.find<QCheckBox>(QStringLiteral("Launch at login"))->isChecked());
    EXPECT_FALSE(f.view->findChild<QLabel*>(QStringLiteral("settingsStatus"))->isVisible());
  }
  SettingsViewFixture f;
  // The autostart folder cannot be made: a file stands in its place.
  QFile blocker(f.config.filePath(QStringLiteral("autostart")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto* launch = f.find<QCheckBox>(QStringLiteral("Launch at login"));
  launch->click();
  // The click had already checked the box, so the view has to undo that when the entry cannot be
  // written.
  EXPECT_FALSE(launch->isChecked());
  auto* status = f.view->findChild<QLabel*>(QStringLiteral("settingsStatus"));
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("❌ Startup: "))) << status->text().toStdString();
  // The prefix alone is 11 characters long, so anything above that means a reason follows it.
  EXPECT_GT(status->text().size(), 11);
}

TEST(SettingsView, RemovalAsksFirstThenReportsWhatNeedsALookAndExits) {
  struct Case {
    Uninstaller::Result result;
    // The title and text of the expected message, or nothing when removal finished with nothing to
    // report.
    std::optional<std::pair<QString, QString>> alert;
  } cases[] = {
      {{true, {}}, std::nullopt},
      {{true, {"A.", "B."}},
       std::pair{QStringLiteral("Tovik was removed, but some things need a look:"), QStringLiteral("A.\nB.")}},
      // What stays is named one path a line.
      {{false, {}, {"/media/me/stick/Tovik"}},
       std::pair{QStringLiteral("Tovik was removed."),
                 QStringLiteral("Remove what is left of Tovik yourself to finish:\n/media/me/stick/Tovik")}},
      {{false, {"A."}, {"/usr/local/bin/Tovik", "/usr/local/libexec/tovik", "/home/me/.local/bin/Tovik"}},
       std::pair{QStringLiteral("Tovik was removed, but some things need a look:"),
                 QStringLiteral("A.\nRemove what is left of Tovik yourself to finish:\n/usr/local/bin/Tovik\n"
                                "/usr/local/libexec/tovik\n/home/me/.local/bin/Tovik")}},
      {{false, {}},
       std::pair{QStringLiteral("Tovik was removed."),
                 QStringLiteral("Tovik could not tell which folder it runs from. Remove that copy yourself to "
                                "finish.")}},
      // A Codex session still open would go on calling the hooks.
      {{true, {}, {}, true},
       std::pair{QStringLiteral("Tovik was removed."),
                 QStringLiteral("Restart any Codex session that is still open, so that it stops calling Tovik's "
                                "hooks.")}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the exit count and the alerts from carrying over.
    SettingsViewFixture f;
    int runs = 0;
    f.runRemoval = [&](auto done) {
      ++runs;
      // The result is delivered before the click returns, so the checks below need no waiting.
      done(c.result);
    };
    auto* remove = f.find<QPushButton>(QStringLiteral("Remove Tovik from this computer…"));
    ASSERT_NE(remove, nullptr);
    // confirmAnswer starts as false, so this click is refused and neither the removal nor the exit
    // may happen.
    remove->click();  // cancelled
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(f.exits, 0);
    f.confirmAnswer = true;
    remove->click();
    EXPECT_EQ(runs, 1);
    // The process ends even when something was left behind or needs a look; the message comes in
    // addition to the exit.
    EXPECT_EQ(f.exits, 1);
    // Comparing the whole vector also proves that notes and leftover paths are joined into a
    // single message.
    if (c.alert) EXPECT_EQ(f.alerts, (std::vector{*c.alert}));
    else EXPECT_TRUE(f.alerts.empty());
  }
}
