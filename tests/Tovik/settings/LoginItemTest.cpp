/*
 * Drives LoginItem against desktop entry files in a temporary folder and checks the bytes on disk
 * as well as isEnabled. Each test gives the item its path and program, so nothing in the real
 * autostart folder is touched. setEnabled returns nullopt on success and a sentence on failure.
 * The last test hands the written entry to GLib in a Python process and skips where that is not
 * installed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "LoginItem.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT leaves only this helper when the open fails; the calling test goes on.
void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

TEST(LoginItem, TurningOnWritesTheEntryAndOffRemovesIt) {
  QTemporaryDir config;
  const QString path = config.filePath(QStringLiteral("autostart/com.fennowick.Tovik.desktop"));
  const LoginItem item(path, QStringLiteral("/home/me/.local/opt/Tovik/bin/Tovik"));
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.setEnabled(true), std::nullopt);
  EXPECT_TRUE(item.isEnabled());
  const QByteArray text = readAll(path);
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nExec=\"/home/me/.local/opt/Tovik/bin/Tovik\"\n"));
  EXPECT_EQ(item.setEnabled(false), std::nullopt);
  EXPECT_FALSE(QFile::exists(path));
  // Turning off what is already off is no failure.
  EXPECT_EQ(item.setEnabled(false), std::nullopt);
}

TEST(LoginItem, AnEntryMarkedHiddenCountsAsOff) {
  QTemporaryDir config;
  const QString path = config.filePath(QStringLiteral("autostart/x.desktop"));
  const LoginItem item(path, QStringLiteral("/bin/true"));
  write(path, "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n");
  EXPECT_FALSE(item.isEnabled());
  // Hidden now stands in the group of an action, not in [Desktop Entry], so the entry is still on.
  // A search of the whole text for the key would get this wrong.
  write(path, "[Desktop Entry]\nExec=/bin/true\n[Desktop Action x]\nHidden=true\n");
  EXPECT_TRUE(item.isEnabled());
  // The entry already counts as on, yet turning it on rewrites the whole file: the action group
  // and its Hidden line are gone afterwards.
  EXPECT_EQ(item.setEnabled(true), std::nullopt);
  EXPECT_FALSE(readAll(path).contains("Hidden"));
}

TEST(LoginItem, AFailureGivesTheSystemsSentence) {
  QTemporaryDir config;
  // A file where the autostart folder should be.
  write(config.filePath(QStringLiteral("autostart")), "not a folder");
  const LoginItem item(config.filePath(QStringLiteral("autostart/x.desktop")), QStringLiteral("/bin/true"));
  const auto failure = item.setEnabled(true);
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->isEmpty());
  EXPECT_FALSE(item.isEnabled());
}

// The Exec line must give back exactly the program's path, whatever it holds;
// the desktop's own parser (GLib's, which autostart uses) reads it back.
TEST(LoginItem, ExecReadsBackAsThePathThroughGLib) {
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFile::exists(python)) GTEST_SKIP() << "needs /usr/bin/python3";
  QProcess probe;
  probe.start(python, {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('GLib','2.0')")});
  // A Python that fails to start, takes over 30 seconds or cannot import gi skips the test.
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "needs python3-gi";
  QTemporaryDir dir;
  const QStringList programs{QStringLiteral("/opt/My Apps/Tovik"),     QStringLiteral("/a\"b`c$d\\e/Tovik"),
                             QStringLiteral("/x/100%/Tovik"),          QStringLiteral("/x/it's;&|<>*?#()~/Tovik"),
                             QStringLiteral("/x/tab\there/line\nbreak")};
  for (const QString& program : programs) {
    const QString path = dir.filePath(QStringLiteral("entry.desktop"));
    // Each round must read an entry written for its own program, not the one left by the round
    // before.
    QFile::remove(path);
    ASSERT_EQ(LoginItem(path, program).setEnabled(true), std::nullopt);
    QProcess read;
    // Undoes the layers in turn: get_string the key file escapes, replace the doubled percent
    // signs, shell_parse_argv the quotes. A path holding 100% that is written as 100%% comes back
    // as 100%. The output has no newline added, so it can be compared exactly.
    read.start(python, {QStringLiteral("-c"), QStringLiteral("import gi,sys\n"
                                                             "from gi.repository import GLib\n"
                                                             "k=GLib.KeyFile(); k.load_from_file(sys.argv[1],0)\n"
                                                             "ok,argv=GLib.shell_parse_argv(k.get_string('Desktop Entry','Exec').replace('%%','%'))\n"
                                                             "sys.stdout.write(argv[0])"),
                        path});
    ASSERT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()), program) << read.readAllStandardError().toStdString();
  }
}
