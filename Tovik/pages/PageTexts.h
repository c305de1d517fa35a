#pragma once
// The sentences and labels the island pages show, in one place.

#include <QString>

namespace PageTexts {
inline const QString emptyTitle = QStringLiteral("Nothing running right now.");
inline const QString emptyDetail = QStringLiteral("Drop a file on the notch to send it by email.");
inline const QString confusedTitle = QStringLiteral("Too many hits at once.");
inline const QString confusedDetail = QStringLiteral("Give me a sec - back to work in three seconds.");
inline const QString sound = QStringLiteral("Sound");
inline const QString autoClose = QStringLiteral("Auto-close");
inline const QString allSettings = QStringLiteral("All settings");
// A placeholder for a page that is not built yet.
inline const QString placeholder = QStringLiteral("page placeholder");
}  // namespace PageTexts
