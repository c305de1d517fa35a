// Opening the Codex desktop app through the desktop's own link handling
// (xdg-utils) in a temporary home, where a recording program is, or is not,
// the handler of codex: links.

#include "CodexAppOpener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "QtTestSupport.h"

class CodexAppOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty()) GTEST_SKIP() << "xdg-utils is not installed";
    ASSERT_TRUE(home.isValid());
    // The link handling of a plain session: no desktop environment to ask.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "BROWSER"})
      qunsetenv(name);
    // xdg-open hands links to their handler only inside a graphical session;
    // the recording handler itself needs no display.
    qputenv("DISPLAY", ":0");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(".local/share").toUtf8());
    qputenv("XDG_DATA_DIRS", home.filePath("system").toUtf8());
    qputenv("XDG_CONFIG_DIRS", home.filePath("system-config").toUtf8());
  }

  // A program that writes each link it is given to a file.
  void installRecorder() {
    const QString program = home.filePath("recorder");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record()).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(home.filePath(".local/share/applications")));
    QFile entry(home.filePath(".local/share/applications/codex-recorder.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 %u\n"
                               "MimeType=x-scheme-handler/codex;\n")
                    .arg(program)
                    .toUtf8());
    entry.close();
    QProcess mime;
    mime.start("xdg-mime", {"default", "codex-recorder.desktop", "x-scheme-handler/codex"});
    ASSERT_TRUE(mime.waitForFinished(20000));
    ASSERT_EQ(mime.exitCode(), 0) << mime.readAllStandardError().toStdString();
  }

  QString record() const { return home.filePath("links.txt"); }
  QString recorded() const {
    QFile f(record());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  std::optional<bool> open(const QString& root) {
    std::optional<bool> answer;
    CodexAppOpener::openCodex(root, [&](bool opened) { answer = opened; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30));
    return answer;
  }

  QTemporaryDir home;
};

TEST_F(CodexAppOpenerTest, WithoutAHandlerNothingIsOpened) {
  EXPECT_EQ(open("0199a213-81c0-7800-8aa1-bbab2a035a53"), false);
  EXPECT_EQ(recorded(), "");
}

TEST_F(CodexAppOpenerTest, TheHandlerGetsTheThreadLinkOrTheAppLinkWhenTheRootIdIsNoUUID) {
  installRecorder();
  EXPECT_EQ(open("0199a213-81c0-7800-8aa1-bbab2a035a53"), true);
  ASSERT_TRUE(waitUntil([&] { return recorded().contains('\n'); }, 30));
  EXPECT_EQ(open("abc; touch pwned"), true);
  ASSERT_TRUE(waitUntil([&] { return recorded().count('\n') == 2; }, 30));
  EXPECT_EQ(recorded(), "codex://threads/0199a213-81c0-7800-8aa1-bbab2a035a53\ncodex://\n");
  EXPECT_FALSE(QFile::exists(home.filePath("pwned")));
}
