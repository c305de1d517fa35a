#pragma once
// Services stood in for by python3-dbusmock on a private bus of their own,
// with a connection of the test's to that bus. Each step says why it cannot
// run, for the test to skip with; everything ends with the object.

#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>

#include "PeerProcess.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

class DBusMockService {
 public:
  ~DBusMockService() {
    for (auto& server : servers_) server->stop();
    bus_.reset();
    QDBusConnection::disconnectFromBus(busName());
  }

  // The private bus and the test's connection to it; empty when it runs.
  std::string startBus() {
    if (!daemon_.start()) return "no dbus-daemon";
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(daemon_.address(), busName()));
    return bus_->isConnected() ? "" : "no connection to the private bus";
  }

  // Starts a mock serving `service` with one object at `path` of
  // `interface` and waits for it to own the name; empty unless it cannot
  // run at all (whether it owns the name is `owns`).
  std::string serve(const QString& service, const QString& path, const QString& interface) {
    return run({"-m", "dbusmock", service, path, interface}, service);
  }
  // The same for one of dbusmock's templates, which serves `service`.
  std::string serveTemplate(const QString& name, const QString& service) {
    return run({"-m", "dbusmock", "--template", name}, service);
  }
  bool owns(const QString& service) { return bus_->interface()->isServiceRegistered(service).value(); }

  QDBusConnection& bus() { return *bus_; }
  const QString& address() const { return daemon_.address(); }

 private:
  QString busName() const { return QStringLiteral("mock") + QString::number(quintptr(this)); }

  std::string run(const QStringList& arguments, const QString& service) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) return "no /usr/bin/python3";
    QProcess& server = *servers_.emplace_back(std::make_unique<PeerProcess>());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon_.address());
    server.setProcessEnvironment(env);
    server.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!server.waitForStarted(10000)) return "python3 did not start";
    waitUntil([&] { return server.state() == QProcess::NotRunning || owns(service); }, 30);
    if (server.state() == QProcess::NotRunning) return "python3-dbusmock is not installed";
    return "";
  }

  PrivateSessionBus daemon_;
  std::vector<std::unique_ptr<PeerProcess>> servers_;
  std::unique_ptr<QDBusConnection> bus_;
};
