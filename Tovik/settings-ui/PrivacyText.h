/*
 * Holds the wording that PrivacySettings shows, from button labels and the confirmation to the
 * list of storage sentences.
 */
#pragma once
// The sentences of the "Privacy & local data" group, in one place.

#include <QString>
#include <array>

namespace PrivacyText {
// Passed through W::literal for the box title because of its ampersand, but used unchanged as the
// accessible name.
inline const QString group = QStringLiteral("Privacy & local data");
inline const QString clipboardHistory = QStringLiteral("Clipboard history");
// The limit of 10 is plain text here and is not read from the history, so a change of the limit
// has to be made in this sentence too.
inline const QString keeps =
    QStringLiteral("Keeps up to 10 copied texts in memory. Turning this off or quitting Tovik clears its history.");
inline const QString filters = QStringLiteral(
    "Filters marked private text and checks the app currently in front for known password managers. Unmarked "
    "secrets and app switching can bypass these checks.");
inline const QString clearHistory = QStringLiteral("Clear clipboard history");
inline const QString clearHistoryHelp =
    QStringLiteral("Clears Tovik's history. Your computer's current clipboard is unchanged.");
inline const QString scriptSaved = QStringLiteral("Your teleprompter script is saved in this computer's app preferences.");
// The ellipsis tells that a question follows; clearHistory has none because it acts at once.
inline const QString clearScript = QStringLiteral("Clear saved script…");
// Serves as both the window title and the main text of the message box.
inline const QString confirmTitle = QStringLiteral("Clear saved script?");
inline const QString confirmText =
    QStringLiteral("This removes Tovik's saved script on this computer. Reading preferences are kept.");
inline const QString confirmClear = QStringLiteral("Clear script");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString storage = QStringLiteral("Storage and connections");
// The size is written out: a sixth sentence does not compile until it is raised, and a missing one
// would leave an empty line in the group. Adjacent literals join into one sentence, so the commas
// between entries matter.
inline const std::array<QString, 5> storageTexts{
    QStringLiteral("Shelf files are local copies. Clear on the shelf removes those copies; files stored elsewhere "
                   "are unchanged."),
    QStringLiteral("Weather sends city searches and the selected city's coordinates to Open-Meteo. Spotify artwork "
                   "may be downloaded from its artwork provider."),
    QStringLiteral("Connected Codex workers use your existing Codex account and tools. Tovik does not automatically "
                   "send clipboard history or teleprompter scripts to Codex."),
    QStringLiteral("Tovik's saved team metadata omits assignments, result bodies and approval details. Codex keeps "
                   "its own sessions and may retain worker worktrees."),
    QStringLiteral("Tovik has no account system or analytics. Clearing its data does not clear provider history, "
                   "system caches or backups."),
};
}  // namespace PrivacyText
