// The program a process runs, read from /proc, for its whole life: a real
// child started from a copy of sleep(1) whose file is then replaced as an
// install replaces it, or removed, is still named by the path it started
// from; a program whose own name ends in " (deleted)" keeps that name.

#include "ProcessStatus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ProcessTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A child running `program`, killed and reaped at the end.
struct SleepingChild {
  pid_t pid = -1;
  explicit SleepingChild(const fs::path& program) {
    pid = ::fork();
    if (pid == 0) {
      ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~SleepingChild() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// Waits until the child runs `program` rather than this test (after exec).
bool runsProgram(pid_t pid, const fs::path& program) {
  for (int i = 0; i < 500; ++i) {
    std::error_code error;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename().string().starts_with(
            program.filename().string()))
      return true;
    ::usleep(10'000);
  }
  return false;
}

fs::path sleepExecutable() {
  for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

}  // namespace

TEST(ProcessExecutable, NamesThePathAProcessStartedFromWhateverHappensToItsFile) {
  const fs::path sleep = sleepExecutable();
  if (sleep.empty()) GTEST_SKIP() << "no sleep program";
  struct Case {
    const char* name;
    std::string file;  // the program's name in the folder
    std::function<void(const fs::path&)> afterStart;
  };
  const Case cases[] = {
      {"left alone", "Tovik", [](const fs::path&) {}},
      // An install writes a new file and renames it over the running one.
      {"replaced", "Tovik",
       [&](const fs::path& program) {
         fs::copy_file(sleep, program.string() + ".new");
         fs::rename(program.string() + ".new", program);
       }},
      {"removed", "Tovik", [](const fs::path& program) { fs::remove(program); }},
      {"named so by its maker", "Tovik (deleted)", [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    ProcessTestSupport::TempDir folder;
    const fs::path program = folder.path() / "bin" / c.file;
    fs::create_directories(program.parent_path());
    fs::copy_file(sleep, program);
    SleepingChild child(program);
    ASSERT_TRUE(runsProgram(child.pid, program)) << c.name;
    c.afterStart(program);
    EXPECT_EQ(processExecutable(child.pid), program) << c.name;
  }
  EXPECT_EQ(processExecutable(::getpid()).filename(), "test_bridge_shared");
}

TEST(ProcessExecutable, IsEmptyForAProcessThatIsGone) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(processExecutable(child).empty());
  EXPECT_TRUE(processExecutable(0).empty());
}
