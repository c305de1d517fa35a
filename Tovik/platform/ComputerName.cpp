/*
 * Keeps the pretty host name from the system bus and answers current() from that copy without a
 * bus call. The constructor subscribes and then reads once; the reply and later change signals
 * both end in setPretty(), which runs onChange. Without a bus connection the copy stays empty and
 * current() falls to the host name.
 */
#include "ComputerName.h"

#include <unistd.h>

#include <climits>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString service = QStringLiteral("org.freedesktop.hostname1");
const QString path = QStringLiteral("/org/freedesktop/hostname1");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString prettyName = QStringLiteral("PrettyHostname");
}  // namespace

ComputerName::ComputerName(QDBusConnection systemBus, QObject* parent) : QObject(parent), bus_(systemBus) {
  if (!bus_.isConnected()) return;
  // Subscribed before reading, so a change during the read is not missed.
  bus_.connect(service, path, properties, QStringLiteral("PropertiesChanged"), this,
               SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
  read();
}

ComputerName& ComputerName::shared() {
  static ComputerName* name = new ComputerName(QDBusConnection::systemBus());
  return *name;
}

void ComputerName::read() {
  QDBusMessage get = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
  get.setArguments({service, prettyName});
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    QDBusPendingReply<QDBusVariant> reply = *watcher;
    // A failed reply leaves the name as it was.
    if (reply.isValid()) setPretty(reply.value().variant().toString());
    watcher->deleteLater();
  });
}

void ComputerName::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated) {
  if (interface != service) return;
  // The signal may carry the new value or only say the old one is void; then it is read again.
  if (changed.contains(prettyName))
    setPretty(changed.value(prettyName).toString());
  else if (invalidated.contains(prettyName))
    read();
}

void ComputerName::setPretty(const QString& name) {
  // Repeats are dropped, so onChange means a real change.
  if (name == pretty_) return;
  pretty_ = name;
  if (onChange) onChange();
}

std::string ComputerName::current() const {
  if (!pretty_.trimmed().isEmpty()) return pretty_.toStdString();
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host) == 0 && host[0] != '\0') return host;
  return {};
}
