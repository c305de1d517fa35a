/*
 * Checks when a directory counts as part of a project: it is the same checkout, or both are
 * worktrees of one git repository. The fixture writes a main checkout and a linked worktree by
 * hand in a temporary home, and the tests ask for acceptance, often in both directions. One test
 * damages the git files one way at a time and rebuilds them after each, another repeats the
 * question on worktrees made by the installed git, and the last covers how paths are brought to
 * one form.
 */
#include "CodexProjectScope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "BridgeTestSupport.h"

using namespace bridgetest;

namespace {

// A main checkout with a linked worktree laid out as git lays it out:
// main/.git/worktrees/wt/{commondir,gitdir} and wt/.git naming that folder.
class ProjectScope : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so the home must come before the paths
  // built from it.
  TempHome home;
  fs::path main = home.path() / "main";
  fs::path linked = home.path() / "linked";
  fs::path checkoutGit = main / ".git" / "worktrees" / "wt";

  // Also called in the middle of a test to rebuild the layout once both checkouts have been
  // removed.
  void SetUp() override {
    fs::create_directories(checkoutGit);
    fs::create_directories(linked);
    writeFile(linked / ".git", "gitdir: " + checkoutGit.string() + "\n");
    // Relative to main/.git/worktrees/wt, two steps up lead to main/.git, the directory both
    // checkouts share.
    writeFile(checkoutGit / "commondir", "../..\n");
    // The back-pointer must name the same .git file that points here; the two together tie the
    // worktree to the repository.
    writeFile(checkoutGit / "gitdir", (linked / ".git").string() + "\n");
  }

  bool accepts(const fs::path& directory, const fs::path& project) {
    return CodexProjectScope::accepts(directory.string(), project.string());
  }
};

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

TEST_F(ProjectScope, TheProjectItselfButNotItsSubfolders) {
  fs::create_directories(main / "src");
  fs::create_directory_symlink(main, home.path() / "alias");
  EXPECT_TRUE(accepts(main, main));
  EXPECT_TRUE(accepts(home.path() / "alias", main));
  EXPECT_TRUE(accepts(main / "src" / "..", main));
  EXPECT_FALSE(accepts(main / "src", main));
  EXPECT_FALSE(accepts(home.path(), main));

  // Relative or oversized paths are refused without looking at the disk.
  EXPECT_FALSE(CodexProjectScope::accepts("main", main.string()));
  EXPECT_FALSE(CodexProjectScope::accepts(main.string(), "main"));
  // The existing path, one slash and the filler add up to exactly 4096 bytes, so that length is
  // already too long. Passing the same text twice shows that equality does not rescue it.
  std::string huge = main.string() + "/" + std::string(4096 - main.string().size() - 1, 'x');
  ASSERT_EQ(huge.size(), 4096u);
  EXPECT_FALSE(CodexProjectScope::accepts(huge, huge));
}

TEST_F(ProjectScope, LinkedWorktreesShareTheProject) {
  EXPECT_TRUE(accepts(linked, main));
  EXPECT_TRUE(accepts(main, linked));
  // Spaces and tabs around the recorded paths do not matter.
  writeFile(checkoutGit / "commondir", " \t../..\t \n");
  EXPECT_TRUE(accepts(linked, main));
}

