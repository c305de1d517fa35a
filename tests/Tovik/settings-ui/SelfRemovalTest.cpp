// The whole self-removal in a child process against real peers: a private
// keyring holding the phone's key, a project connected by `Tovik --connect`,
// an autostart entry and a copy installed in the home folder as README.md
// says, whose file an update replaces while it runs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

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
  // The installed copy: the child runs from a Tovik bundle in the home
  // folder, with README's links onto PATH, into the application list and the
  // icon theme.
  const QString prefix = h.filePath(".local/opt/Tovik");
  const QString program = prefix + "/bin/Tovik";
  const auto install = [&](const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(REMOVAL_CHILD, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  install(program);
  write(prefix + "/share/tovik/bundle.json", R"({"CFBundleIdentifier":"com.fennowick.Tovik"})");
  const QString entry = "/applications/io.github.tovik.Tovik.desktop";
  const QString icon = "/icons/hicolor/48x48/apps/io.github.tovik.Tovik.png";
  write(prefix + "/share" + entry, "[Desktop Entry]\n");
  write(prefix + "/share" + icon, "png");
  const std::vector<std::pair<QString, QString>> installLinks{
      {h.filePath(".local/bin/Tovik"), program},
      {h.filePath(".local/share") + entry, prefix + "/share" + entry},
      {h.filePath(".local/share") + icon, prefix + "/share" + icon}};
  QStringList links;
  for (const auto& [link, target] : installLinks) {
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
    links << link;
  }
  ASSERT_TRUE(QFile::exists(h.filePath("config/Tovik/defaults.json")));

  PeerProcess child;
  child.setProcessEnvironment(environment(address));
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(program, {});
  ASSERT_TRUE(child.waitForStarted(10000));
  // The update installs a new file in its place while it runs, as
  // `cmake --install` does: the running copy's own file is gone.
  install(program + ".new");
  ASSERT_EQ(::rename((program + ".new").toLocal8Bit().constData(), program.toLocal8Bit().constData()), 0);
  ASSERT_TRUE(waitUntil([&] { return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child.processId())).endsWith(" (deleted)"); }, 10));
  child.write("remove\n");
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
  for (const QString& link : links) EXPECT_FALSE(QFileInfo(link).isSymLink()) << link.toStdString();
  EXPECT_EQ(read(h.filePath("share/Trash/files/Tovik/inbox/notes.txt")), "notes");
  EXPECT_TRUE(QFileInfo(h.filePath("share/Trash/files/Tovik/inbox/kept link.txt")).isSymLink());
  EXPECT_EQ(read(h.filePath("Documents/kept.txt")), "kept");
  EXPECT_EQ(read(h.filePath(".local/share/Decoy/file")), "decoy");
  EXPECT_FALSE(QFileInfo::exists(h.filePath(".cache/Tovik")));
  // The data and cache folders, the installed copy and the link onto PATH,
  // each named Tovik.
  const QStringList trashed =
      QDir(h.filePath("share/Trash/files")).entryList({"Tovik*"}, QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
  EXPECT_EQ(trashed.size(), 4) << trashed.join(", ").toStdString();
}
