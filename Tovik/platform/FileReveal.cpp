/*
 * Asks the file manager over D-Bus to select a file, and opens the containing folder through
 * xdg-open when there is no bus or the call ends in an error, its timeout included.
 */
#include "FileReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>

namespace {
// A file manager that is installed but hangs must not hold the fallback up
// for D-Bus's default 25 seconds.
constexpr int callTimeoutMs = 5000;

void openFolder(const QString& folder, const std::optional<QProcessEnvironment>& environment) {
  QProcess process;
  process.setProgram(QStringLiteral("xdg-open"));
  process.setArguments({folder});
  if (environment) process.setProcessEnvironment(*environment);
  // Detached, so the process object can go out of scope here without stopping xdg-open.
  process.startDetached();
}
}  // namespace

void FileReveal::show(const QUrl& file, const Services& services) {
  if (!file.isLocalFile()) return;
  const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
  if (!services.bus.isConnected()) return openFolder(folder, services.environment);
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                     QString::fromLatin1(interface), QStringLiteral("ShowItems"));
  // ShowItems expects URIs, hence the encoded form, in which a space travels as %20.
  call << QStringList{QString::fromUtf8(file.toEncoded())} << QString();
  auto* watcher = new QDBusPendingCallWatcher(services.bus.asyncCall(call, callTimeoutMs));
  // The watcher has no parent and deletes itself. Folder and environment are captured by value
  // because services may be a temporary that is gone by then.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, env = services.environment] {
    watcher->deleteLater();
    if (watcher->isError()) openFolder(folder, env);
  });
}
