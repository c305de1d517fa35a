#pragma once
// A private session bus for one test and, on request, a python3-dbusmock
// object serving one interface on it. Both end with the object.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <memory>

#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

class DBusMockBus {
 public:
  enum class Served { yes, noPython, noDbusmock, notOwned };

  ~DBusMockBus() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      server_.waitForFinished(5000);
    }
    if (!bus_) return;
    bus_.reset();
    QDBusConnection::disconnectFromBus(name());
  }

  // Starts the daemon and connects to it; false without a dbus-daemon.
  bool start() {
    if (!daemon_.start()) return false;
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(daemon_.address(), name()));
    return bus_->isConnected();
  }

  // Starts the mock owning `service` with an object at `path` for `interface`.
  Served serve(const char* service, const char* path, const char* interface) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) return Served::noPython;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon_.address());
    server_.setProcessEnvironment(env);
    server_.setProgram(QStringLiteral("/usr/bin/python3"));
    server_.setArguments({"-m", "dbusmock", service, path, interface});
    server_.start();
    if (!server_.waitForStarted(10000)) return Served::noPython;
    const QString name = QString::fromLatin1(service);
    const bool owned = waitUntil(
        [&] { return server_.state() == QProcess::NotRunning || bus_->interface()->isServiceRegistered(name).value(); },
        30);
    if (server_.state() == QProcess::NotRunning) return Served::noDbusmock;
    return owned ? Served::yes : Served::notOwned;
  }

  // A call on the mock's own control interface of the object.
  static QDBusMessage mockCall(const char* service, const char* path, const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                          QStringLiteral("org.freedesktop.DBus.Mock"), method);
  }

  QDBusConnection& bus() { return *bus_; }
  const QString& address() const { return daemon_.address(); }

 private:
  QString name() const { return QStringLiteral("mockbus") + QString::number(quintptr(this)); }

  PrivateSessionBus daemon_;
  QProcess server_;
  std::unique_ptr<QDBusConnection> bus_;
};
