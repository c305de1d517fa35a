/*
 * Checks where the bridge's files live below a home folder, and how long that folder's path may be
 * before the socket path no longer fits.
 */
#include "CodexBridgePaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(CodexBridgePaths, LivesUnderTheHomeFolderOnly) {
  // Points elsewhere so that a lookup honouring it would change the paths below.
  setenv("XDG_DATA_HOME", "/elsewhere", 1);
  setenv("HOME", "/home/ada", 1);
  CodexBridgePaths paths = CodexBridgePaths::forCurrentUser();
  EXPECT_EQ(paths.directory, "/home/ada/.local/share/Tovik/Codex");
  EXPECT_EQ(paths.socket(), "/home/ada/.local/share/Tovik/Codex/bridge.sock");
  EXPECT_EQ(paths.token(), "/home/ada/.local/share/Tovik/Codex/bridge.token");
  EXPECT_EQ(paths.lock(), "/home/ada/.local/share/Tovik/Codex/bridge.lock");
  EXPECT_EQ(paths.metadata(), "/home/ada/.local/share/Tovik/Codex/metadata.json");
  EXPECT_EQ(paths.worktrees(), "/home/ada/.local/share/Tovik/Codex/Worktrees");
  unsetenv("XDG_DATA_HOME");
}

TEST(CodexBridgePaths, SocketPathFitsUpTo103Bytes) {
  // "/.local/share/Tovik/Codex/bridge.sock" is 37 bytes.
  std::string home103 = "/" + std::string(103 - 37 - 1, 'h');
  // "/" and 65 letters make 66 bytes, and 66 + 37 = 103; one more letter gives 104, which is
  // refused.
  EXPECT_EQ(CodexBridgePaths::forHome(home103).socket().native().size(), 103u);
  EXPECT_TRUE(CodexBridgePaths::forHome(home103).socketPathFits());
  EXPECT_FALSE(CodexBridgePaths::forHome(home103 + "h").socketPathFits());
}
