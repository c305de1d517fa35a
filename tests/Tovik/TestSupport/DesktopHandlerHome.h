#pragma once
// A temporary home for desktop helper programs (xdg-email, xdg-open): its
// own XDG folders with no system handlers, no desktop environment to detect,
// and small recording handlers registered with `xdg-mime default`. A
// handler writes its argument list, one NUL-terminated argument each, to a
// file of its own and may then linger for a while.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

class DesktopHandlerHome {
 public:
  DesktopHandlerHome() {
    const QString root = dir_.path();
    for (const char* sub : {"home/.local/share/applications", "home/.config", "data", "bin"})
      QDir().mkpath(root + '/' + QLatin1String(sub));
    // The system's content types, without its applications.
    QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/data/mime"));
    env_ = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER", "MAILER", "DISPLAY",
                             "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      env_.remove(QLatin1String(name));
    env_.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env_.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env_.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/data"));
    env_.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/data"));
    // xdg-open hands a file to an application only on a display; none is
    // ever connected to.
    env_.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("tovik-test-no-display"));
    // No way to the real session: xdg-utils asks the bus which desktop runs.
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/none"));
  }

  bool isValid() const { return dir_.isValid(); }
  QString path(const QString& relative) const { return dir_.path() + '/' + relative; }
  const QProcessEnvironment& environment() const { return env_; }

  // Registers a recording handler for `mimeType`; true when xdg-mime took it.
  bool addHandler(const QString& name, const QString& mimeType, double lingerSeconds = 0) {
    const QString script = path(QStringLiteral("bin/") + name);
    QFile s(script);
    if (!s.open(QIODevice::WriteOnly)) return false;
    s.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"%1.part\"\n"
                           "mv \"%1.part\" \"%1\"\nsleep %2\n")
                .arg(recordPath(name))
                .arg(lingerSeconds)
                .toUtf8());
    s.close();
    s.setPermissions(s.permissions() | QFile::ExeOwner);
    QFile entry(path(QStringLiteral("home/.local/share/applications/%1.desktop").arg(name)));
    if (!entry.open(QIODevice::WriteOnly)) return false;
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %u\nMimeType=%3;\n")
                    .arg(name, script, mimeType)
                    .toUtf8());
    entry.close();
    QProcess mime;
    mime.setProcessEnvironment(env_);
    mime.start(QStringLiteral("xdg-mime"), {"default", name + QStringLiteral(".desktop"), mimeType});
    return mime.waitForFinished(30000) && mime.exitStatus() == QProcess::NormalExit && mime.exitCode() == 0;
  }

  // The arguments the handler was started with; none while it has not run.
  std::optional<QStringList> recorded(const QString& name) const {
    QFile f(recordPath(name));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringList out;
    for (const QByteArray& a : f.readAll().split('\0')) out << QString::fromUtf8(a);
    out.removeLast();  // after the last terminator
    return out;
  }

  QString recordPath(const QString& name) const { return path(name + QStringLiteral(".args")); }

 private:
  QTemporaryDir dir_;
  QProcessEnvironment env_;
};
