// The state file on disk: whole replacement, a private mode from the first
// byte, failures that leave the old file and no temporary file behind, and
// the coding of its record.

#include "CodexStateFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BridgeTestSupport.h"
#include "CodexState.h"

using namespace bridgetest;

namespace {

class StateFile : public ::testing::Test {
 protected:
  // The path is built from the home and the file from the path, so these three must stay in this
  // order.
  TempHome home;
  fs::path path = home.path() / "metadata.json";
  CodexStateFile file{path};

  // Everything in the folder but the state file itself.
  std::vector<std::string> strayFiles() {
    // A temporary file left by a failed write would show up here, provided it was made in the same
    // folder as the state file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.path())) {
      if (entry.path() != path) names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

// Restores the process's umask when it goes.
class UmaskScope {
 public:
  // umask sets the new mask and returns the old one in a single call. The mask belongs to the
  // whole process, so other threads would see it too.
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Limits the size of files this process may write, as a full disk would cut
// a write short, and lifts the limit when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // The default action of this signal ends the process, so it has to be ignored before the limit
    // takes effect.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the handler comes back, so at no point can the signal end the
  // process because of this limit.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit previous_{};
  sighandler_t oldHandler_;
};

// Every field is filled in, so that a field the metadata leaves out can be told from one that was
// never set.
CodexWorker fullWorker() {
  return CodexWorker{.id = "W1",
                     .rootID = "s1",
                     .role = "Tester",
                     .assignment = "Run the tests.",
                     .phase = CodexWorkerPhase::approval,
                     .color = "#A8BCFF",
                     .progress = "Needs approval: operation",
                     .result = "partial",
                     .worktree = "/tmp/wt",
                     .revision = 3,
                     .owned = true,
                     .approvalDescription = "rm -rf build",
                     .approvalID = "A1"};
}

CodexRoot someRoot(const std::string& id) {
  return CodexRoot{.id = id,
                   .project = "/p",
                   .turnID = "t",
                   .revision = 3,
                   .model = "gpt-5",
                   .phase = "Working",
                   .lastActivity = CodexDate{700000000.25},
                   .paused = true,
                   .workingDirectory = std::nullopt};
}

}  // namespace

TEST_F(StateFile, ReplacesTheFileWholeAndPrivately) {
  // The old file starts out readable by others, which shows that the new one does not take over
  // its mode.
  writeFile(path, "old");
  ::chmod(path.c_str(), 0644);
  {
    UmaskScope open(0);  // a permissive umask must not widen the file
    file.write("{\"roots\":[]}");
  }
  EXPECT_EQ(readFile(path), "{\"roots\":[]}");
  // The mask removes the file type and keeps the permission and special bits, so a stray setuid or
  // sticky bit would fail the check as well.
  EXPECT_EQ(modeOf(path) & 07777, 0600u);
  EXPECT_TRUE(strayFiles().empty());
  EXPECT_EQ(file.read(), "{\"roots\":[]}");
}

TEST_F(StateFile, AWriteCutShortLeavesTheOldFile) {
  file.write("the previous state");
  // 256 KiB is 64 times the limit of 4096 bytes set below, so the write cannot complete.
  const std::string big(256 * 1024, 'x');
  std::string message;
  {
    // The inner scope ends before the checks, so that the limit does not touch anything else the
    // process writes.
    FileSizeLimit limit(4096);
    try {
      file.write(big);
    } catch (const CodexStateFile::Failure& failure) {
      message = failure.message();
    }
  }
  // An empty message here would mean that nothing was thrown. The end of the text is the system's
  // own wording for EFBIG.
  EXPECT_EQ(message, "Could not save the agent team's state file: File too large.");
  EXPECT_EQ(readFile(path), "the previous state");
  EXPECT_TRUE(strayFiles().empty());
}

TEST_F(StateFile, AFailedRenameLeavesNoTemporaryFile) {
  // A file cannot be renamed over a folder, so the write fails only at its last step, when a
  // temporary file may already exist and has to be removed.
  fs::create_directories(path / "in-the-way");  // a folder where the file should be
  EXPECT_THROW(file.write("new"), CodexStateFile::Failure);
  EXPECT_TRUE(strayFiles().empty());

  // The parent folder does not exist, and write reports that instead of creating it.
  CodexStateFile nowhere(home.path() / "missing" / "metadata.json");
  EXPECT_THROW(nowhere.write("new"), CodexStateFile::Failure);
}

TEST_F(StateFile, ReadsOnlyARegularFileOfSaneSize) {
  EXPECT_EQ(file.read(), std::nullopt);  // missing
  fs::create_directories(path);
  EXPECT_EQ(file.read(), std::nullopt);  // a folder
  fs::remove(path);

  // A sparse file just over the cap is refused without being read.
  writeFile(path, "");
  fs::resize_file(path, CodexStateFile::maxBytes + 1);
  EXPECT_EQ(file.read(), std::nullopt);
  // load gives the same empty answer as read for a refused file and does not throw.
  EXPECT_EQ(file.load(), std::nullopt);

  // A link is not followed: the file is always the app's own.
  fs::remove(path);
  // The target holds an acceptable state, so only the link can be the reason for the refusal.
  writeFile(home.path() / "elsewhere.json", "{\"roots\":[],\"workers\":[]}");
  fs::create_symlink(home.path() / "elsewhere.json", path);
  EXPECT_EQ(file.read(), std::nullopt);
}

TEST(StateMetadata, KeepsNoWorkerTextsAndSortsTheSwitches) {
  CodexState state("/p");
  state.roots = {someRoot("s1")};
  state.workers = {fullWorker()};
  // The switches are passed as b, a and are expected back as a, b, which gives the same state the
  // same text.
  const CodexStateMetadata metadata = CodexStateMetadata::of(state, {"b", "a"});

  const CodexJSON json = metadata.toJSON();
  EXPECT_EQ(json["project"], CodexJSON("/p"));
  EXPECT_EQ(json["manualReviewRoots"], CodexJSON::array({"a", "b"}));
  EXPECT_EQ(json["roots"], CodexJSON::array({someRoot("s1").toJSON()}));
  // assignment and progress keep their keys with empty strings, while result, approvalDescription
  // and approvalID vanish entirely. The worktree stays, since it is a path and not one of the
  // worker's texts.
  EXPECT_EQ(json["workers"], CodexJSON::array({CodexJSON{{"id", "W1"},
                                                         {"rootID", "s1"},
                                                         {"role", "Tester"},
                                                         {"assignment", ""},
                                                         {"phase", "approval"},
                                                         {"color", "#A8BCFF"},
                                                         {"progress", ""},
                                                         {"worktree", "/tmp/wt"},
                                                         {"revision", 3},
                                                         {"owned", true}}}));

  // Round trip through the file's text.
  EXPECT_EQ(CodexStateMetadata::fromJSON(CodexJSON::decode(json.encode())), metadata);

  // Without a project and without switches.
  state.project.reset();
  const CodexJSON bare = CodexStateMetadata::of(state, {}).toJSON();
  EXPECT_TRUE(bare["project"].isNull());
  // Indexing a missing key also yields null, so the count is what proves that the key is absent.
  EXPECT_EQ(bare.objectValue()->count("project"), 0u);
  // An empty list is still written. It differs from a missing key, which decodes to no value at
  // all, as the next test shows.
  EXPECT_EQ(bare["manualReviewRoots"], CodexJSON::array());
}

TEST(StateMetadata, DecodesTheWholeFileOrNothing) {
  const CodexJSON root = someRoot("s1").toJSON();
  CodexWorker worker = fullWorker();
  // Holds the required lists, one unknown key that must be ignored, and no manualReviewRoots.
  const CodexJSON good{{"project", "/p"}, {"roots", CodexJSON::array({root})},
                       {"workers", CodexJSON::array({worker.toJSON()})}, {"extra", 1}};
  auto decoded = CodexStateMetadata::fromJSON(good);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->manualReviewRoots, std::nullopt);  // the key was missing
  // The worker comes back with its texts: they are dropped when metadata is made from a state, not
  // when a file is decoded.
  EXPECT_EQ(decoded->workers[0], worker);

