// What we write must be what the real Codex CLI reads: `codex mcp list`
// shows our server, and the app server's `hooks/list` shows our nine hooks.
// The CLI comes from npm (scripts/install-codex-cli); without the npm
// registry these tests skip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "CodexConnection.h"
#include "CodexConnectionFixtures.h"
#include "CodexHooksFile.h"
#include "CodexJSON.h"

// These tests start the real Codex CLI as a child process and compare what it reports with what
// CodexConnection wrote into a temporary project. The fixture finds the CLI, then builds a project
// and a private home that trusts it; a test installs the connection, asks the CLI for its servers
// or hooks, disconnects and asks again. All child processes go through one runner that passes the
// environment, feeds standard input and gathers both output streams under a deadline. The CLI's
// path is looked up once and shared by the tests, which skip when it is empty.
extern char** environ;

using namespace codextest;

namespace {

using Clock = std::chrono::steady_clock;

// A status of -1 means there is no exit code, because the program was ended by a signal. That
// includes the kill after `done` was satisfied, so such callers judge the output and not the
// status.
struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program in its own process group with the given environment
// changes, feeds it `input`, and collects its output until it ends, until
// `done` says enough was read, or until the deadline (then it fails).
Output run(const std::vector<std::string>& argv, const fs::path& cwd, const std::map<std::string, std::string>& env,
           const std::string& input = "", const std::function<bool(const std::string&)>& done = nullptr,
           std::chrono::seconds limit = std::chrono::seconds(120)) {
  // The changes in `env` win: an inherited entry is dropped when its name, the part before the
  // first "=", is a key of `env`, and the new values are added afterwards. Two entries with one
  // name would leave it to the child which of them it sees.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // Pointers are taken only once envStrings has its final size, since a later push_back could move
  // the strings and leave them dangling.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited in[1], it
  // would never see the end of its own standard input. The dup2 actions below give it descriptors
  // 0, 1 and 2 without that flag.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // With group 0 the child leads a new process group whose id is its pid, so kill(-pid) also
  // reaches the processes it starts and does not touch the test itself.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

  // The input goes out in one write before any output is read, so it has to be small enough for
  // the pipe's buffer.
  if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
  // Without `done`, closing the input gives the program its end of file. With `done` it stays
  // open, because a server could take the end of its input as the sign to stop before it has
  // answered.
  if (!done) ::close(in[1]);

  Output result;
  const auto deadline = Clock::now() + limit;
  bool outOpen = true, errOpen = true, timedOut = false;
  while ((outOpen || errOpen) && !(done && done(result.out))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    // poll ignores a negative descriptor and sets its revents to 0, so a stream that has ended
    // does not wake the loop again and again.
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    // An interrupted poll is tried again, and the remaining time is worked out afresh from the
    // fixed deadline, so interruptions cannot stretch the limit.
    if (::poll(fds, 2, static_cast<int>(left)) < 0) continue;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // Zero is the end of the stream and a negative result an error; both close this stream only,
      // and the loop goes on until the other one ends too.
      if (n <= 0) (i == 0 ? outOpen : errOpen) = false;
      else (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  if (done) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  // A server that has answered, or a program that is too slow, would not end by itself, and the
  // waitpid below would then block forever. In the ordinary case both streams have closed and the
  // program's own exit status is waited for.
  if (done || timedOut) ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::kill(-pid, SIGKILL);  // whatever it left behind
  // Thrown only after the child was killed and reaped, so a timeout leaves no process behind.
  if (timedOut) throw std::runtime_error(argv[0] + " did not finish in time: " + result.err);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The path of the Codex CLI, installed once for all tests; empty when the
// npm registry cannot be reached.
const std::string& codexCLI(std::string& whyNot) {
  // The static variables keep the outcome between tests: the first call does the slow
  // installation, and later calls return the same path or the same reason for skipping.
  static std::string path;
  static std::string reason;
  static bool looked = false;
  if (!looked) {
    looked = true;
    if (const char* given = std::getenv("TOVIK_TEST_CODEX")) {
      path = given;
    } else {
      // The script prints the path of the CLI on its first line of output. It gets 900 seconds
      // instead of the usual 120 because it may have to download.
      const Output o = run({"/bin/bash", TOVIK_INSTALL_CODEX_CLI, TOVIK_CODEX_CLI_PREFIX}, fs::current_path(), {},
                           "", nullptr, std::chrono::seconds(900));
      // Exit status 77 becomes a reason to skip. Another nonzero status is an error, so a broken
      // script does not pass as a missing network.
      if (o.status == 77) reason = "The Codex CLI could not be installed: " + o.err;
      else if (o.status != 0) throw std::runtime_error("installing the Codex CLI failed: " + o.err);
      else path = o.out.substr(0, o.out.find('\n'));
    }
  }
  whyNot = reason;
  return path;
}

// One path with an apostrophe, double quotes, a space, a backslash, a non-ASCII letter, a tab and
// a DEL character. It has to survive TOML quoting in config.toml as well as shell quoting inside
// the JSON of hooks.json.
const std::string kHelper = "/opt/Bob's \"Tools\"/back\\slash/zoë\t\x7f/TovikCodexBridge";

// CRLF line ends, a comment inside an array and no final line end: appending the server must leave
// all of this readable for Codex.
const std::string kUserConfig =
    "# Project settings for Codex\r\n"
    "[mcp_servers.docs]\r\n"
    "command = \"npx\"\r\n"
    "args = [\r\n"
    "  \"-y\", # latest\r\n"
    "  \"@acme/docs-mcp\",\r\n"
    "]\r\n"
    "\r\n"
    "[profiles.fast]\r\n"
    "model_reasoning_effort = \"low\"";

// The user's hook shares the Stop event with one of Tovik's, so both have to be listed side by
// side. The tests recognise it by its command.
const std::string kUserHooks = R"({
  "hooks": {
    "Stop": [ { "hooks": [ { "type": "command", "command": "./scripts/notify.sh", "timeout": 30 } ] } ]
  }
})";

class CodexCLITest : public ::testing::Test {
 protected:
  // `temp` comes first because the paths below are built from it, in the order of declaration. The
  // space in the project's name is there to test paths that need quoting.
  TempDir temp;
  fs::path project = temp / "my app";
  fs::path home = temp / "home";
  std::string codex;

  void SetUp() override {
    std::string whyNot;
    codex = codexCLI(whyNot);
    if (codex.empty()) GTEST_SKIP() << whyNot;
    fs::create_directories(project);
    fs::create_directories(home / ".codex");
    // Codex reads a project's .codex folder only when it trusts the project.
    writeFile(home / ".codex" / "config.toml",
              "[projects.\"" + project.string() + "\"]\ntrust_level = \"trusted\"\n");
  }

  // Both home variables point into the temporary folder, so the CLI neither reads nor changes the
  // configuration of the person running the tests.
  std::map<std::string, std::string> environment() const {
    return {{"HOME", home.string()}, {"CODEX_HOME", (home / ".codex").string()}, {"RUST_LOG", "error"}};
  }

  // The servers of `codex mcp list --json`, by name.
  std::map<std::string, CodexJSON> servers() const {
    const Output o = run({codex, "mcp", "list", "--json"}, project, environment());
    EXPECT_EQ(o.status, 0) << o.err;
    // Text before the JSON array is skipped. When there is no "[" at all, find returns npos, and
    // min turns that into the length, so substr gives an empty string instead of throwing.
    const std::string json = o.out.substr(std::min(o.out.find('['), o.out.size()));
    std::map<std::string, CodexJSON> byName;
    const CodexJSON list = CodexJSON::decode(json);
    for (const CodexJSON& s : *list.arrayValue()) byName[*s["name"].stringValue()] = s;
    return byName;
  }

  // The hooks the app server lists for the project.
  CodexJSON hooksList() const {
    // One JSON message per line: the initialize request, the notification that follows it (no id,
    // so no reply), then the request for the hooks under id 2.
    const std::string requests =
        R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"tovik-test","version":"0"}}})"
        "\n"
        R"({"method":"initialized"})"
        "\n" +
        CodexJSON({{"id", 2}, {"method", "hooks/list"},
                   {"params", CodexJSON({{"cwds", CodexJSON::array({project.string()})}})}})
            .encode() +
        "\n";
    // The reply is recognised by its opening characters, which relies on the server writing the id
    // first and without spaces.
    const auto answered = [](const std::string& out) { return out.find("{\"id\":2,") != std::string::npos; };
    const Output o = run({codex, "app-server", "--stdio"}, project, environment(), requests, answered);
    const size_t at = o.out.find("{\"id\":2,");
    if (at == std::string::npos) throw std::runtime_error("no hooks/list reply: " + o.err);
    const CodexJSON reply = CodexJSON::decode(o.out.substr(at, o.out.find('\n', at) - at));
    EXPECT_TRUE(reply["error"].isNull()) << reply.encode();
    const CodexJSON& entry = (*reply["result"]["data"].arrayValue()).at(0);
    // Errors are checked before the hooks are returned, so that a file Codex could not load shows
    // up as its error and not just as missing hooks.
    EXPECT_EQ(entry["errors"], CodexJSON::array()) << entry.encode();
    return entry["hooks"];
  }
};

}  // namespace

