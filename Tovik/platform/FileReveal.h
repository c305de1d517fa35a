#pragma once
// Shows a file in the desktop's file manager, selected in its folder: asks
// the file manager over the session bus (org.freedesktop.FileManager1
// ShowItems) and, when none answers, opens the containing folder with the
// folder handler (xdg-open). Neither waits on the main thread.

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QUrl>
#include <optional>

namespace FileReveal {

inline constexpr const char* service = "org.freedesktop.FileManager1";
inline constexpr const char* path = "/org/freedesktop/FileManager1";
inline constexpr const char* interface = "org.freedesktop.FileManager1";

struct Services {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // xdg-open's environment; none: the app's own.
  std::optional<QProcessEnvironment> environment;
};

// `file` is a local file URL; anything else is ignored.
void show(const QUrl& file, const Services& services = {});

}  // namespace FileReveal
