/*
 * Keeps the wording of the island pages as inline constants, so all sources that include it share
 * one object per string. Nested namespaces separate equal names, such as the two `cancel` labels,
 * and `Drop` is an alias through which the UploadTexts strings are reached. Several strings are
 * fragments to be joined with a number, a name or a reason, so their leading and trailing spaces
 * are part of the text. Code runs only for the shelf's count, which chooses between singular and
 * plural.
 */
#pragma once
// The sentences and labels the island pages show, in one place.

#include <QString>

#include "UploadTexts.h"

namespace PageTexts {
inline const QString emptyTitle = QStringLiteral("Nothing running right now.");
inline const QString emptyDetail = QStringLiteral("Drop a file on the notch to send it by email.");
inline const QString confusedTitle = QStringLiteral("Too many hits at once.");
// The three seconds are plain words that nothing here computes, so a change to the real wait has
// to be repeated by hand.
inline const QString confusedDetail = QStringLiteral("Give me a sec - back to work in three seconds.");
inline const QString sound = QStringLiteral("Sound");
inline const QString autoClose = QStringLiteral("Auto-close");
inline const QString allSettings = QStringLiteral("All settings");
// The clipboard page.
inline const QString clipboardOffTitle = QStringLiteral("Clipboard history is off");
// The limit of 10 is part of the sentence and not read from the history, so the two have to be
// changed together.
inline const QString clipboardOffDetail =
    QStringLiteral("Keeps up to 10 texts in memory. Unmarked passwords or other secrets may still be captured.");
inline const QString turnOn = QStringLiteral("Turn on");
inline const QString clipboardEmptyTitle = QStringLiteral("Nothing copied yet");
inline const QString clipboardEmptyDetail =
    QStringLiteral("Copy text to keep it here. Unmarked sensitive text may be captured.");
inline const QString recentlyCopied = QStringLiteral("Recently copied");
inline const QString recentlyCopiedHelp =
    QStringLiteral("Tovik keeps this history in memory. Private text is filtered only when recognized.");
// Opens with a middle dot so that it can follow a label on the same line.
inline const QString clickToCopyAgain = QStringLiteral("\u00b7 click to copy again");
inline const QString clearHistory = QStringLiteral("Clear history");
// This is a promise about behaviour: it holds only while clearing the history leaves the system
// clipboard alone.
inline const QString clearHistoryHelp =
    QStringLiteral("Clears Tovik history without changing your computer's current clipboard.");
inline const QString copied = QStringLiteral("Copied");
inline const QString remove = QStringLiteral("Remove");
// A placeholder for a page that is not built yet.
inline const QString placeholder = QStringLiteral("page placeholder");

// The teleprompter page.
namespace Prompter {
// Inside this namespace the name hides PageTexts::placeholder, so the outer text needs its
// qualified name here.
inline const QString placeholder = QStringLiteral("Paste or write your script here…");
inline const QString scriptName = QStringLiteral("Teleprompter script");
inline const QString read = QStringLiteral("Read script");
inline const QString pause = QStringLiteral("Pause reading");
inline const QString restart = QStringLiteral("Restart script");
inline const QString speed = QStringLiteral("Scroll speed");
// Followed by the speed's whole points and `speedTipEnd`.
inline const QString speedTipStart = QStringLiteral("Scroll speed: ");
// The leading space separates it from the number: a speed of 40 reads "Scroll speed: 40 points per
// second".
inline const QString speedTipEnd = QStringLiteral(" points per second");
inline const QString smaller = QStringLiteral("Smaller text");
inline const QString larger = QStringLiteral("Larger text");
inline const QString edit = QStringLiteral("Edit script");
inline const QString finishEditing = QStringLiteral("Finish editing");
inline const QString sharingInformation = QStringLiteral("Sharing information");
// The settings path and the key combination are spelled out as text, so renaming the section or
// rebinding the keys means editing this sentence too.
inline const QString sharingDetail = QStringLiteral(
    "Saved in this computer's app preferences. Clear it in Settings > Privacy & local data. Hide: Ctrl+Alt+Super+H. "
    "Full-screen sharing can include Tovik; share a presentation window or browser tab for private notes.");
}  // namespace Prompter
// The drop and upload pages.
namespace Drop = UploadTexts;
// The shelf strip, its tiles and a failed import.
namespace Shelf {
inline const QString title = QStringLiteral("Shelf");
// Carries its own number, because count() returns it unchanged for 1 and joins digits to `files`
// for other values, zero included.
inline const QString oneFile = QStringLiteral("1 file");
// The space is needed because count() adds nothing between the parts. QString::number writes no
// group separators, so 1500 gives "1500 files".
inline const QString files = QStringLiteral(" files");  // after the number
inline const QString hint = QStringLiteral("Drag out \u00b7 right-click for more");
inline const QString clear = QStringLiteral("Clear");
inline const QString clearHelp = QStringLiteral("Remove Tovik's shelf copies. Files stored elsewhere are unchanged.");
inline const QString clearTitle = QStringLiteral("Clear shelf copies?");
// The question covers only the copies the shelf keeps; the action behind it must leave the
// originals alone for this to stay true.
inline const QString clearMessage = QStringLiteral(
    "Removes the files kept on Tovik's shelf. Files stored elsewhere are unchanged. Tovik cannot undo this.");
inline const QString clearConfirm = QStringLiteral("Clear shelf copies");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString sendByEmail = QStringLiteral("Send by email");
inline const QString showInFolder = QStringLiteral("Show in Folder");
inline const QString removeCopy = QStringLiteral("Remove shelf copy");
// Tells a partly failed import from `noneSaved`, where nothing got in. The apostrophe in both is
// the typographic one, so a text search with the plain character misses them.
inline const QString someNotSaved = QStringLiteral("Some files weren\u2019t saved");
inline const QString noneSaved = QStringLiteral("Couldn\u2019t save to shelf");
inline const QString tryAgain = QStringLiteral("Try again");
inline const QString backToShelf = QStringLiteral("Back to shelf");
inline const QString showSaved = QStringLiteral("Show saved files");
// "1 file", "5 files", "0 files".
inline QString count(qsizetype n) { return n == 1 ? oneFile : QString::number(n) + files; }
}  // namespace Shelf
// The page that offers what to do with a file just saved.
namespace FileReady {
inline const QString noFile = QStringLiteral("File");
inline const QString ready = QStringLiteral("Ready");
inline const QString onShelf = QStringLiteral("on your shelf");
// Has its spaces on both sides built in, so parts join without padding: `ready`, this and
// `onShelf` give "Ready · on your shelf".
inline const QString separator = QStringLiteral(" \u00b7 ");
}  // namespace FileReady
// The mail page.
namespace Mail {
inline const QString newEmail = QStringLiteral("New email");
inline const QString via = QStringLiteral("via your mail app");
inline const QString to = QStringLiteral("To");
inline const QString toPlaceholder = QStringLiteral("name@example.com");
inline const QString subject = QStringLiteral("Subject");
inline const QString messagePlaceholder = QStringLiteral("Add a message (optional)");
inline const QString message = QStringLiteral("Message");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString send = QStringLiteral("Send");
inline const QString checkAddress = QStringLiteral("Check the email address.");
// Goes before a reason such as `noMailApp` or `unknownError`, which start in lower case for that:
// "Mail error: no mail app is set up".
inline const QString errorPrefix = QStringLiteral("Mail error: ");
inline const QString noMailApp = QStringLiteral("no mail app is set up");
inline const QString unknownError = QStringLiteral("unknown");
// The recipient goes between this and `sentSuffix`, which closes the sentence. Despite the name,
// the text claims only that the email is ready, not that it was sent.
inline const QString sentPrefix = QStringLiteral("Email ready to send to ");
inline const QString sentSuffix = QStringLiteral(".");
}  // namespace Mail
}  // namespace PageTexts
