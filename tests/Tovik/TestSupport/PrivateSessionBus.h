#pragma once
// A private D-Bus daemon for one test, standing in for the session bus; it
// ends with the object, and with the test (with what the bus started).

#include <QString>

#include "PeerProcess.h"

class PrivateSessionBus {
 public:
  // Starts the daemon; false when there is none.
  bool start() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({"--session", "--nofork", "--print-address"});
    daemon_.start();
    if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) return false;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    return !address_.isEmpty();
  }
  const QString& address() const { return address_; }

 private:
  PeerProcess daemon_;
  QString address_;
};

// The process's system bus as a private daemon, set before anything asks for
// the system bus (Qt keeps the first one it opens); null when there is none.
// Kept to the end of the process, which takes the daemon with it.
inline const QString* privateSystemBus() {
  static PrivateSessionBus* daemon = [] {
    auto* d = new PrivateSessionBus();
    if (!d->start()) return static_cast<PrivateSessionBus*>(nullptr);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", d->address().toUtf8());
    return d;
  }();
  return daemon ? &daemon->address() : nullptr;
}
