#pragma once
// Notification names that belong to the desk tools.

#include <QString>

namespace NotificationName {
// Posted with no object by the island's teleprompter button; the app presents
// the teleprompter on it.
inline const QString openTeleprompter = QStringLiteral("tovik.openTeleprompter");
}  // namespace NotificationName
