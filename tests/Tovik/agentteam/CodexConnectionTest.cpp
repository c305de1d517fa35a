/*
 * These tests connect temporary projects to Tovik, disconnect them and switch between them, then
 * compare the files under .codex byte for byte, as JSON or as snapshots of the whole tree. A
 * connect writes hooks.json, then config.toml, then the record; a disconnect uses the record, or a
 * helper path given to it, to find what is Tovik's. Two substitutes for the file system sit
 * between that code and the disk: one fails chosen writes so that the undo can be seen, the other
 * stops every change from a chosen step on, as a killed process would. The fixture holds the
 * paths, and each test starts from an empty project folder.
 */
#include "CodexConnection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "CodexConfigText.h"
#include "CodexConnectionFixtures.h"
#include "CodexHooksFile.h"

using namespace CodexConnection;
using namespace codextest;
using JSON = HooksJSON;

namespace {

// Must be the path spelled out in kBlock and kRecord, since the tests compare whole files with
// those texts.
const std::string kHelper = "/opt/tovik/libexec/tovik/TovikCodexBridge";

// The exact bytes of the record, including the space before each colon. `command` repeats the
// first of `commands`; the helper's path stands in single quotes because the commands are shell
// command lines.
const std::string kRecord =
    "{\n"
    "  \"command\" : \"'/opt/tovik/libexec/tovik/TovikCodexBridge' hook\",\n"
    "  \"commands\" : [\n"
    "    \"'/opt/tovik/libexec/tovik/TovikCodexBridge' hook\",\n"
    "    \"'/opt/tovik/libexec/tovik/TovikCodexBridge' hook --manual-review\"\n"
    "  ]\n"
    "}\n";

// A user's configuration as people write them: comments, their own MCP
// servers, profiles, a multi-line array, CRLF line ends, no final line end.
const std::string kUserConfig =
    "# Project settings for Codex\r\n"
    "model = \"gpt-5-codex\"\r\n"
    "approval_policy = \"on-request\"  # ask before running commands\r\n"
    "\r\n"
    "[mcp_servers.docs]\r\n"
    "command = \"npx\"\r\n"
    "args = [\r\n"
    "  \"-y\",\r\n"
    "  \"@acme/docs-mcp\", # pinned below\r\n"
    "]\r\n"
    "env = { DOCS_TOKEN_FILE = \"~/.docs-token\" }\r\n"
    "\r\n"
    "[profiles.fast]\r\n"
    "model_reasoning_effort = \"low\"";

// 9007199254740993 is 2^53 + 1. A reader that turned it into a double would write back
// 9007199254740992, so it shows whether numbers in the user's own keys survive.
const std::string kUserHooks = R"({
  "description": "Team hooks",
  "hooks": {
    "Stop": [
      {
        "matcher": "*",
        "hooks": [ { "type": "command", "command": "./scripts/notify.sh", "timeout": 30 } ]
      }
    ],
    "PreToolUse": [
      { "hooks": [ { "type": "command", "command": "./scripts/guard.sh", "x-team": { "owner": 9007199254740993 } } ] }
    ]
  },
  "x-editor": { "tabSize": 2 }
})";

// The real file system, except that the Nth replace-by-rename write (or
// every write under one folder) fails as a full disk would.
class FailingFiles : public CodexConfigFiles {
 public:
  // Writes are counted from the object's creation and deletions are not counted. Only the one
  // write with this number fails, so the writes of an undo that follows can succeed.
  int failAtWrite = 0;  // 1-based; 0: never
  // Unlike failAtWrite this fails every time, so an undo under this folder would fail as well.
  fs::path failUnder;   // writes and deletions under this folder fail
  int writes = 0;

  void atomicWrite(const std::string& bytes, const fs::path& file) override {
    ++writes;
    if (writes == failAtWrite || failsUnder(file)) throw Failure("Could not write " + file.string() + ": No space left on device.");
    CodexConfigFiles::atomicWrite(bytes, file);
  }
  void remove(const fs::path& file) override {
    if (failsUnder(file)) throw Failure("Could not delete " + file.string() + ": Read-only file system.");
    CodexConfigFiles::remove(file);
  }

 private:
  bool failsUnder(const fs::path& file) const {
    // An empty folder has to be ruled out first, because the empty string is a prefix of every
    // path and each write would then fail. The comparison is of text, not of path components.
    return !failUnder.empty() && file.string().rfind(failUnder.string(), 0) == 0;
  }
};

// `project` exists when a test starts but `.codex` does not. The paths are built from one another
// in the order of declaration, so that order has to stay.
class CodexConnectionTest : public ::testing::Test {
 protected:
  TempDir temp;
  fs::path project = temp / "app";
  fs::path codex = project / ".codex";
  fs::path config = codex / "config.toml";
  fs::path hooks = codex / "hooks.json";
  fs::path record = codex / "tovik-connection.json";

  void SetUp() override { fs::create_directory(project); }

  bool leftWriteFolders() const {
    // Iterating over a folder that does not exist would throw, and without `.codex` there can be
    // no leftovers.
    if (!fs::exists(codex)) return false;
    for (const auto& e : fs::directory_iterator(codex))
      if (e.path().filename().string().rfind(".tovik-write-", 0) == 0) return true;
    return false;
  }
};

}  // namespace