TEST_F(ProjectScope, RefusesInconsistentOrUnusableGitFiles) {
  // Each entry damages one thing in a layout that is otherwise valid. The oversized commondir has
  // 5 + 4092 = 4097 bytes and would be fine once trimmed, so only its size can refuse it.
  const std::vector<std::pair<const char*, std::function<void()>>> breakages = {
      {"back-pointer names another checkout",
       [&] { writeFile(checkoutGit / "gitdir", (home.path() / "other" / ".git").string()); }},
      {"no commondir (a submodule)", [&] { fs::remove(checkoutGit / "commondir"); }},
      {"commondir of two lines", [&] { writeFile(checkoutGit / "commondir", "../..\n../..\n"); }},
      {"commondir empty after trimming", [&] { writeFile(checkoutGit / "commondir", " \n\t\n"); }},
      {"commondir over 4,096 bytes", [&] { writeFile(checkoutGit / "commondir", "../.." + std::string(4092, ' ')); }},
      {"commondir not UTF-8", [&] { writeFile(checkoutGit / "commondir", "../..\xff"); }},
      {"commondir a FIFO", [&] {
         // mkfifo fails on a path that exists. Opening a FIFO for reading normally blocks until a
         // writer comes, so a plain read would hang the test.
         fs::remove(checkoutGit / "commondir");
         ASSERT_EQ(::mkfifo((checkoutGit / "commondir").c_str(), 0600), 0);
       }},
      {"checkout git directory outside worktrees", [&] {
         // The pointers still agree after the move, and ".." from main/.git/elsewhere is
         // main/.git, so only the location is wrong.
         fs::path elsewhere = main / ".git" / "elsewhere";
         fs::rename(checkoutGit, elsewhere);
         writeFile(linked / ".git", "gitdir: " + elsewhere.string());
         writeFile(elsewhere / "commondir", "..");
       }},
      {".git file without gitdir:", [&] { writeFile(linked / ".git", checkoutGit.string()); }},
      {".git a symbolic link", [&] {
         // The link leads to the right folder, which shows that the link itself is the reason for
         // refusal.
         fs::remove(linked / ".git");
         fs::create_symlink(checkoutGit, linked / ".git");
       }},
  };
  // Shows that the untouched layout is accepted; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(accepts(linked, main));
  for (const auto& [name, breakIt] : breakages) {
    breakIt();
    EXPECT_FALSE(accepts(linked, main)) << name;
    EXPECT_FALSE(accepts(main, linked)) << name;
    // Both trees go, so that one breakage cannot cause the next refusal.
    fs::remove_all(main);
    fs::remove_all(linked);
    SetUp();
  }
}

TEST_F(ProjectScope, WorktreesMadeByGit) {
  if (run("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  fs::path repo = home.path() / "repo";
  // Identity and branch name are given on the command line, so the commit does not depend on the
  // user's git settings. -C stands last because the folder is appended to it.
  const std::string git = "git -c user.name=t -c user.email=t@example.com -c init.defaultBranch=main -C ";
  fs::create_directories(repo);
  ASSERT_EQ(run(git + repo.string() + " init -q ."), 0);
  // A worktree needs a commit to check out, and an empty one is enough.
  ASSERT_EQ(run(git + repo.string() + " commit -q --allow-empty -m start"), 0);
  ASSERT_EQ(run(git + repo.string() + " worktree add -q --detach ../one 2>/dev/null"), 0);
  ASSERT_EQ(run(git + repo.string() + " worktree add -q --detach ../two 2>/dev/null"), 0);
  fs::path other = home.path() / "other";
  fs::create_directories(other);
  ASSERT_EQ(run(git + other.string() + " init -q ."), 0);

  EXPECT_TRUE(accepts(home.path() / "one", repo));
  EXPECT_TRUE(accepts(repo, home.path() / "one"));
  // Neither of these is the main checkout; they match through the repository they share.
  EXPECT_TRUE(accepts(home.path() / "two", home.path() / "one"));
  EXPECT_FALSE(accepts(other, repo));
  EXPECT_FALSE(accepts(repo / ".git", repo));
}

TEST(ProjectScopeCanonical, ResolvesLinksAndDotsAndKeepsMissingParts) {
  TempHome home;
  fs::create_directories(home.path() / "real" / "sub");
  fs::create_directory_symlink(home.path() / "real", home.path() / "link");
  const std::string real = home.path().string() + "/real";
  EXPECT_EQ(CodexProjectScope::canonical(home.path().string() + "/link/sub/.."), real);
  EXPECT_EQ(CodexProjectScope::canonical(real + "/./sub/"), real + "/sub");
  // "missing" is cancelled by the dots although it does not exist, and "gone" is kept as written.
  EXPECT_EQ(CodexProjectScope::canonical(real + "/missing/../gone"), real + "/gone");
  EXPECT_EQ(CodexProjectScope::canonical(real), real);
}
