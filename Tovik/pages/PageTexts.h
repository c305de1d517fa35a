#pragma once
// The sentences and labels the island pages show, in one place.

#include <QString>

#include "UploadTexts.h"

namespace PageTexts {
inline const QString emptyTitle = QStringLiteral("Nothing running right now.");
inline const QString emptyDetail = QStringLiteral("Drop a file on the notch to send it by email.");
inline const QString confusedTitle = QStringLiteral("Too many hits at once.");
inline const QString confusedDetail = QStringLiteral("Give me a sec - back to work in three seconds.");
inline const QString sound = QStringLiteral("Sound");
inline const QString autoClose = QStringLiteral("Auto-close");
inline const QString allSettings = QStringLiteral("All settings");
// The clipboard page.
inline const QString clipboardOffTitle = QStringLiteral("Clipboard history is off");
inline const QString clipboardOffDetail =
    QStringLiteral("Keeps up to 10 texts in memory. Unmarked passwords or other secrets may still be captured.");
inline const QString turnOn = QStringLiteral("Turn on");
inline const QString clipboardEmptyTitle = QStringLiteral("Nothing copied yet");
inline const QString clipboardEmptyDetail =
    QStringLiteral("Copy text to keep it here. Unmarked sensitive text may be captured.");
inline const QString recentlyCopied = QStringLiteral("Recently copied");
inline const QString recentlyCopiedHelp =
    QStringLiteral("Tovik keeps this history in memory. Private text is filtered only when recognized.");
inline const QString clickToCopyAgain = QStringLiteral("\u00b7 click to copy again");
inline const QString clearHistory = QStringLiteral("Clear history");
inline const QString clearHistoryHelp =
    QStringLiteral("Clears Tovik history without changing your computer's current clipboard.");
inline const QString copied = QStringLiteral("Copied");
inline const QString remove = QStringLiteral("Remove");
// A placeholder for a page that is not built yet.
inline const QString placeholder = QStringLiteral("page placeholder");

// The teleprompter page.
namespace Prompter {
inline const QString placeholder = QStringLiteral("Paste or write your script here…");
inline const QString scriptName = QStringLiteral("Teleprompter script");
inline const QString read = QStringLiteral("Read script");
inline const QString pause = QStringLiteral("Pause reading");
inline const QString restart = QStringLiteral("Restart script");
inline const QString speed = QStringLiteral("Scroll speed");
// Followed by the speed's whole points and `speedTipEnd`.
inline const QString speedTipStart = QStringLiteral("Scroll speed: ");
inline const QString speedTipEnd = QStringLiteral(" points per second");
inline const QString smaller = QStringLiteral("Smaller text");
inline const QString larger = QStringLiteral("Larger text");
inline const QString edit = QStringLiteral("Edit script");
inline const QString finishEditing = QStringLiteral("Finish editing");
inline const QString sharingInformation = QStringLiteral("Sharing information");
inline const QString sharingDetail = QStringLiteral(
    "Saved in this computer's app preferences. Clear it in Settings > Privacy & local data. Hide: Ctrl+Alt+Super+H. "
    "Full-screen sharing can include Tovik; share a presentation window or browser tab for private notes.");
}  // namespace Prompter
// The drop and upload pages.
namespace Drop = UploadTexts;
}  // namespace PageTexts