TEST_F(CodexConnectionTest, ConnectingAProjectWithoutCodexFolderWritesExactlyThis) {
  install(project, kHelper);

  EXPECT_EQ(readFile(config), kBlock);
  EXPECT_EQ(readFile(record), kRecord);
  // The expected hooks are built with the same functions the connection uses, so this checks that
  // they are put together and written as they should be, not what each entry contains.
  JSON expectedHooks = JSON::object();
  addTovikEntries(expectedHooks, kHelper);
  EXPECT_EQ(readFile(hooks), serialisedHooks(JSON{{"hooks", expectedHooks}}));
  // New files are readable by their owner only. Files that were there before keep their mode,
  // which the next test checks.
  for (const fs::path& file : {config, hooks, record}) EXPECT_EQ(modeOf(file), 0600u) << file;
  EXPECT_FALSE(leftWriteFolders());
  EXPECT_TRUE(isConnected(project));

  CodexConnection::remove(project);
  // Disconnecting deletes only the record. The other two files stay even though the connect
  // created them, emptied of what is Tovik's.
  EXPECT_EQ(readFile(config), "");
  EXPECT_EQ(readFile(hooks), "{\n  \"hooks\": {}\n}\n");
  EXPECT_FALSE(fs::exists(record));
  EXPECT_FALSE(isConnected(project));
}

TEST_F(CodexConnectionTest, UsersFilesArePreservedByteForByte) {
  writeFile(config, kUserConfig, 0644);
  writeFile(hooks, kUserHooks, 0640);

  install(project, kHelper);
  // The user's text, one line feed because it had none at its end, the block.
  EXPECT_EQ(readFile(config), kUserConfig + "\n" + kBlock);
  EXPECT_EQ(modeOf(config), 0644u);
  EXPECT_EQ(modeOf(hooks), 0640u);
  EXPECT_EQ(modeOf(record), 0600u);
  const JSON written = JSON::parse(readFile(hooks));
  EXPECT_EQ(written["description"], "Team hooks");
  EXPECT_EQ(written["x-editor"], JSON::parse(R"({"tabSize":2})"));
  EXPECT_EQ(written["hooks"]["PreToolUse"], JSON::parse(kUserHooks)["hooks"]["PreToolUse"]);
  // Searched for in the raw text, because comparing two parsed documents would not notice if both
  // had rounded the number in the same way.
  EXPECT_NE(readFile(hooks).find("9007199254740993"), std::string::npos);
  // Tovik's group is appended after the user's, so the user's group keeps its position in the
  // list.
  ASSERT_EQ(written["hooks"]["Stop"].size(), 2u);
  EXPECT_EQ(written["hooks"]["Stop"][0], JSON::parse(kUserHooks)["hooks"]["Stop"][0]);
  EXPECT_EQ(written["hooks"]["Stop"][1]["hooks"][0]["command"], hookCommand(kHelper));

  CodexConnection::remove(project);
  // The line feed put before the block stays; everything else is as it was.
  EXPECT_EQ(readFile(config), kUserConfig + "\n");
  // Compared as JSON because hooks.json is serialised anew, so its spacing can differ from the
  // user's. config.toml is edited as text and can be compared by its bytes.
  EXPECT_EQ(JSON::parse(readFile(hooks)), JSON::parse(kUserHooks));
  EXPECT_EQ(modeOf(config), 0644u);
  EXPECT_EQ(modeOf(hooks), 0640u);
  EXPECT_FALSE(leftWriteFolders());
}

TEST_F(CodexConnectionTest, ConfigEndingWithALineFeedGetsNoBlankLineAndComesBackExactly) {
  const std::string text = "model = \"o3\"\n";
  writeFile(config, text, 0644);
  install(project, kHelper);
  // The text already ends its last line, so the block follows directly. That is why removing the
  // block gives back the original exactly, which is not so for a file without a final line feed.
  EXPECT_EQ(readFile(config), text + kBlock);
  CodexConnection::remove(project);
  EXPECT_EQ(readFile(config), text);
}

TEST_F(CodexConnectionTest, AnEmptyConfigGetsTheBlockAlone) {
  writeFile(config, "", 0644);
  install(project, kHelper);
  // An empty file needs no line feed before the block; one added here would be left behind as a
  // blank first line.
  EXPECT_EQ(readFile(config), kBlock);
  EXPECT_EQ(modeOf(config), 0644u);
}

TEST_F(CodexConnectionTest, ConnectingAgainChangesNothing) {
  writeFile(config, kUserConfig, 0644);
  writeFile(hooks, kUserHooks);
  install(project, kHelper);
  const auto before = treeState(project);
  struct stat st{};
  ::stat(hooks.c_str(), &st);
  // A write that replaces the file by renaming gives it another inode even when the bytes are the
  // same. treeState records only bytes and modes, so this is what reveals a needless write.
  const ino_t hooksInode = st.st_ino;

  install(project, kHelper);
  EXPECT_EQ(treeState(project), before);
  ::stat(hooks.c_str(), &st);
  EXPECT_EQ(st.st_ino, hooksInode);  // not even rewritten
}

TEST_F(CodexConnectionTest, EditsInsideTheBlockSurviveASecondConnect) {
  install(project, kHelper);
  std::string edited = readFile(config);
  // 23 is the length of "tool_timeout_sec = 1900": 16 for the key, 3 for " = " and 4 for the
  // number.
  edited.replace(edited.find("tool_timeout_sec = 1900"), 23, "tool_timeout_sec = 3600");
  writeFile(config, edited);
  install(project, kHelper);
  EXPECT_EQ(readFile(config), edited);
  CodexConnection::remove(project);
  // Removal takes everything between the markers when there is a record, so a block edited by hand
  // goes as well and not only the text Tovik once wrote.
  EXPECT_EQ(readFile(config), "");
}

