/*
 * Holds the user-visible strings of the self-update as inline constants, so the sources that
 * include this header share one object for each string. The QString constants are built during
 * start-up, before main, so another file's static initializer must not read them. Sentences with a
 * version in the middle are functions instead of constants. Fragments that end in a space are
 * prefixes, and the caller appends the rest.
 */
#pragma once
// Every sentence the self-update shows, in one place.

#include <QString>

namespace UpdateText {

// The trailing space here and in updatedTo is part of the text: WhatsNewCard::title() appends the
// bare version, so "1.5" gives "What's new in 1.5".
inline const QString whatsNewIn = QStringLiteral("What's new in ");
inline const QString updatedTo = QStringLiteral("Updated to ");
inline const QString thanks = QStringLiteral("Thanks for keeping Tovik up to date.");
inline const QString close = QStringLiteral("Close");
inline const QString seeAllChanges = QStringLiteral("See all changes");

// The folder is spelled out in these sentences and not derived. It has to stay the same as the
// ".local/opt" that UpdateChecker tests for and the one its move command names.
inline const QString alreadyInstalledTitle = QStringLiteral("Tovik is already in ~/.local/opt");
inline const QString alreadyInstalledLine = QStringLiteral("Open that copy, so Tovik can update itself.");
inline const QString openIt = QStringLiteral("Open it");
inline const QString moveTitle = QStringLiteral("Put Tovik in ~/.local/opt");
inline const QString moveLine1 = QStringLiteral("It can only update itself from there.");
// The command that puts the copy there, shown after "Run: ".
inline const QString runCommand = QStringLiteral("Run: ");
// A copy installed into a shared prefix (~/.local, say) is installed anew.
inline const QString installCommand = QStringLiteral("cmake --install build --prefix ~/.local/opt/Tovik");
inline const QString copyCommand = QStringLiteral("Copy command");
inline const QString notNow = QStringLiteral("Not now");

inline const QString askTitle = QStringLiteral("Check for new versions now and then?");
inline const QString askLine = QStringLiteral("Tovik asks its website. Nothing about you is sent.");
inline const QString yes = QStringLiteral("Yes");
inline const QString no = QStringLiteral("No");

// With "1.5" this gives "Tovik 1.5 is ready"; the spaces around the version belong to the two
// literals.
inline QString readyTitle(const QString& version) { return QStringLiteral("Tovik ") + version + QStringLiteral(" is ready"); }
inline QString outTitle(const QString& version) { return QStringLiteral("Tovik ") + version + QStringLiteral(" is out"); }
inline const QString update = QStringLiteral("Update");
inline const QString later = QStringLiteral("Later");
inline const QString manualLine = QStringLiteral("Download it from the website to update.");
inline const QString download = QStringLiteral("Download");

inline const QString downloading = QStringLiteral("Downloading…");
inline const QString installing = QStringLiteral("Installing…");
inline const QString restarting = QStringLiteral("Restarting…");

inline const QString updatedTitle = QStringLiteral("Tovik is updated");
inline const QString restartLine = QStringLiteral("Quit it and open it again to finish.");
inline const QString quitTovik = QStringLiteral("Quit Tovik");

inline const QString failedTitle = QStringLiteral("Couldn't update");
inline const QString tryAgain = QStringLiteral("Try again");
inline const QString website = QStringLiteral("Website");
inline const QString ok = QStringLiteral("OK");

// openInstalledCopy() puts this into the failure phase when the relaunch reports false.
inline const QString openFailed = QStringLiteral("Couldn't open the other copy. Open it from ~/.local/opt.");

}  // namespace UpdateText
