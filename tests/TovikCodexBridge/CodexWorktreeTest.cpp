/*
 * Runs CodexWorktree::prepare on real git repositories and compares what it returns with what git
 * and the file system then report. A Repository creates just the project folder and names a
 * worktrees folder beside it that does not exist yet, so a test can tell which folders prepare
 * made. Failures are compared by their message through errorOf, and the last test checks the git
 * argument list without a repository.
 */
#include "CodexWorktree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "CodexBridgeError.h"
#include "ProcessTestSupport.h"

using namespace ProcessTestSupport;
namespace fs = std::filesystem;

namespace {

// A real repository in a temporary folder, and where the worktrees go.
struct Repository {
  // Declared first because both paths below are built from it; its destructor removes the project
  // and the worktrees together.
  TempDir dir;
  fs::path project = dir.path() / "project";
  fs::path worktrees = dir.path() / "support" / "Codex" / "Worktrees";

  // Without the commit, HEAD names nothing that a worktree could be checked out at.
  explicit Repository(bool commit = true) {
    fs::create_directories(project);
    run("init -q");
    if (commit) {
      writeFile(project / "tracked.txt", "committed\n");
      run("add tracked.txt");
      run("commit -q -m initial");
    }
  }

  std::string run(const std::string& arguments, int* status = nullptr) const {
    // The identity is given on the command line so that committing works on a machine without a
    // git user. Errors are merged into the returned text, and `status` receives the raw pclose
    // value, not the exit code.
    return trimmed(shell("/usr/bin/git -c user.name=Test -c user.email=test@example.org -C '" + project.native() +
                             "' " + arguments + " 2>&1",
                         status));
  }
};

// Unlike Repository::run this drops git's error output, so a failed command usually returns an
// empty string.
std::string gitIn(const fs::path& path, const std::string& arguments, int* status = nullptr) {
  return trimmed(shell("/usr/bin/git -C '" + path.native() + "' " + arguments + " 2>/dev/null", status));
}

mode_t modeOf(const fs::path& path) {
  // Zeroed so that a failed stat yields mode 0, which no comparison with 0700 accepts.
  struct stat info{};
  ::stat(path.c_str(), &info);
  // Drops the file type bits: a folder with st_mode 040700 gives 0700.
  return info.st_mode & 07777;
}

}  // namespace