TEST_F(CodexConnectionTest, UnusualHelperPathsAreWrittenAndFoundAgain) {
  // The first path tests quotes and backslashes, the second text a shell would expand if it were
  // not quoted, the third control characters that TOML and JSON have to escape.
  const std::vector<std::string> helpers = {
      "/opt/Bob's \"Tools\"/back\\slash/TovikCodexBridge",
      "/opt/zoë/$(rm -rf ~)/`x`/TovikCodexBridge",
      std::string("/opt/ctl\x01\t\n\x7f/TovikCodexBridge"),
  };
  writeFile(hooks, kUserHooks);
  // The rounds share one project, so each disconnect must leave a state the next connect accepts.
  // From the second round on, config.toml exists and is empty.
  for (const std::string& helper : helpers) {
    install(project, helper);
    EXPECT_NO_THROW(checkWrittenConfig(readFile(config), &helper)) << helper;
    EXPECT_EQ(Manifest::decode(readFile(record)).command, hookCommand(helper));
    // helperOf has to undo the shell quoting of hookCommand exactly.
    EXPECT_EQ(helperOf(hookCommand(helper)), helper);
    CodexConnection::remove(project);
    EXPECT_EQ(readFile(config), "") << helper;
    EXPECT_EQ(JSON::parse(readFile(hooks)), JSON::parse(kUserHooks)) << helper;
  }
}

TEST_F(CodexConnectionTest, RefusalsWriteNothing) {
  // `setUp` runs just before the connect, in a new project folder, and captures the fixture's
  // paths by reference. `message` is compared in full, so each refusal must name the right file
  // and reason.
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string helper;
    std::string message;  // the message, or its start when it ends in "..."
  };
  const std::string conflict =
      "A different MCP server named tovik already exists. Rename that server before connecting.";
  // A mistake in a file the person edits: named by its path, with what to do.
  auto mistake = [](const fs::path& file, const std::string& what) {
    return "Codex configuration " + file.string() + " " + what + ". Correct it there and try again; it was not changed.";
  };
  const std::string inlineServers =
      "lists its MCP servers in one line or as a value, where Tovik cannot add its own; write each as an "
      "[mcp_servers.NAME] table";
  const std::string unlistedHooks = "does not list its hooks as Codex expects them";
  const std::vector<Case> cases = {
      {"user's own tovik table", [&] { writeFile(config, "[mcp_servers.tovik]\r\ncommand = \"mine\"\r\n"); },
       kHelper, conflict},
      {"user's own tovik inline",
       [&] { writeFile(config, "[mcp_servers]\ntovik = { command = \"mine\" } # mine\n"); }, kHelper, conflict},
      {"inline servers", [&] { writeFile(config, "mcp_servers = { docs = { command = \"npx\" } }\n"); }, kHelper,
       mistake(config, inlineServers)},
      {"inline servers holding tovik",
       [&] { writeFile(config, "mcp_servers = { tovik = { command = \"mine\" } }\n"); }, kHelper,
       mistake(config, inlineServers)},
      {"not TOML", [&] { writeFile(config, kUserConfig + "\n[profiles.fast]\n"); }, kHelper,
       mistake(config, "is not valid TOML at line 15, column 1")},
      {"not UTF-8", [&] { writeFile(config, "model = \"caf\xE9\"\n"); }, kHelper,
       mistake(config, "is not UTF-8 text")},
      {"incomplete block", [&] { writeFile(config, "a = 1\n# BEGIN TOVIK CODEX COORDINATOR\n"); }, kHelper,
       mistake(config, "holds the start of Tovik's block but not its end line, # END TOVIK CODEX COORDINATOR")},
      {"block without record", [&] { writeFile(config, kBlock); }, kHelper,
       blockWithoutRecordMessage("\"" + kHelper + "\"")},
      {"hooks not JSON",
       [&] {
         // A valid config.toml stands beside the broken hooks.json, so a connect that wrote the
         // one before checking the other would be caught.
         writeFile(config, kUserConfig);
         writeFile(hooks, "{ \"hooks\": { } ");
       },
       kHelper, mistake(hooks, "is not valid JSON at line 1, column 16")},
      {"hooks an array", [&] { writeFile(hooks, "[]"); }, kHelper, mistake(hooks, unlistedHooks)},
      // Tovik's group could only be added by replacing the user's entry.
      {"an event that is an object",
       [&] { writeFile(hooks, R"({"hooks": {"PostToolUse": {"hooks": [{"command": "echo mine"}]}}})"); }, kHelper,
       mistake(hooks, unlistedHooks)},
      {"an event that lists no objects", [&] { writeFile(hooks, R"({"hooks": {"Stop": [1, {"hooks": []}]}})"); },
       kHelper, mistake(hooks, unlistedHooks)},
      {"record not a record", [&] { writeFile(record, "{\"commands\": []}"); }, kHelper,
       mistake(record, "is not a connection record Tovik can read")},
      {"config is a symlink",
       [&] {
         // The target is a configuration that would be accepted as a plain file, so only the link
         // can be the reason for the refusal.
         writeFile(project / "mine.toml", "model = \"o3\"\n");
         // A symlink's parent folder must exist before the link can be made; the other cases leave
         // that to writeFile.
         fs::create_directories(codex);
         fs::create_symlink(project / "mine.toml", config);
       },
       kHelper, "Codex configuration cannot use symlinks: " + config.string() + " is a link."},
      {".codex is a symlink",
       [&] {
         fs::create_directories(project / "elsewhere");
         fs::create_directory_symlink(project / "elsewhere", codex);
       },
       kHelper, "Codex configuration cannot use symlinks: " + codex.string() + " is a link."},
      {".codex is a pipe", [&] { ASSERT_EQ(::mkfifo(codex.c_str(), 0600), 0); }, kHelper,
       "Codex configuration " + codex.string() + " is a pipe, not a folder."},
      {"helper not UTF-8", [] {}, "/opt/\xFF/TovikCodexBridge",
       "Tovik's Codex helper path is not valid UTF-8; configuration was preserved."},
      {"helper relative", [] {}, "TovikCodexBridge",
       "Tovik's Codex helper path is not a usable absolute path; configuration was preserved."},
  };
  for (const Case& c : cases) {
    // Starting over removes what the case before left, which can be a link or a pipe in the place
    // of `.codex`.
    fs::remove_all(project);
    fs::create_directory(project);
    c.setUp();
    // Taken after `setUp`, so it holds the user's files but nothing of the connect. It lists
    // folders too, so even an empty `.codex` created before a refusal would show.
    const auto before = treeState(project);
    const std::string message = failureOf([&] { install(project, c.helper); });
    if (c.message.ends_with("...")) {
      EXPECT_EQ(message.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << c.name << ": " << message;
    } else {
      EXPECT_EQ(message, c.message) << c.name;
    }
    EXPECT_EQ(treeState(project), before) << c.name;
  }
}

