#pragma once
// A real avahi-daemon for DNS-SD tests, cut off from every real network: the
// calling thread moves into a fresh network namespace holding only `lo` and
// one veth pair (one end addressed, multicast on); a private dbus-daemon with
// a system-bus configuration stands in for the system bus
// (DBUS_SYSTEM_BUS_ADDRESS points this process and its children at it); the
// daemon runs in its own mount namespace so that its runtime folder is a
// private tmpfs. Needs root and a QCoreApplication; `ensureRunning()` says why not
// when it cannot run, for the test to skip with.
//
// libdbus reads the system bus address once per process, so a process has
// one such daemon: `shared()`. It speaks IPv4 only unless a test asks for
// IPv6 only, where every resolved address is link-local and carries its
// interface as "%tv0"; the daemon is started again when the asked family
// changes.

#include <sched.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "PeerProcess.h"

class AvahiDaemon {
 public:
  static constexpr const char* interfaceName = "tv0";
  static constexpr const char* address = "10.77.0.1";
  enum class Family { ipv4, ipv6 };

  ~AvahiDaemon() {
    stopDaemon();
    bus_.stop(10000);
  }

  static AvahiDaemon& shared() {
    static AvahiDaemon daemon;
    return daemon;
  }

  // Starts everything on first use and a daemon a test left stopped (or
  // running for the other family) again. Empty when the daemon runs;
  // otherwise the reason it cannot.
  std::string ensureRunning(Family family = Family::ipv4) {
    if (!tried_) {
      tried_ = true;
      why_ = start();
    }
    if (!why_.empty()) return why_;
    if (running() && family_ == family) return {};
    stopDaemon();
    if (family == Family::ipv6 && !linkLocalReady()) return "no usable IPv6 link-local address on the test link";
    family_ = family;
    writeDaemonConfig();
    if (!launchDaemon()) return "avahi-daemon did not start: " + output_;
    return {};
  }

  bool running() const { return daemon_ && daemon_->state() == QProcess::Running; }

  // The network and the bus; empty when they are there, otherwise the reason
  // they are not. Once per process.
  std::string start() {
    if (::geteuid() != 0) return "needs root for a private network namespace";
    for (const char* tool : {"avahi-daemon", "dbus-daemon", "ip", "unshare", "sh"})
      if (find(tool).isEmpty()) return std::string(tool) + " is not installed";
    if (!dir_.isValid()) return "no temporary folder";
    if (::unshare(CLONE_NEWNET) != 0) return std::string("cannot make a network namespace: ") + std::strerror(errno);
    for (const QStringList& args :
         {QStringList{"link", "set", "lo", "up"}, QStringList{"link", "add", interfaceName, "type", "veth", "peer", "name", "tv1"},
          QStringList{"addr", "add", QString(address) + "/24", "dev", interfaceName},
          QStringList{"link", "set", interfaceName, "multicast", "on", "up"},
          QStringList{"link", "set", "tv1", "multicast", "on", "up"}})
      if (!run("ip", args)) return "cannot set up the veth pair: ip " + args.join(' ').toStdString();
    return startBus();
  }

  // Ends the daemon; the network and the bus stay.
  void stopDaemon() {
    daemon_.reset();
  }

  bool launchDaemon() {
    daemon_ = std::make_unique<PeerProcess>();
    daemon_->setProcessChannelMode(QProcess::MergedChannels);
    const QString script = QString(
                               "mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon && "
                               "exec '%1' --no-drop-root --no-chroot --no-rlimits --no-proc-title -f '%2'")
                               .arg(find("avahi-daemon"), dir_.filePath("avahi-daemon.conf"));
    daemon_->start(find("unshare"), {"-m", "--propagation", "private", find("sh"), "-c", script});
    output_.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && daemon_->state() != QProcess::NotRunning) {
      daemon_->waitForReadyRead(200);
      output_ += daemon_->readAll().toStdString();
      if (output_.find("Server startup complete") != std::string::npos) return true;
    }
    return false;
  }

  // For avahi-browse and avahi-publish started by the test.
  static QString find(const char* tool) {
    return QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
  }

 private:
  static bool run(const char* tool, const QStringList& args, QByteArray* output = nullptr) {
    QProcess process;
    process.start(find(tool), args);
    const bool ran =
        process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output) *output = process.readAllStandardOutput();
    return ran;
  }

  // The link's own fe80:: address, once duplicate address detection has let
  // it go (until then the kernel neither sends nor receives from it).
  static bool linkLocalReady() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      QByteArray shown;
      if (run("ip", {"-6", "addr", "show", "dev", interfaceName, "scope", "link"}, &shown) && shown.contains("fe80") &&
          !shown.contains("tentative"))
        return true;
      QThread::msleep(100);
    }
    return false;
  }

  std::string startBus() {
    const QString socket = dir_.filePath("system_bus_socket");
    writeFile("bus.conf", QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)").arg(socket));
    bus_.start(find("dbus-daemon"), {"--nofork", "--nosyslog", "--config-file=" + dir_.filePath("bus.conf")});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QFile::exists(socket)) {
      if (std::chrono::steady_clock::now() > deadline || bus_.state() == QProcess::NotRunning)
        return "the private system bus did not start";
      bus_.waitForFinished(50);
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());
    return {};
  }

  void writeDaemonConfig() {
    writeFile("avahi-daemon.conf", QString(R"([server]
use-ipv4=%2
use-ipv6=%3
allow-interfaces=%1
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
)")
                                          .arg(interfaceName)
                                          .arg(family_ == Family::ipv4 ? "yes" : "no")
                                          .arg(family_ == Family::ipv6 ? "yes" : "no"));
  }

  void writeFile(const char* name, const QString& text) {
    QFile file(dir_.filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }

  QTemporaryDir dir_;
  PeerProcess bus_;
  std::unique_ptr<PeerProcess> daemon_;
  std::string output_;
  Family family_ = Family::ipv4;
  bool tried_ = false;
  std::string why_;
};
