#pragma once
// The desktop portal's settings (org.freedesktop.portal.Settings), where
// sandboxed and ordinary programs alike read the desktop's preferences.
// Every call is asynchronous; answers arrive on the main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace SettingsPortal {

inline constexpr const char* service = "org.freedesktop.portal.Desktop";
inline constexpr const char* path = "/org/freedesktop/portal/desktop";
inline constexpr const char* interface = "org.freedesktop.portal.Settings";

// Reads `key` of `group`; `reply` gets the bare value, or an invalid
// QVariant when no portal answers or it lacks the setting. Nothing is
// delivered once `context` is gone.
void read(const QDBusConnection& bus, const QString& group, const QString& key, QObject* context,
          std::function<void(const QVariant&)> reply, int timeoutMs = -1);

// The value inside the portal's variant wrappers.
QVariant unwrapped(QVariant value);

}  // namespace SettingsPortal