TEST_F(CodexConnectionTest, AProjectFolderThatDoesNotExistIsNotCreated) {
  // Two levels are missing. Creating folders with all their parents would bring back a project
  // that was deleted or is on a drive that is not mounted, so the test checks the upper level as
  // well.
  const fs::path missing = temp / "gone" / "app";
  const std::string message = failureOf([&] { install(missing, kHelper); });
  EXPECT_NE(message.find("Could not create the folder"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(temp / "gone"));
}

TEST_F(CodexConnectionTest, FilesOfAnotherOwnerAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  writeFile(config, "model = \"o3\"\n");
  // Any user id other than 0 would do, because the test runs as root here and the file must belong
  // to someone else.
  ASSERT_EQ(::chown(config.c_str(), 65534, 65534), 0);
  const auto before = treeState(project);
  EXPECT_EQ(failureOf([&] { install(project, kHelper); }),
            "Codex configuration must be owned by you: " + config.string() + " belongs to another user.");
  EXPECT_EQ(treeState(project), before);
}

TEST_F(CodexConnectionTest, ABlockDeletedByHandIsWrittenAgainAndOldEntriesReplaced) {
  const std::string oldHelper = "/old/place/TovikCodexBridge";
  install(project, oldHelper);
  // The record still lists the old helper's commands, and from it the connect can recognise the
  // old entries in hooks.json and replace them.
  writeFile(config, "model = \"o3\"\n");  // the block deleted by hand; the record stays

  install(project, kHelper);
  // The block is appended anew for the new helper, and the text the user wrote stays in front of
  // it.
  EXPECT_EQ(readFile(config), "model = \"o3\"\n" + kBlock);
  const std::string written = readFile(hooks);
  EXPECT_EQ(written.find(oldHelper), std::string::npos);
  EXPECT_EQ(Manifest::decode(readFile(record)).command, hookCommand(kHelper));
}

TEST_F(CodexConnectionTest, ConnectingAProjectOfAnotherCopyMovesItToThisOne) {
  // A build tree's copy connected it; the installed copy connects it again.
  const std::string buildTree = "/home/me/src/tovik/build/TovikCodexBridge/TovikCodexBridge";
  writeFile(config, "model = \"o3\"\n");
  writeFile(hooks, kUserHooks);
  install(project, buildTree);
  // There is no disconnect in between: the second connect itself has to replace the first copy's
  // block, hooks and record.
  install(project, kHelper);
  EXPECT_EQ(readFile(config), "model = \"o3\"\n" + kBlock);
  EXPECT_EQ(readFile(hooks).find(buildTree), std::string::npos);
  EXPECT_EQ(readFile(record), kRecord);
  CodexConnection::remove(project);
  EXPECT_EQ(readFile(config), "model = \"o3\"\n");
  // Nothing of the first copy may be left, although the disconnect only has the record of the
  // second.
  EXPECT_EQ(JSON::parse(readFile(hooks)), JSON::parse(kUserHooks));
}

TEST_F(CodexConnectionTest, ALookTellsAwayUnreadableUnconnectedThisCopyAndAnother) {
  using Found = Look::Found;
  // The cases run from no folder at all to a connected one, each built on the state before it, so
  // their order matters.
  EXPECT_EQ(look(temp / "gone", kHelper).found, Found::away);
  // An empty folder on its parent's drive may be where a drive is mounted.
  EXPECT_EQ(look(project, kHelper).found, Found::empty);
  // One ordinary file is enough to show that this is the project itself and not an empty mount
  // point.
  writeFile(project / "README", "x");
  EXPECT_EQ(look(project, kHelper).found, Found::nothing);
  fs::remove(project / "README");
  // An empty `.codex` counts as content too: the folder is no longer empty, but nothing is
  // connected.
  fs::create_directory(codex);
  EXPECT_EQ(look(project, kHelper).found, Found::nothing);
  install(project, kHelper);
  EXPECT_EQ(look(project, kHelper).found, Found::connected);
  // Without a helper to compare with, a connection of whichever copy counts as connected.
  EXPECT_EQ(look(project, std::nullopt).found, Found::connected);
  const Look other = look(project, "/elsewhere/Bob's/TovikCodexBridge");
  EXPECT_EQ(other.found, Found::elsewhere);
  // The other copy's path is given back plain, without the quotes it has in the files.
  EXPECT_EQ(other.otherHelper, kHelper);
  // Root can read the folder whatever its mode, so the case has no meaning there. The mode is put
  // back afterwards so that the temporary folder can be deleted.
  if (::geteuid() != 0) {
    ::chmod(codex.c_str(), 0);
    EXPECT_EQ(look(project, kHelper).found, Found::unreadable);
    ::chmod(codex.c_str(), 0700);
  }
}

TEST_F(CodexConnectionTest, AMoveToAnotherCopyKeepsEveryLineOfTheBlockButTheServersCommand) {
  // The build tree's copy connected it, the person chose "Always allow" for
  // two tools (Codex writes that into Tovik's block), and the installed copy
  // takes the project over.
  const std::string buildTree = "/home/me/src/tovik/build/TovikCodexBridge/TovikCodexBridge";
  writeFile(config, "model = \"o3\"\n");
  install(project, buildTree);
  std::string text = readFile(config);
  const std::string approvals =
      "\n[mcp_servers.tovik.tools.tovik_delegate]\napproval_mode = \"approve\"\n"
      "\n[mcp_servers.tovik.tools.tovik_team]\napproval_mode = \"approve\"  # mine\n";
  // Inserted before the end marker, so the new tables lie inside the block, and taking over the
  // project must not write the block anew from its template.
  text.insert(text.find(std::string(end)), approvals);
  writeFile(config, text);

  install(project, kHelper);
  std::string expected = text;
  const std::string oldCommand = "command = " + CodexConnection::quoted(buildTree);
  // Only the value of the server's command changes. The blank lines, the added tables and the
  // comment behind one of them are expected byte for byte.
  expected.replace(expected.find(oldCommand), oldCommand.size(), "command = " + CodexConnection::quoted(kHelper));
  EXPECT_EQ(readFile(config), expected);
  EXPECT_EQ(readFile(hooks).find(buildTree), std::string::npos);
  EXPECT_EQ(readFile(record), kRecord);
  CodexConnection::remove(project);
  // The approvals go with the block on disconnect, since they are settings of a server that is no
  // longer there.
  EXPECT_EQ(readFile(config), "model = \"o3\"\n");
}

TEST_F(CodexConnectionTest, TheOldProbeIsCleanedUpOnConnect) {
  // The table has the project's own path in its arguments, as the probe's configuration did, and
  // stands after a setting of the user's that must stay.
  const std::string probeTable = "[mcp_servers.tovik_probe]\ncommand = \"/usr/bin/python3\"\nargs = [\"" +
                                 project.string() + "/Integrations/Codex/mcp_probe.py\", \"verify_codex_worker\"]\n";
  writeFile(config, "model = \"o3\"\n" + probeTable);
  const JSON probeHooks = {
      {"description", "Tovik Codex capability probe: logs events"},
      {"hooks", {{"Stop", JSON::array({JSON{{"hooks", JSON::array({JSON{{"command", probeHookCommand}}})}}})}}}};
  writeFile(hooks, probeHooks.dump());

  install(project, kHelper);
  // The probe's table is gone without leaving a blank line, and the block stands where it was.
  EXPECT_EQ(readFile(config), "model = \"o3\"\n" + kBlock);
  const JSON written = JSON::parse(readFile(hooks));
  // The probe's description is replaced by one that begins with the coordinator's name. A user's
  // own description is kept, as the test with "Team hooks" shows.
  EXPECT_EQ(written["description"].get<std::string>().rfind("Tovik Codex coordinator.", 0), 0u);
  // One group is left, Tovik's own: the probe's was removed whole and not kept as an empty group.
  EXPECT_EQ(written["hooks"]["Stop"].size(), 1u);
  EXPECT_EQ(readFile(hooks).find("hook_probe.py"), std::string::npos);
}

TEST_F(CodexConnectionTest, RemoveTakesOutExactlyWhatTheRecordLists) {
  writeFile(hooks, kUserHooks);
  install(project, kHelper);
  // The user adds an entry with Tovik's command line by hand, and another
  // with the probe's: the first is Tovik's by its command, the second stays.
  JSON document = JSON::parse(readFile(hooks));
  // Both commands are in one group under an event Tovik does not write to. The removal therefore
  // has to search every event by command and take out a single entry, not the whole group.
  document["hooks"]["Notification"] = JSON::array(
      {JSON{{"hooks", JSON::array({JSON{{"command", hookCommand(kHelper)}}, JSON{{"command", probeHookCommand}}})}}});
  writeFile(hooks, document.dump());

  CodexConnection::remove(project);
  JSON expected = JSON::parse(kUserHooks);
  // The group stays because it still holds an entry. The probe's command is not in the record, so
  // the disconnect leaves it alone.
  expected["hooks"]["Notification"] =
      JSON::array({JSON{{"hooks", JSON::array({JSON{{"command", probeHookCommand}}})}}});
  EXPECT_EQ(JSON::parse(readFile(hooks)), expected);
}

TEST_F(CodexConnectionTest, RemoveLeavesProjectsItDidNotConnectAlone) {
  writeFile(config, kUserConfig, 0644);
  // The unusual spacing would be lost if the file were parsed and written again, so the comparison
  // also shows that it was not touched.
  writeFile(hooks, "{ \"hooks\" : { } }");
  const auto before = treeState(project);
  CodexConnection::remove(project);
  EXPECT_EQ(treeState(project), before);

}

// Leaving a project whose folder is gone (deleted, renamed away, replaced,
// or only its .codex gone) has nothing of Tovik's to clean: it changes
// nothing and says which folder was not there.
TEST_F(CodexConnectionTest, LeavingAProjectWhoseFolderIsGoneChangesNothingAndNamesTheMissingFolder) {
  const fs::path other = temp / "other";
  fs::create_directory(other);
  for (const GoneFolder& c : goneFolders(project, temp / "renamed")) {
    // A switch meets the same missing folder as a disconnect but has a second duty: the new
    // project must end up connected all the same.
    for (const bool switching : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (switching ? ", switching" : ", disconnecting"));
      // remove_all also deletes a plain file, which is what one of the cases leaves in the
      // project's place.
      fs::remove_all(project);
      fs::remove_all(temp / "renamed");
      fs::create_directory(project);
      install(project, kHelper);
      c.takeAway();
      // An empty map unless the case renamed the project. For that case it shows that the moved
      // folder, with Tovik's files still in it, is not followed and changed.
      const auto before = treeState(temp.path() / "renamed");
      Missing missing;
      if (switching) ASSERT_NO_THROW(missing = switchProject(project, other, kHelper));
      else ASSERT_NO_THROW(missing = CodexConnection::remove(project));
      EXPECT_EQ(missing, c.missing);
      EXPECT_EQ(treeState(temp.path() / "renamed"), before);
      EXPECT_EQ(isConnected(other), switching);
      // `other` is shared by all rounds. Left connected, it would fail the check in the next
      // round, which disconnects only and expects it to be unconnected.
      if (switching) CodexConnection::remove(other);
    }
  }
}

