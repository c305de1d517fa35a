/*
 * The fixed English wording as inline constants, so all files that include it share one QString
 * per text.
 */
#pragma once
// What the file-drop animation and the drop pages say.

#include <QString>

namespace UploadTexts {
inline const QString titleTargeted = QStringLiteral("Let go to drop it");
inline const QString title = QStringLiteral("Drop a file");
inline const QString detail = QStringLiteral("Tovik swallows it, then you can send it by email.");
// Ends in a space, so what is appended needs no separator of its own.
inline const QString saving = QStringLiteral("Saving ");
inline const QString savingTrailer = QStringLiteral("Saving\u2026");
inline const QString saved = QStringLiteral("Saved");
inline const QString someFile = QStringLiteral("file");
inline const QString doneFile = QStringLiteral("File");
}  // namespace UploadTexts
