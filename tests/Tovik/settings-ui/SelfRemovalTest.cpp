// The whole self-removal in a child process against real peers: a private
// keyring holding the phone's key, a project connected by `Tovik --connect`,
// an autostart entry and an installed copy in the home folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CompanionKeychainFixture.h"
#include "PeerProcess.h"

namespace {

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class SelfRemoval : public CompanionTest::CompanionKeychainTest {};

TEST_F(SelfRemoval, RemovesOnlyTovikOwnThingsAndExitsWithStatusZero) {
  if (HasFatalFailure() || IsSkipped()) return;
  startKeyring();
  if (HasFatalFailure()) return;
  const QDir h(home.path());
  const QStringList key{"service", "com.fennowick.Tovik.companion", "account", "paired-device"};
  run("secret-tool", QStringList{"store", "--label=Tovik phone"} + key, "secret");
  ASSERT_EQ(run("secret-tool", QStringList{"lookup"} + key), "secret");

  // A project connected the way a user does it.
  const QString project = h.filePath("project");
  QDir().mkpath(project);
  PeerProcess tovik;
  tovik.setProcessEnvironment(environment(address));
  tovik.setProcessChannelMode(QProcess::MergedChannels);
  tovik.start(TOVIK_EXECUTABLE, {"--headless", "--connect", project});
  ASSERT_TRUE(tovik.waitForStarted(10000));
  const QString config = project + "/.codex/config.toml";
  const bool connected = waitUntil([&] { return read(config).contains("# BEGIN TOVIK CODEX COORDINATOR"); }, 90);
  tovik.terminate();
  tovik.waitForFinished(60000);
  ASSERT_TRUE(connected) << tovik.readAll().toStdString();

  write(h.filePath("config/autostart/com.fennowick.Tovik.desktop"), "[Desktop Entry]\nExec=x\n");
  write(h.filePath(".local/share/Tovik/inbox/notes.txt"), "notes");
  write(h.filePath("Documents/kept.txt"), "kept");
  QFile::link(h.filePath("Documents/kept.txt"), h.filePath(".local/share/Tovik/inbox/kept link.txt"));
  write(h.filePath(".local/share/Decoy/file"), "decoy");
  write(h.filePath(".cache/Tovik/weather.json"), "{}");
  // The installed copy: the child runs from a Tovik bundle in the home folder.
  const QString prefix = h.filePath(".local/opt/Tovik");
  QDir().mkpath(prefix + "/bin");
  ASSERT_TRUE(QFile::copy(REMOVAL_CHILD, prefix + "/bin/Tovik"));
  QFile::setPermissions(prefix + "/bin/Tovik", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  write(prefix + "/share/tovik/bundle.json", R"({"CFBundleIdentifier":"com.fennowick.Tovik"})");
  ASSERT_TRUE(QFile::exists(h.filePath("config/Tovik/defaults.json")));

  PeerProcess child;
  child.setProcessEnvironment(environment(address));
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(prefix + "/bin/Tovik", {});
  ASSERT_TRUE(child.waitForFinished(120000)) << child.readAll().toStdString();
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_FALSE(output.contains("problem:")) << output.toStdString();
  EXPECT_TRUE(output.contains("movedApp: 1")) << output.toStdString();

  EXPECT_EQ(run("secret-tool", QStringList{"lookup"} + key), "");
  EXPECT_FALSE(QFile::exists(h.filePath("config/autostart/com.fennowick.Tovik.desktop")));
  EXPECT_FALSE(QFile::exists(h.filePath("config/Tovik/defaults.json")));
  EXPECT_FALSE(read(config).contains("TOVIK"));
  EXPECT_FALSE(QFileInfo::exists(h.filePath(".local/share/Tovik")));
  EXPECT_FALSE(QFileInfo::exists(prefix));
  EXPECT_EQ(read(h.filePath("share/Trash/files/Tovik/inbox/notes.txt")), "notes");
  EXPECT_TRUE(QFileInfo(h.filePath("share/Trash/files/Tovik/inbox/kept link.txt")).isSymLink());
  EXPECT_EQ(read(h.filePath("Documents/kept.txt")), "kept");
  EXPECT_EQ(read(h.filePath(".local/share/Decoy/file")), "decoy");
  EXPECT_FALSE(QFileInfo::exists(h.filePath(".cache/Tovik")));
  // The data and cache folders and the installed copy, each named Tovik.
  EXPECT_EQ(QDir(h.filePath("share/Trash/files")).entryList({"Tovik*"}, QDir::NoDotAndDotDot | QDir::AllEntries).size(), 3);
}