// A folder that is there but cannot be looked into is refused, named, with why.
TEST_F(CodexConnectionTest, LeavingAProjectThatCannotBeInspectedIsRefusedWithTheFolderAndTheReason) {
  const fs::path loop = temp / "loop";
  // A link to itself: it exists, but following it fails with an error other than "not found".
  fs::create_directory_symlink(loop, loop);
  // No folder is reported as missing, because an error while looking is no proof that the folder
  // is gone. The disconnect then has to refuse instead of treating the project as left.
  EXPECT_EQ(missingFolder(loop), std::nullopt);
  EXPECT_EQ(failureOf([&] { CodexConnection::remove(loop); }),
            "Cannot inspect Codex configuration " + (loop / ".codex").string() + ": Too many levels of symbolic links.");
}

TEST_F(CodexConnectionTest, LeavingAnUnreadableProjectIsRefusedWithTheFolderAndTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  install(project, kHelper);
  ::chmod(project.c_str(), 0);
  // The message is kept and the mode restored before anything is checked, so the connection can be
  // inspected and the folder deleted whatever the outcome.
  const std::string message = failureOf([&] { CodexConnection::remove(project); });
  ::chmod(project.c_str(), 0700);
  EXPECT_EQ(message, "Cannot inspect Codex configuration " + codex.string() + ": Permission denied.");
  EXPECT_TRUE(isConnected(project));
}

