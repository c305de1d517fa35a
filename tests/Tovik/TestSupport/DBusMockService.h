#pragma once
// One service stood in for by python3-dbusmock on a private bus of its own,
// with a connection of the test's to that bus. Each step says why it cannot
// run, for the test to skip with; everything ends with the object.

#include <memory>
#include <string>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>

#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

class DBusMockService {
 public:
  ~DBusMockService() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      server_.waitForFinished(5000);
    }
    bus_.reset();
    QDBusConnection::disconnectFromBus(busName());
  }

  // The private bus and the test's connection to it; empty when it runs.
  std::string startBus() {
    if (!daemon_.start()) return "no dbus-daemon";
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(daemon_.address(), busName()));
    return bus_->isConnected() ? "" : "no connection to the private bus";
  }

  // Starts the mock serving `service` with one object at `path` of
  // `interface` and waits for it to own the name; empty unless it cannot
  // run at all (whether it owns the name is `owns`).
  std::string serve(const QString& service, const QString& path, const QString& interface) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) return "no /usr/bin/python3";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon_.address());
    server_.setProcessEnvironment(env);
    server_.start(QStringLiteral("/usr/bin/python3"), {"-m", "dbusmock", service, path, interface});
    if (!server_.waitForStarted(10000)) return "python3 did not start";
    const bool owned = waitUntil(
        [&] { return server_.state() == QProcess::NotRunning || bus_->interface()->isServiceRegistered(service).value(); },
        30);
    if (server_.state() == QProcess::NotRunning) return "python3-dbusmock is not installed";
    (void)owned;
    return "";
  }
  bool owns(const QString& service) { return bus_->interface()->isServiceRegistered(service).value(); }

  QDBusConnection& bus() { return *bus_; }
  const QString& address() const { return daemon_.address(); }

 private:
  QString busName() const { return QStringLiteral("mock") + QString::number(quintptr(this)); }

  PrivateSessionBus daemon_;
  QProcess server_;
  std::unique_ptr<QDBusConnection> bus_;
};
