/*
 * Writes, reads and inspects configuration files in a real temporary folder and checks what ends
 * up on disk. Successful writes are judged by content, permissions, group and the list of names
 * left in the folder. Refusals are mostly compared with the exact message, and the tests then
 * check that the items in the way were left as they were. Every test has a fresh folder, while the
 * object under test is one shared instance.
 */
#include "CodexConfigFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodexConnectionFixtures.h"

using namespace codextest;

namespace {

std::string isALink(const fs::path& item) {
  return "Codex configuration cannot use symlinks: " + item.string() + " is a link.";
}
// Each refusal names the item and what it really is.
std::string isNot(const fs::path& item, const std::string& kind, const std::string& wanted) {
  // The message repeats the path as it was passed in, so a test has to build `item` exactly as in
  // the call.
  return "Codex configuration " + item.string() + " is " + kind + ", not " + wanted + ".";
}

class CodexConfigFilesTest : public ::testing::Test {
 protected:
  TempDir temp;
  CodexConfigFiles& files = CodexConfigFiles::system();

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(temp.path())) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before comparing. Hidden entries are
    // listed too, which lets a forgotten temporary show up.
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(CodexConfigFilesTest, AtomicWriteCreatesPrivateFilesAndKeepsExistingPermissions) {
  files.atomicWrite("new\n", temp / "new.toml");
  EXPECT_EQ(readFile(temp / "new.toml"), "new\n");
  EXPECT_EQ(modeOf(temp / "new.toml"), 0600u);

  writeFile(temp / "shared.toml", "old", 0644);
  // Empty text is a valid new content: the file stays and becomes empty.
  files.atomicWrite("", temp / "shared.toml");
  EXPECT_EQ(readFile(temp / "shared.toml"), "");
  EXPECT_EQ(modeOf(temp / "shared.toml"), 0644u);
  EXPECT_EQ(names(), (std::vector<std::string>{"new.toml", "shared.toml"}));  // no private folder left
}

TEST_F(CodexConfigFilesTest, AtomicWriteKeepsTheFilesGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another group";
  writeFile(temp / "team.toml", "old", 0640);
  // The file gets a group that differs from the usual one, so a replacement file that just took
  // the default group would be noticed.
  ASSERT_EQ(::chown((temp / "team.toml").c_str(), 0, 65534), 0);
  files.atomicWrite("new", temp / "team.toml");
  struct stat st{};
  ASSERT_EQ(::stat((temp / "team.toml").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 65534u);
  // Changing the group must not cost the file its mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CodexConfigFilesTest, AtomicWriteRefusesLinksAndFoldersAndLeavesNothingBehind) {
  writeFile(temp / "real.toml", "mine");
  fs::create_symlink(temp / "real.toml", temp / "link.toml");
  fs::create_directory(temp / "folder.toml");

  EXPECT_EQ(failureOf([&] { files.atomicWrite("x", temp / "link.toml"); }), isALink(temp / "link.toml"));
  EXPECT_EQ(failureOf([&] { files.atomicWrite("x", temp / "folder.toml"); }),
            isNot(temp / "folder.toml", "a folder", "a regular file"));
  // Unchanged content shows that the write did not go through the link.
  EXPECT_EQ(readFile(temp / "real.toml"), "mine");
  EXPECT_TRUE(fs::is_symlink(temp / "link.toml"));
  EXPECT_EQ(names(), (std::vector<std::string>{"folder.toml", "link.toml", "real.toml"}));

  // The parent folder is missing, so the write fails while preparing, before there is a target to
  // judge.
  EXPECT_EQ(failureOf([&] { files.atomicWrite("x", temp / "missing" / "a.toml"); }),
            "Could not prepare a private configuration update.");
}

TEST_F(CodexConfigFilesTest, OwnershipAndReading) {
  EXPECT_NO_THROW(files.owned(temp / "missing.json", false));
  // The flag says whether a folder is wanted. A missing file is accepted, a missing folder is an
  // error.
  EXPECT_EQ(failureOf([&] { files.owned(temp / "missing", true); }),
            "Cannot inspect Codex configuration " + (temp / "missing").string() + ": No such file or directory.");
  writeFile(temp / "file", "x");
  EXPECT_EQ(failureOf([&] { files.owned(temp / "file", true); }), isNot(temp / "file", "a file", "a folder"));
  EXPECT_EQ(failureOf([&] { files.owned(temp.path(), false); }), isNot(temp.path(), "a folder", "a regular file"));
  EXPECT_NO_THROW(files.owned(temp.path(), true));

  // A missing file reads as no value, which keeps it apart from an empty file.
  EXPECT_EQ(files.read(temp / "missing.json"), std::nullopt);
  EXPECT_EQ(files.read(temp / "file"), "x");
  // A pipe in a file's place is refused at once instead of blocking.
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(failureOf([&] { files.read(temp / "fifo"); }), isNot(temp / "fifo", "a pipe", "a regular file"));
  EXPECT_EQ(failureOf([&] { files.owned(temp / "fifo", true); }), isNot(temp / "fifo", "a pipe", "a folder"));
  fs::create_symlink(temp / "file", temp / "link");
  // The link leads to a regular file that was readable just above, so being a link is reason
  // enough to refuse.
  EXPECT_EQ(failureOf([&] { files.read(temp / "link"); }), isALink(temp / "link"));
  EXPECT_EQ(failureOf([&] { files.owned(temp / "link", true); }), isALink(temp / "link"));
}

TEST_F(CodexConfigFilesTest, CreatesOnlyTheLastFolder) {
  files.createFolder(temp / ".codex");
  files.createFolder(temp / ".codex");  // already there: fine
  EXPECT_TRUE(fs::is_directory(temp / ".codex"));
  // The parent "gone" does not exist and must not be created along the way; a part of the message
  // is enough to identify the cause.
  EXPECT_NE(failureOf([&] { files.createFolder(temp / "gone" / ".codex"); }).find("No such file or directory"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(temp / "gone"));
}