TEST_F(CodexConnectionTest, RemoveDoesNotReformatAHooksFileWithoutTovikEntries) {
  install(project, kHelper);
  const std::string handMade = "{ \"hooks\": { \"Stop\": [ { \"hooks\": [ { \"command\": \"mine\" } ] } ] } }\n";
  writeFile(hooks, handMade);  // the user took Tovik's entries out by hand
  CodexConnection::remove(project);
  // The record exists, so this is a real disconnect, yet a file with nothing to take out is not
  // written again and keeps its one-line form.
  EXPECT_EQ(readFile(hooks), handMade);
}

TEST_F(CodexConnectionTest, AFailedWriteOnConnectPutsEveryFileBack) {
  writeFile(config, kUserConfig, 0644);
  writeFile(hooks, kUserHooks);
  const auto before = treeState(project);

  // Second write (config.toml): hooks.json goes back byte for byte, no record.
  FailingFiles failAtConfig;
  // By then hooks.json has been replaced, so it has to be written back with its old bytes and
  // mode. That write is the third and succeeds.
  failAtConfig.failAtWrite = 2;
  EXPECT_NE(failureOf([&] { install(project, kHelper, failAtConfig); }).find("No space left on device"),
            std::string::npos);
  EXPECT_EQ(treeState(project), before);

  // Third write (the record) into a project without files: both new files go.
  fs::remove_all(codex);
  // A new object is needed because the count of writes belongs to it; the earlier one has already
  // passed its failing write.
  FailingFiles failAtRecord;
  failAtRecord.failAtWrite = 3;
  EXPECT_NE(failureOf([&] { install(project, kHelper, failAtRecord); }), "(no failure)");
  // Files that were not there before are deleted by the undo, not emptied. The folder `.codex`,
  // which the connect created, remains.
  EXPECT_EQ(treeState(project), (std::map<std::string, std::string>{{".codex", std::to_string(modeOf(codex))}}));
}

