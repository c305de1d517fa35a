/*
 * Checks which Codex program the helper picks, how it recognises a running Codex process and what
 * it takes from the environment. The first test builds a tree of real and decoy programs and
 * passes hand-made searches to the resolver, so the machine's own installation plays no part. The
 * other two use live processes and the test's own environment variables. The working directory and
 * TOVIK_CODEX are shared by the whole test process, so the tests that change them put them back or
 * unset them.
 */
#include "CodexExecutable.h"

#include <gtest/gtest.h>

#include "CodexBridgeError.h"
#include "CodexBridgePaths.h"
#include "CodexOwnedProcess.h"
#include "ProcessTestSupport.h"

using namespace ProcessTestSupport;
namespace fs = std::filesystem;

namespace {

// Creates the folder as well as the program in it, so a test can name a deep path such as
// home/.local/bin in one call and use the returned path as the expected result.
fs::path executable(const fs::path& folder, const char* name = "codex") {
  fs::create_directories(folder);
  writeFile(folder / name, "#!/bin/sh\n", true);
  return folder / name;
}

}  // namespace

TEST(CodexExecutable, TakesTheFirstUsableCandidateInOrder) {
  TempDir dir;
  const fs::path root = dir.path();
  const fs::path configured = executable(root / "configured");
  const fs::path startedBy = executable(root / "started");
  const fs::path onPath = executable(root / "bin2");
  fs::create_directories(root / "bin1" / "codex");  // a folder, not a program
  fs::create_directories(root / "bin0");
  writeFile(root / "bin0" / "codex", "#!/bin/sh\n", false);  // not executable
  const fs::path localBin = executable(root / "home" / ".local" / "bin");
  const fs::path usrLocal = executable(root / "usr" / "local" / "bin");
  executable(root / "here");  // only reachable through a relative PATH entry

  // The leading "::" gives two empty entries and "here" a relative one. With bin0 holding a plain
  // file and bin1 a folder of that name, bin2 is the first entry that can count.
  const std::string path = "::here:" + (root / "bin0").native() + ":" + (root / "bin1").native() + ":" +
                           (root / "bin2").native();
  const std::vector<fs::path> locations{root / "missing" / "codex", localBin, usrLocal};

  struct Case {
    const char* name;
    CodexExecutable::Search search;
    fs::path expected;
  };
  const Case cases[] = {
      {"TOVIK_CODEX first", {configured.native(), startedBy, path, locations}, configured},
      {"a relative TOVIK_CODEX is not used", {"configured/codex", startedBy, path, locations}, startedBy},
      {"an unusable TOVIK_CODEX is passed over", {(root / "none").native(), startedBy, path, locations}, startedBy},
      {"then the Codex that started the helper", {std::nullopt, startedBy, path, locations}, startedBy},
      {"then PATH", {std::nullopt, std::nullopt, path, locations}, onPath},
      {"then the install locations", {std::nullopt, std::nullopt, "here", locations}, localBin},
      {"in their order", {std::nullopt, std::nullopt, std::nullopt, {usrLocal, localBin}}, usrLocal},
  };
  // From inside `root`, the relative entries would find programs: they must not.
  const fs::path previous = fs::current_path();
  fs::current_path(root);
  for (const auto& c : cases) EXPECT_EQ(CodexExecutable::resolve(c.search), c.expected) << c.name;

  try {
    // The working directory is still `root`, where here/codex exists, so accepting the relative
    // entry would return a path instead of throwing.
    CodexExecutable::resolve({std::nullopt, std::nullopt, "here", {root / "missing" / "codex"}});
    ADD_FAILURE() << "resolved without any candidate";
  } catch (const CodexBridgeError& e) {
    EXPECT_EQ(e.message(), "Supported Codex executable is unavailable");
  }
  fs::current_path(previous);
}

TEST(CodexExecutable, RecognisesTheCodexProcessByItsExecutable) {
  TempDir dir;
  for (const char* name : {"codex", "codex-x86_64-unknown-linux-musl"}) {
    const fs::path copy = dir.path() / name;
    // A copy of sleep stands in for Codex: it stays alive for 60 seconds while its process id is
    // looked up, and its path carries the wanted file name.
    fs::copy_file("/bin/sleep", copy);
    ::chmod(copy.c_str(), 0755);
    CodexOwnedProcess codex(copy, {"60"}, "/", {});
    EXPECT_EQ(CodexExecutable::codexProcessExecutable(codex.pid()), copy) << name;
  }
  CodexOwnedProcess other("/bin/sleep", {"60"}, "/", {});
  // The same program under its usual name is not recognised, so the file name decides and not the
  // contents.
  EXPECT_FALSE(CodexExecutable::codexProcessExecutable(other.pid()).has_value());
  EXPECT_FALSE(CodexExecutable::codexProcessExecutable(1).has_value());
}

TEST(CodexExecutable, CurrentSearchReadsTheEnvironment) {
  ::setenv("TOVIK_CODEX", "/opt/codex/bin/codex", 1);
  auto search = CodexExecutable::Search::current();
  EXPECT_EQ(search.configured, "/opt/codex/bin/codex");
  EXPECT_EQ(search.pathVariable, std::string(std::getenv("PATH")));
  const fs::path home = CodexBridgePaths::homeDirectory();
  EXPECT_EQ(search.installLocations,
            (std::vector<fs::path>{home / ".local/bin/codex", "/usr/local/bin/codex", "/usr/bin/codex"}));
  ::setenv("TOVIK_CODEX", "", 1);
  // A variable that is set but empty counts as not configured.
  EXPECT_FALSE(CodexExecutable::Search::current().configured.has_value());
  ::unsetenv("TOVIK_CODEX");
}
