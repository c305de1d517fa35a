/*
 * Gives keychain tests a throwaway home, a private bus and, on request, a keyring that is unlocked
 * and empty. SetUp starts the bus and keeps the address it prints; a test then calls
 * startKeyring(), or leaves it out to see how things behave without a Secret Service. Calls go
 * through run() and runOn(), which launch a program in the private environment and return its
 * output as text. The credential itself is handled by a separate tool program, driven through
 * tool() and save().
 */
#pragma once
// A real gnome-keyring-daemon on a private session bus without service
// activation, in a temporary home. Every call runs in its own process with a
// deadline, so a prompt that waited for someone would fail the test instead
// of hanging it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "CompanionPairing.h"
#include "MonotonicClock.h"
#include "PeerProcess.h"
#include "QtTestSupport.h"

namespace CompanionTest {

inline constexpr int callDeadlineMs = 60000;

// A bus that starts nothing by itself: a Secret Service exists only when
// the test runs one.
inline constexpr char busConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)";

class CompanionKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    ASSERT_TRUE(home.isValid());
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool", "dbus-send"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) GTEST_SKIP() << "no " << program;
    // Becomes XDG_RUNTIME_DIR, which must be accessible to its owner alone.
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(home.filePath("bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The home's path replaces %1 as the directory for the bus socket. The daemon picks the
    // socket's name itself, so the address is known only once it has been printed.
    config.write(QString::fromLatin1(busConfig).arg(home.path()).toUtf8());
    config.close();
    bus.setProgram("dbus-daemon");
    // Without forking, the daemon stays our child process, so TearDown can end it.
    bus.setArguments({"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    bus.start();
    ASSERT_TRUE(bus.waitForStarted(10000) && bus.waitForReadyRead(10000)) << "dbus-daemon did not start";
    address = QString::fromUtf8(bus.readLine()).trimmed();
  }

  void TearDown() override {
    // The keyring goes first because it is a client of the bus. A process that never started
    // passes through these calls without effect.
    for (QProcess* process : {&keyring, &bus}) {
      process->terminate();
      if (!process->waitForFinished(10000)) process->kill();
      process->waitForFinished(5000);
    }
  }

  // Starts from the real environment and redirects whatever leads to the user's own bus, home or
  // keyring files. Without the two display variables no prompt can open a window on the user's
  // desktop.
  QProcessEnvironment environment(const QString& busAddress) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("XDG_DATA_HOME", home.filePath("share"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
  }

  QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    return runOn(address, program, arguments, input);
  }

  // Failures come back as the texts "not started" and "no answer" in place of the output, so a
  // test sees them in its comparison. Closing the input lets a program that reads to the end go
  // on. The exit code is not reported.
  QString runOn(const QString& busAddress, const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessEnvironment(environment(busAddress));
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return "not started";
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(callDeadlineMs)) {
      process.kill();
      process.waitForFinished();
      return "no answer";
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }

  QString tool(const QString& command, const QByteArray& input = {}) { return run(KEYCHAIN_TOOL, {command}, input); }

  // The credential travels as JSON over standard input, not as an argument.
  QString save(const CompanionCredential& stored) { return tool("save", QByteArray::fromStdString(stored.toJSON().dump())); }

  QStringList itemAttributes() { return {"service", "com.fennowick.Tovik.companion", "account", "paired-device"}; }

  void startKeyring() {
    keyring.setProcessEnvironment(environment(address));
    keyring.setProcessChannelMode(QProcess::MergedChannels);
    // With --unlock the daemon reads the password from its input up to the end, so the write
    // channel has to be closed after writing it.
    keyring.start("gnome-keyring-daemon", {"--foreground", "--components=secrets", "--unlock"});
    ASSERT_TRUE(keyring.waitForStarted(10000));
    keyring.write("test-password");
    keyring.waitForBytesWritten(10000);
    keyring.closeWriteChannel();
    const double deadline = MonotonicClock::now() + 60;
    // "none" means the service answered and holds no item. Call this before anything is saved, or
    // the loop runs until its deadline.
    while (tool("load") != "none") {
      ASSERT_LT(MonotonicClock::now(), deadline) << "the keyring did not come up: " << tool("load").toStdString() << " "
                                                  << keyring.readAll().toStdString();
      QThread::msleep(100);
    }
  }

  // The reply lists what was locked at once, so finding the collection's path in it shows that the
  // lock took effect without a prompt.
  void lockKeyring() {
    const QString reply = run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                                            "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"});
    ASSERT_TRUE(reply.contains("collection/login")) << reply.toStdString();
  }

  // Declared first and so destroyed last: the directory outlives the processes that use it.
  QTemporaryDir home;
  PeerProcess bus;
  PeerProcess keyring;
  QString address;
};

}  // namespace CompanionTest