TEST_F(CodexConnectionTest, AFailedWriteOnDisconnectPutsEveryFileBack) {
  writeFile(config, kUserConfig, 0644);
  writeFile(hooks, kUserHooks);
  install(project, kHelper);
  const auto before = treeState(project);

  FailingFiles failAtHooks;
  // A disconnect starts with config.toml, unlike a connect, which starts with hooks.json. So the
  // block is already out when the failure comes and has to be put back.
  failAtHooks.failAtWrite = 2;  // config.toml is written, hooks.json fails
  EXPECT_NE(failureOf([&] { CodexConnection::remove(project, failAtHooks); }), "(no failure)");
  EXPECT_EQ(treeState(project), before);
}

TEST_F(CodexConnectionTest, SwitchingProjects) {
  const fs::path other = temp / "other";
  fs::create_directory(other);
  writeFile(other / ".codex" / "config.toml", kUserConfig);

  // No previous project: this is a plain first connect with nothing to leave.
  switchProject(std::nullopt, project, kHelper);
  EXPECT_TRUE(isConnected(project));

  // The same folder spelled differently is a reconnect, not a switch.
  switchProject(project / "." / ".." / "app" / "", project, kHelper);
  EXPECT_TRUE(isConnected(project));

  switchProject(project, other, kHelper);
  EXPECT_TRUE(isConnected(other));
  EXPECT_FALSE(isConnected(project));
  // The old project had no configuration of its own, so an empty file remains there, as after a
  // plain disconnect.
  EXPECT_EQ(readFile(project / ".codex" / "config.toml"), "");
  EXPECT_EQ(readFile(other / ".codex" / "config.toml"), kUserConfig + "\n" + kBlock);
}

TEST_F(CodexConnectionTest, ASwitchWhoseDisconnectFailsPutsTheNewProjectBack) {
  const fs::path other = temp / "other";
  fs::create_directory(other);
  writeFile(other / ".codex" / "config.toml", kUserConfig, 0644);
  install(project, kHelper);
  const auto oldBefore = treeState(project);
  const auto newBefore = treeState(other);

  FailingFiles files;
  // Only the old project's folder fails, so the new one can be connected and then undone. The name
  // of the new project does not begin with this path.
  files.failUnder = codex;  // leaving the old project fails
  EXPECT_NE(failureOf([&] { switchProject(project, other, kHelper, files); }), "(no failure)");
  EXPECT_EQ(treeState(project), oldBefore);
  // Includes the mode 0644 and the missing final line feed of the new project's file: the undo
  // restores the saved bytes, whereas a disconnect would leave the added line feed behind.
  EXPECT_EQ(treeState(other), newBefore);
  EXPECT_TRUE(isConnected(project));
}

TEST(CodexConnectionManifest, ReadsWhatItWritesAndRefusesTheRest) {
  const Manifest m{"'/a' hook", std::vector<std::string>{"'/a' hook", "'/a' hook --manual-review"}};
  EXPECT_EQ(Manifest::decode(m.encode()), m);
  // Unknown keys are ignored, and a record without `commands` is accepted with that field unset.
  // It differs from an empty list.
  EXPECT_EQ(Manifest::decode(R"({"command":"c","other":1})"), (Manifest{"c", std::nullopt}));
  EXPECT_EQ(Manifest::decode(R"({"command":"c","commands":null})"), (Manifest{"c", std::nullopt}));
  // The refused texts are empty input, a document that is not an object, a command that is not a
  // string, a list that is a plain string, and a list holding a number.
  for (const char* bad : {"", "[]", R"({"command":1})", R"({"command":"c","commands":"c"})",
                          R"({"command":"c","commands":[1]})"})
    EXPECT_THROW(Manifest::decode(bad), Failure) << bad;
}

namespace {

// The real file system until the process "dies" at the Nth change (a write
// or a deletion): that change is not made (or leaves its private folder, as
// a kill inside the write does) and nothing after it happens, so no undo.
class DyingFiles : public CodexConfigFiles {
 public:
  // `dieAt` counts from 1. With `insideWrite` a death during a write also leaves a half-finished
  // private folder; for a deletion it makes no difference.
  DyingFiles(int dieAt, bool insideWrite) : dieAt_(dieAt), insideWrite_(insideWrite) {}

  void atomicWrite(const std::string& bytes, const fs::path& file) override {
    if (dies()) {
      // The folder is written beside the target under the kind of name a real write uses, so the
      // next connect or disconnect has to recognise it and clear it away.
      if (insideWrite_) writeFile(file.parent_path() / ".tovik-write-0e7b0f5e-4b8e-4d2a-9c61-2f1f3c5a7d90" / "contents", bytes);
      throw Failure("killed");
    }
    CodexConfigFiles::atomicWrite(bytes, file);
  }
  void remove(const fs::path& file) override {
    if (dies()) throw Failure("killed");
    CodexConfigFiles::remove(file);
  }
  bool died() const { return dead_; }

 private:
  bool dies() {
    // Once dead, it stays dead and the count stops. With dieAt 2 the first change goes through,
    // the second sets the flag, and each later one fails because of the flag, including those an
    // undo would try.
    if (!dead_ && ++changes_ == dieAt_) dead_ = true;
    return dead_;
  }
  int dieAt_;
  bool insideWrite_;
  int changes_ = 0;
  bool dead_ = false;
};

}  // namespace