TEST_F(CodexCLITest, CodexListsOurServerAfterConnectingAndNothingOfOursAfter) {
  writeFile(project / ".codex" / "config.toml", kUserConfig, 0644);
  CodexConnection::install(project, kHelper);

  auto listed = servers();
  // The user's docs server and Tovik's. Servers from a real home folder would raise this count, so
  // it also checks the isolation.
  ASSERT_EQ(listed.size(), 2u);
  const CodexJSON& tovik = listed["tovik"];
  // The command must come back as the raw path, with every escape undone by Codex's own TOML
  // reader.
  EXPECT_EQ(tovik["transport"]["command"], CodexJSON(kHelper));
  EXPECT_EQ(tovik["transport"]["args"], CodexJSON::array({"mcp"}));
  EXPECT_EQ(tovik["startup_timeout_sec"], CodexJSON(10));
  EXPECT_EQ(tovik["tool_timeout_sec"], CodexJSON(1900));
  EXPECT_EQ(listed["docs"]["transport"]["args"], CodexJSON::array({"-y", "@acme/docs-mcp"}));

  CodexConnection::remove(project);
  listed = servers();
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed.count("tovik"));
}

TEST_F(CodexCLITest, CodexListsOurNineHooksAfterConnectingAndNoneAfter) {
  writeFile(project / ".codex" / "hooks.json", kUserHooks);
  CodexConnection::install(project, kHelper);

  const std::string hook = CodexConnection::hookCommand(kHelper);
  const std::string manual = CodexConnection::manualReviewCommand(kHelper);
  std::set<std::string> events;
  int users = 0;
  const CodexJSON listed = hooksList();
  for (const CodexJSON& h : *listed.arrayValue()) {
    const std::string command = *h["command"].stringValue();
    const std::string event = *h["eventName"].stringValue();
    if (command == "./scripts/notify.sh") {
      ++users;
      continue;
    }
    // A set makes the order in which the server lists the hooks irrelevant.
    events.insert(event);
    // The permission hook stands apart: it runs the manual review command with a timeout of 310
    // seconds, while the others run the plain hook command with a timeout of 1.
    const bool permission = event == "permissionRequest";
    EXPECT_EQ(command, permission ? manual : hook) << event;
    EXPECT_EQ(h["handlerType"], CodexJSON("command")) << event;
    EXPECT_EQ(h["timeoutSec"], CodexJSON(permission ? 310 : 1)) << event;
    EXPECT_EQ(h["statusMessage"], CodexJSON(permission ? "Review in Tovik" : "Tovik agent coordinator")) << event;
    // The limit is written only for the events that can add context.
    if (event == "sessionStart" || event == "userPromptSubmit" || event == "subagentStart") {
      EXPECT_EQ(h["additionalContextLimit"], CodexJSON(800)) << event;
    } else {
      EXPECT_TRUE(h["additionalContextLimit"].isNull()) << event;
    }
  }
  EXPECT_EQ(users, 1);
  EXPECT_EQ(events, (std::set<std::string>{"sessionStart", "userPromptSubmit", "subagentStart", "subagentStop", "stop",
                                           "interrupt", "permissionRequest", "postToolUse", "sessionEnd"}));

  CodexConnection::remove(project);
  const CodexJSON after = hooksList();
  ASSERT_EQ(after.arrayValue()->size(), 1u);
  EXPECT_EQ(after.arrayValue()->at(0)["command"], CodexJSON("./scripts/notify.sh"));
}
