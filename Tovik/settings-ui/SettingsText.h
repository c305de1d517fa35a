/*
 * Holds captions, notes and message fragments as inline constants, so the translation units that
 * include the header share one object per string. Some are whole sentences; others are pieces
 * completed at run time by appending text or filling numbered placeholders. The table at the end
 * pairs stored preference keys with these captions, and windowNames in SettingsView.cpp walks it
 * to turn keys into labels. The table copies the strings when it is initialised, so it has to stay
 * below them.
 */
#pragma once
// Every sentence of the settings window's own sections, in one place.

#include <QString>
#include <string_view>
#include <utility>
#include <vector>

#include "PrivacyText.h"
#include "UpdateChecker.h"

namespace SettingsText {
inline const QString windowTitle = QStringLiteral("Settings - Tovik");

inline const QString home = QStringLiteral("Home");
inline const QString leftTile = QStringLiteral("Left tile");
inline const QString rightTile = QStringLiteral("Right tile");
inline const QString homeNote = QStringLiteral(
    "Smart shows what matters now: a meeting about to start, your music, a running timer, otherwise the focus "
    "timer or the clock. Tip: right-click a tile in the notch to change it.");

inline const QString outfit = QStringLiteral("Tovik's outfit");
inline const QString weather = QStringLiteral("Weather");
inline const QString showWeather = QStringLiteral("Show the weather");

inline const QString sound = QStringLiteral("Sound");
inline const QString enableSounds = QStringLiteral("Enable sounds");
inline const QString volume = QStringLiteral("Volume");

inline const QString behavior = QStringLiteral("Behavior");
inline const QString closeAfter = QStringLiteral("Close the file screen after");
inline const QString showMeeting = QStringLiteral("Show my next meeting (Calendar)");
inline const QString reactions = QStringLiteral("Tovik reacts to my computer (busy, hot, low battery, downloads)");
// The ampersand is stored single, as a person reads it. Qt takes a single one in a button caption
// as a mnemonic marker, so the text has to go through SettingsWidgets::literal before it becomes a
// caption.
inline const QString mediaKeys = QStringLiteral("Volume & brightness in the notch (needs an X11 session)");
inline const QString breakReminder = QStringLiteral("Remind me to take a break");
inline const QString every = QStringLiteral("Every");
inline const QString breakInterval = QStringLiteral("Break reminder interval");

inline const QString hotkey = QStringLiteral("Hotkey");
inline const QString showWithShortcut = QStringLiteral("Show island with shortcut");
// Stands for both hotkeyFlags and hotkeyCode in the table below; windowNames drops repeated names,
// so a notice about both keys says this once.
inline const QString shortcut = QStringLiteral("Shortcut");
inline const QString shortcutNote = QStringLiteral("presses this → island opens");

inline const QString updates = QStringLiteral("Updates");
inline const QString checkForVersions = QStringLiteral("Check for new versions");
inline const QString checkNow = QStringLiteral("Check now");
inline const QString notSetUp = QStringLiteral("Updates aren't set up in this build.");
inline const QString upToDate = QStringLiteral("Up to date · checked ");
inline const QString ready = QStringLiteral("Tovik %1 is ready.");
// QString::arg fills the lowest number first, so the Tovik version goes in before the glibc
// version: arg("2.0").arg("2.38") gives "Tovik 2.0 needs glibc 2.38."
inline const QString needsNewer = QStringLiteral("Tovik %1 needs glibc %2.");
inline const QString checked = QStringLiteral("Checked ");
inline const QString notChecked = QStringLiteral("Not checked yet.");
inline const QString checking = QStringLiteral("Checking…");
inline const QString checkFailed = QStringLiteral("Couldn't check. Try again later.");

inline const QString startup = QStringLiteral("Startup");
// startupGroup passes this to its check box unescaped, so an ampersand added here would become a
// mnemonic marker.
inline const QString launchAtLogin = QStringLiteral("Launch at login");
// toggleStartup appends the failure's text, hence the trailing space. The leading cross is also a
// signal: setStatusMessage colours a message red only when it starts with it.
inline const QString startupFailed = QStringLiteral("❌ Startup: ");

inline const QString removeGroup = QStringLiteral("Remove Tovik");
inline const QString removeNote = QStringLiteral(
    "Disconnects Agent Team, forgets your iPhone, clears Tovik's settings and saved files, and moves Tovik to the "
    "Trash.");
inline const QString removeButton = QStringLiteral("Remove Tovik from this computer…");

// The stored preferences this window has a control for, by the control's
// label (or, where the label says little on its own, by what it sets), in
// the window's order: a notice about the preferences file names them as a
// person finds them here.
inline const std::vector<std::pair<std::string_view, QString>> preferenceLabels{
    {"homeTile1", leftTile},
    {"homeTile2", rightTile},
    {"clipboardEnabled", PrivacyText::clipboardHistory},
    {"outfitChoice", outfit},
    {"weatherEnabled", showWeather},
    {"soundEnabled", enableSounds},
    {"soundVolume", volume},
    {"autoCloseInterval", closeAfter},
    {"calendarEnabled", showMeeting},
    {"macReactionsEnabled", reactions},
    {"mediaKeysEnabled", mediaKeys},
    {"breakReminderEnabled", breakReminder},
    {"breakInterval", breakInterval},
    {"hotkeyEnabled", showWithShortcut},
    {"hotkeyFlags", shortcut},
    {"hotkeyCode", shortcut},
    {UpdateChecker::consentKey, checkForVersions},
};
}  // namespace SettingsText