TEST_F(CodexConnectionTest, AConnectOrDisconnectKilledAtAnyStepIsMendedByOneMoreConnectOrDisconnect) {
  // Files that come back byte for byte from a connect and a disconnect.
  const std::string userConfig = "model = \"o3\"\n";
  // Passed through the same serialiser the connection uses, so writing the file again gives the
  // same bytes and whole trees can be compared instead of parsed JSON.
  const std::string userHooks = serialisedHooks(JSON::parse(kUserHooks));
  auto freshProject = [&] {
    fs::remove_all(codex);
    writeFile(config, userConfig, 0644);
    writeFile(hooks, userHooks, 0640);
  };
  freshProject();
  const auto original = treeState(project);
  // The reference state of an undisturbed connect. The project is reset afterwards, so the
  // snapshot has no effect on the rounds below.
  const auto connected = [&] {
    install(project, kHelper);
    auto state = treeState(project);
    freshProject();
    return state;
  }();

  enum class Killed { connect, disconnect };
  enum class Mend { connect, disconnect };
  for (Killed killed : {Killed::connect, Killed::disconnect}) {
    for (bool insideWrite : {false, true}) {
      for (Mend mend : {Mend::connect, Mend::disconnect}) {
        // The loop has no upper bound because the number of changes depends on the operation. It
        // ends at the first step that is never reached, so a change added to a connect or a
        // disconnect is tried without touching this test.
        for (int step = 1;; ++step) {
          const std::string name = std::string(killed == Killed::connect ? "connect" : "disconnect") +
                                   " killed at step " + std::to_string(step) + (insideWrite ? " inside" : "") +
                                   ", mended by " + (mend == Mend::connect ? "connect" : "disconnect");
          freshProject();
          if (killed == Killed::disconnect) install(project, kHelper);
          // Created after the preparing connect, which uses the real file system, so only the
          // changes of the operation under test are counted.
          DyingFiles dying(step, insideWrite);
          try {
            if (killed == Killed::connect) install(project, kHelper, dying);
            else CodexConnection::remove(project, dying, kHelper);
          } catch (const Failure&) {
          }
          if (!dying.died()) break;  // every step tried

          // A connect killed at its third change has written the hooks and the block but no
          // record. Connecting again must accept that state, although a block standing alone,
          // without hooks or record, is refused elsewhere in these tests.
          if (mend == Mend::connect) {
            ASSERT_EQ(failureOf([&] { install(project, kHelper); }), "(no failure)") << name;
            EXPECT_EQ(treeState(project), connected) << name;
          }
          // Runs in both variants: as the mend itself, or after the mending connect, to show that
          // the project can still be disconnected fully.
          ASSERT_EQ(failureOf([&] { CodexConnection::remove(project, CodexConfigFiles::system(), kHelper); }),
                    "(no failure)")
              << name;
          EXPECT_EQ(treeState(project), original) << name;
        }
      }
    }
  }
}

TEST_F(CodexConnectionTest, WithoutARecordOnlyThisHelpersExactBlockAndEntriesAreTakenOut) {
  writeFile(config, "model = \"o3\"\n", 0644);
  const auto before = treeState(project);
  install(project, kHelper);
  fs::remove(record);  // as a connect killed before its record was written could leave it

  // Another helper's path finds nothing of its own.
  const auto leftover = treeState(project);
  // The block names a different command from the one this helper would have written, so without a
  // record it could belong to someone else and stays.
  CodexConnection::remove(project, CodexConfigFiles::system(), "/usr/libexec/tovik/TovikCodexBridge");
  EXPECT_EQ(treeState(project), leftover);
  CodexConnection::remove(project);  // nor does a disconnect that knows no helper
  EXPECT_EQ(treeState(project), leftover);

  CodexConnection::remove(project, CodexConfigFiles::system(), kHelper);
  EXPECT_EQ(readFile(config), "model = \"o3\"\n");
  EXPECT_EQ(readFile(hooks), "{\n  \"hooks\": {}\n}\n");
  // The connect created hooks.json and a disconnect leaves it behind without entries, so it is
  // deleted by hand before the comparison with the first state.
  fs::remove(hooks);
  EXPECT_EQ(treeState(project), before);

  // A file connecting would have refused holds nothing of Tovik's: left
  // alone, and the disconnect does not fail on it.
  fs::remove(config);
  // The target holds exactly the block this helper would write, so only the link keeps the
  // disconnect from touching it.
  writeFile(project / "mine.toml", kBlock);
  fs::create_symlink(project / "mine.toml", config);
  const auto linked = treeState(project);
  EXPECT_EQ(failureOf([&] { CodexConnection::remove(project, CodexConfigFiles::system(), kHelper); }),
            "(no failure)");
  EXPECT_EQ(treeState(project), linked);
}

TEST_F(CodexConnectionTest, LeftoverWriteFoldersGoOnTheNextConnectOrDisconnect) {
  // The name ends in a UUID, which is what marks it as the private folder of an interrupted write.
  const fs::path ours = codex / ".tovik-write-0e7b0f5e-4b8e-4d2a-9c61-2f1f3c5a7d90";
  // Has the same beginning but no UUID after it, so a cleanup that went by the prefix alone would
  // delete a folder of the user's.
  const fs::path notOurs = codex / ".tovik-write-notes";
  for (auto change : std::vector<std::function<void()>>{[&] { install(project, kHelper); },
                                                        [&] { CodexConnection::remove(project); }}) {
    // Both are written before each change, since the connect in the first round has already
    // cleared one of them away. The second round then disconnects the project the first one
    // connected.
    writeFile(ours / "contents", "half a config");
    writeFile(notOurs / "keep", "mine");
    change();
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_EQ(readFile(notOurs / "keep"), "mine");
  }
}
