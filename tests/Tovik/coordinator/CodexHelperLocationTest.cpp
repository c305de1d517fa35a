// Which helper the app writes into a project's Codex configuration: the
// build's own for the build's Tovik, libexec/tovik beside an installed one,
// and none (the user is told) when it is missing or cannot run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CodexHelperLocation.h"

namespace fs = std::filesystem;

namespace {

struct Prefix {
  Prefix() {
    // mkdtemp replaces the six X characters inside this very string, so it needs a writable buffer
    // and gets data() of a non-const std::string.
    std::string pattern = (fs::temp_directory_path() / "tovik-helper-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~Prefix() { fs::remove_all(root); }
  fs::path put(const fs::path& relative, mode_t mode) {
    const fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the semicolon, so the text is written before the mode changes;
    // 0644 then forbids running it, not writing it.
    std::ofstream(file) << "#!/bin/sh\n";
    ::chmod(file.c_str(), mode);
    return file;
  }
  fs::path root;
};

// The own executable differs from the build's, which selects the installed helper. Its path is
// relative to the executable's folder: prefix/bin plus ../libexec/tovik gives
// prefix/libexec/tovik.
CodexHelperLocation::Layout installedAt(const fs::path& prefix) {
  return {.ownExecutable = prefix / "bin" / "Tovik",
          .buildExecutable = "/build/Tovik/Tovik",
          .buildHelper = "/build/TovikCodexBridge/TovikCodexBridge",
          .installedHelper = "../libexec/tovik/TovikCodexBridge"};
}

TEST(CodexHelperLocation, AnInstalledAppUsesTheHelperInLibexecBesideIt) {
  Prefix prefix;
  const fs::path helper = prefix.put("libexec/tovik/TovikCodexBridge", 0755);
  // Paths compare by their text, so the answer must have "bin/.." folded away. The bin folder is
  // never created here.
  EXPECT_EQ(CodexHelperLocation::find(installedAt(prefix.root)), helper);
}

TEST(CodexHelperLocation, TheBuildsAppUsesTheBuildsHelper) {
  Prefix build;
  CodexHelperLocation::Layout layout = installedAt("/usr");
  layout.ownExecutable = build.put("Tovik/Tovik", 0755);
  // Equal paths mark the app as the build's own.
  layout.buildExecutable = layout.ownExecutable;
  layout.buildHelper = build.put("TovikCodexBridge/TovikCodexBridge", 0755);
  EXPECT_EQ(CodexHelperLocation::find(layout), layout.buildHelper);
}

TEST(CodexHelperLocation, AMissingUnrunnableOrOddHelperIsNotFound) {
  Prefix prefix;
  const auto layout = installedAt(prefix.root);
  EXPECT_EQ(CodexHelperLocation::find(layout), std::nullopt);  // missing

  prefix.put("libexec/tovik/TovikCodexBridge", 0644);
  EXPECT_EQ(CodexHelperLocation::find(layout), std::nullopt);  // not executable

  // The file must go first, since create_directories fails where a regular file has the name. A
  // folder normally carries execute bits, so a permission check alone would accept it.
  fs::remove(prefix.root / "libexec/tovik/TovikCodexBridge");
  fs::create_directories(prefix.root / "libexec/tovik/TovikCodexBridge");
  EXPECT_EQ(CodexHelperLocation::find(layout), std::nullopt);  // a folder

  CodexHelperLocation::Layout unknown = layout;
  unknown.ownExecutable.clear();
  EXPECT_EQ(CodexHelperLocation::expected(unknown), std::nullopt);
}

TEST(CodexHelperLocation, TheRealBuildFindsItsOwnHelper) {
  const auto standard = CodexHelperLocation::standard();
  CodexHelperLocation::Layout layout = standard;
  // The running program is this test, so the app's path is put in its place.
  layout.ownExecutable = standard.buildExecutable;  // as the build's Tovik sees it
  const auto helper = CodexHelperLocation::find(layout);
  ASSERT_TRUE(helper.has_value());
  EXPECT_EQ(helper->filename(), "TovikCodexBridge");
}

}  // namespace