  CodexJSON pausedWorker = worker.toJSON();
  (*pausedWorker.objectValue())["phase"] = "paused";
  CodexJSON rootWithoutPaused = root;
  rootWithoutPaused.objectValue()->erase("paused");
  // This helper and the next work on a copy, so each refused case differs from the good file in
  // one key only.
  auto with = [&](const std::string& key, CodexJSON value) {
    CodexJSON copy = good;
    (*copy.objectValue())[key] = std::move(value);
    return copy;
  };
  auto without = [&](const std::string& key) {
    CodexJSON copy = good;
    copy.objectValue()->erase(key);
    return copy;
  };
  // One bad element refuses the whole file. The list that holds a good worker and a paused one
  // must not come back with just the good one.
  const std::vector<std::pair<const char*, CodexJSON>> refused = {
      {"no workers", without("workers")},
      {"no roots", without("roots")},
      {"a worker in phase paused", with("workers", CodexJSON::array({worker.toJSON(), pausedWorker}))},
      {"a root without paused", with("roots", CodexJSON::array({rootWithoutPaused}))},
      {"project not a string", with("project", 5)},
      {"switches not strings", with("manualReviewRoots", CodexJSON::array({1}))},
      {"not an object", CodexJSON::array({good})},
  };
  for (const auto& [name, json] : refused) EXPECT_EQ(CodexStateMetadata::fromJSON(json), std::nullopt) << name;
}