TEST(CodexWorktree, IsMadeAtHeadDetachedUnderWorktreesWithANewUUID) {
  Repository repo;
  int checks = 0;
  CodexWorktree first = CodexWorktree::prepare(repo.project, repo.worktrees, [&] { ++checks; });

  EXPECT_FALSE(first.dirty);
  EXPECT_EQ(first.path.parent_path(), repo.worktrees);
  // The fixed 4 and the [89AB] are the version and variant digits of a random UUID; lower case
  // letters do not match.
  EXPECT_TRUE(std::regex_match(first.path.filename().native(),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  EXPECT_EQ(gitIn(first.path, "rev-parse HEAD"), repo.run("rev-parse HEAD"));
  int symbolic = 0;
  // symbolic-ref fails when HEAD holds a commit instead of a branch name.
  gitIn(first.path, "symbolic-ref -q HEAD", &symbolic);
  EXPECT_NE(symbolic, 0) << "HEAD of the worktree is detached";
  EXPECT_EQ(readFile(first.path / "tracked.txt"), "committed\n");
  EXPECT_GT(checks, 0);

  // Covers Worktrees, Codex and support, since each missing level has to be private, not just the
  // last.
  for (const fs::path& made : {repo.worktrees, repo.worktrees.parent_path(), repo.worktrees.parent_path().parent_path()})
    EXPECT_EQ(modeOf(made), 0700u) << made;

  // Runs with no check callback and with the folders already in place.
  CodexWorktree second = CodexWorktree::prepare(repo.project, repo.worktrees, nullptr);
  EXPECT_NE(second.path, first.path);
  EXPECT_TRUE(fs::is_directory(second.path));
}

TEST(CodexWorktree, UncommittedChangesMakeTheProjectDirtyAndStayBehind) {
  Repository untracked;
  writeFile(untracked.project / "notes.txt", "draft\n");
  CodexWorktree a = CodexWorktree::prepare(untracked.project, untracked.worktrees, nullptr);
  EXPECT_TRUE(a.dirty);
  EXPECT_FALSE(fs::exists(a.path / "notes.txt"));

  Repository modified;
  writeFile(modified.project / "tracked.txt", "edited\n");
  CodexWorktree b = CodexWorktree::prepare(modified.project, modified.worktrees, nullptr);
  EXPECT_TRUE(b.dirty);
  EXPECT_EQ(readFile(b.path / "tracked.txt"), "committed\n");
}

TEST(CodexWorktree, AProjectWithoutACommitFailsBeforeAnyFolderIsMade) {
  Repository repo(false);
  EXPECT_EQ(errorOf([&] { CodexWorktree::prepare(repo.project, repo.worktrees, nullptr); }),
            "Git worktree command failed");
  // Two levels above Worktrees is support, the topmost folder that prepare would have to create.
  EXPECT_FALSE(fs::exists(repo.worktrees.parent_path().parent_path()));
}

TEST(CodexWorktree, RepositoryHooksAndTheFileSystemMonitorDoNotRun) {
  Repository repo;
  const fs::path hookMarker = repo.dir.path() / "hook-ran";
  const fs::path monitorMarker = repo.dir.path() / "fsmonitor-ran";
  // Must be executable, or git skips the hook and the test proves nothing.
  writeFile(repo.project / ".git" / "hooks" / "post-checkout",
            "#!/bin/sh\necho ran >> '" + hookMarker.native() + "'\n", true);
  const fs::path monitor = repo.dir.path() / "fsmonitor";
  writeFile(monitor, "#!/bin/sh\necho ran >> '" + monitorMarker.native() + "'\nexit 1\n", true);
  repo.run("config core.fsmonitor '" + monitor.native() + "'");
  writeFile(repo.project / "untracked.txt", "x\n");  // so that status has work to do

  CodexWorktree::prepare(repo.project, repo.worktrees, nullptr);
  EXPECT_FALSE(fs::exists(hookMarker));
  EXPECT_FALSE(fs::exists(monitorMarker));

  // The same commands without the guards do run both: the fixture is live.
  repo.run("status --porcelain");
  // Repository::run passes no guards, so this checkout fires the post-checkout hook.
  repo.run("worktree add -q --detach '" + (repo.dir.path() / "plain").native() + "' HEAD");
  EXPECT_TRUE(fs::exists(monitorMarker));
  EXPECT_TRUE(fs::exists(hookMarker));
}

TEST(CodexWorktree, TheCheckEndsThePreparation) {
  Repository repo;
  EXPECT_EQ(errorOf([&] {
              CodexWorktree::prepare(repo.project, repo.worktrees,
                                     [] { throw CodexBridgeError::invalid("Worker cancelled"); });
            }),
            "Worker cancelled");
  // The exception leaves prepare with its message intact, and a check comes before the worktrees
  // folder is made.
  EXPECT_FALSE(fs::exists(repo.worktrees));
}

TEST(CodexWorktree, AFileInTheWayOfTheWorktreesFolderIsAClearError) {
  Repository repo;
  fs::create_directories(repo.worktrees.parent_path());
  writeFile(repo.worktrees, "not a folder");
  const std::string error = errorOf([&] { CodexWorktree::prepare(repo.project, repo.worktrees, nullptr); });
  // Compares the start of the message alone; the reason after the colon is left open.
  EXPECT_EQ(error.rfind("Cannot create " + repo.worktrees.native() + ": ", 0), 0u) << error;
}

TEST(CodexWorktree, GitAlwaysRunsWithoutHooksOrFileSystemMonitor) {
  // Order matters: git takes -c and -C before the subcommand. No hook can be found under
  // /dev/null.
  EXPECT_EQ(CodexWorktree::gitArguments("/p", {"status", "--porcelain"}),
            (std::vector<std::string>{"-c", "core.hooksPath=/dev/null", "-c", "core.fsmonitor=false", "-C", "/p",
                                      "status", "--porcelain"}));
}
