// The relaunch line waits for the old process to end before it runs the
// program, and the program's path reaches it as an argument, so that no
// path can change what the shell does.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MonotonicClock.h"
#include "QtTestSupport.h"
#include "Relauncher.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

bool waitForFile(const fs::path& file, double seconds) {
  const double deadline = MonotonicClock::now() + seconds;
  while (!fs::exists(file)) {
    if (MonotonicClock::now() > deadline) return false;
    ::usleep(20000);
  }
  return true;
}

TEST(Relauncher, TheScriptNeverHoldsTheIdOrThePath) {
  const QStringList args = Relauncher::arguments(4242, QStringLiteral("/opt/To vik/$(reboot)/bin/Tovik"));
  ASSERT_EQ(args.size(), 5);
  EXPECT_EQ(args[0], "-c");
  EXPECT_EQ(args[1], QString::fromUtf8(Relauncher::script));
  EXPECT_FALSE(args[1].contains("4242"));
  EXPECT_EQ(args[2], "tovik-relaunch");
  EXPECT_EQ(args[3], "4242");
  EXPECT_EQ(args[4], "/opt/To vik/$(reboot)/bin/Tovik");
}

TEST(Relauncher, RunsTheProgramOnlyAfterTheOldProcessEnded) {
  testApplication();
  std::string pattern = (fs::temp_directory_path() / "tovik-relaunch-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  // A program whose path would break a shell that pasted it into its script.
  const fs::path program = dir / "new \"Tovik\" $(touch injected); `x`";
  const fs::path marker = dir / "started";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  }
  ::chmod(program.c_str(), 0755);

  // Stands in for the old application.
  pid_t old = -1;
  const char* sleeper[] = {"/bin/sleep", "30", nullptr};
  ASSERT_EQ(posix_spawn(&old, "/bin/sleep", nullptr, nullptr, const_cast<char**>(sleeper), environ), 0);

  ASSERT_TRUE(Relauncher::startAfter(old, QString::fromStdString(program.string())));
  EXPECT_FALSE(waitForFile(marker, 1.0));  // still waiting for the old one

  ::kill(old, SIGTERM);
  ::waitpid(old, nullptr, 0);
  EXPECT_TRUE(waitForFile(marker, 20));
  EXPECT_FALSE(fs::exists(dir / "injected"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
  fs::remove_all(dir);
}

}  // namespace
