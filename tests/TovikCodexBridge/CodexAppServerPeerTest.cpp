// The worker against the real Codex CLI (npm @openai/codex): the runtime's
// handshake and a whole read-only turn with a real `codex app-server
// --stdio`, and every message of those runs and of the scripted runs checked
// against the protocol schema that the real Codex prints. Skips when the
// Codex CLI cannot be installed (no npm registry) or the schema checker
// cannot run.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <future>

#include "CodexOwnedProcess.h"
#include "CodexProcessGroup.h"
#include "CodexSpawn.h"
#include "CodexWorkerRuntime.h"
#include "LoopbackListener.h"
#include "ProcessTestSupport.h"
#include "ScriptedCodex.h"
#include "WorkerTestSupport.h"

using namespace ProcessTestSupport;
using namespace WorkerTestSupport;
namespace fs = std::filesystem;

namespace {

const std::string peerScripts = APP_SERVER_PEER_DIR;

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The Codex CLI, installed once into the build folder; empty with the reason
// when it cannot be had.
const std::string& codexCLI(std::string& whyNot) {
  static std::string path, reason;
  static bool looked = false;
  if (!looked) {
    looked = true;
    if (const char* given = std::getenv("TOVIK_TEST_CODEX")) {
      path = given;
    } else {
      int status = 0;
      const std::string out = shell("/bin/bash " + shellQuoted(TOVIK_INSTALL_CODEX_CLI) + " " +
                                        shellQuoted(TOVIK_CODEX_CLI_PREFIX) + " 2>/dev/null",
                                    &status);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) path = trimmed(out);
      else reason = "the Codex CLI could not be installed from npm (install-codex-cli status " +
                    std::to_string(WEXITSTATUS(status)) + ")";
    }
  }
  whyNot = reason;
  return path;
}

// The schema of the protocol, as the installed Codex prints it, with the
// experimental members the worker opts into; written into `dir`, which no
// other test process shares.
fs::path printSchema(const std::string& codex, const fs::path& dir) {
  const fs::path schema = dir / "schema";
  shell(shellQuoted(codex) + " app-server generate-json-schema --experimental --out " + shellQuoted(schema.native()) +
        " >/dev/null 2>&1");
  return schema;
}

void writeLog(const fs::path& path, const std::vector<ScriptedCodex::Entry>& entries) {
  std::ofstream out(path);
  for (const auto& e : entries) out << CodexJSON{{"from", e.from}, {"message", e.message}}.encode() << "\n";
}

// Runs the checker; an empty text when every message fits the schema.
std::string schemaProblems(const std::string& codex, const fs::path& log, bool& skipped) {
  int status = 0;
  const fs::path schema = printSchema(codex, log.parent_path());
  if (!fs::exists(schema / "ClientRequest.json")) return "Codex printed no schema";
  const std::string out = shell("/usr/bin/python3 " + shellQuoted(peerScripts + "/check-messages.py") + " " +
                                    shellQuoted(schema.native()) + " " + shellQuoted(log.native()) + " 2>&1",
                                &status);
  skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
  if (skipped || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return "";
  return out.empty() ? "the checker did not run" : out;
}

// A fresh folder in the build tree: Codex warns about homes under /tmp.
class BuildDir {
 public:
  BuildDir() {
    std::string pattern = (fs::current_path() / "codex-peer-XXXXXX").native();
    path_ = ::mkdtemp(pattern.data());
  }
  ~BuildDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets a variable of this process for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class AppServerPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    codex = codexCLI(whyNot);
    if (codex.empty()) GTEST_SKIP() << whyNot;
  }
  ~AppServerPeerTest() override { callerCancelled = true; }

  // A Codex home whose model provider is on loopback, a trusted project
  // whose own configuration names the helper's MCP server and another one,
  // and a wrapper that logs both directions of the pipes.
  void prepare(int modelPort) {
    fs::create_directories(home / ".codex");
    fs::create_directories(project / ".codex");
    std::ofstream(home / ".codex" / "config.toml")
        << "check_for_update_on_startup = false\n"
           "model_provider = \"loopback\"\n"
           "[model_providers.loopback]\n"
           "name = \"loopback\"\n"
           "base_url = \"http://127.0.0.1:" << modelPort << "/v1\"\n"
           "wire_api = \"responses\"\n"
           "request_max_retries = 0\n"
           "stream_max_retries = 0\n"
           "[analytics]\nenabled = false\n"
           "[features]\n"
           "apps = false\nplugins = false\nremote_plugin = false\nin_app_updates = false\n"
           "[projects.\"" << project.native() << "\"]\n"
           "trust_level = \"trusted\"\n";
    std::ofstream(project / ".codex" / "config.toml")
        << "[mcp_servers.tovik]\ncommand = \"/bin/false\"\nargs = [\"mcp\"]\n"
           "[mcp_servers.docs]\ncommand = \"/bin/false\"\n";
    writeFile(wrapper,
              // The input's logger outlives the group's SIGTERM, so that the
              // last line the worker wrote (turn/interrupt) is kept.
              "#!/bin/sh\n"
              "(trap '' TERM; exec tee -a \"$TOVIK_PEER_LOGS/to-codex.log\") | \"$TOVIK_PEER_CODEX\" \"$@\" | "
              "tee -a \"$TOVIK_PEER_LOGS/from-codex.log\"\n",
              true);
  }

  void start(const std::string& assignment, std::optional<fs::path> executable = std::nullopt) {
    CodexWorkerRuntime::Options options;
    options.executable = executable.value_or(wrapper);
    options.watchdogExecutable = HELPER_PATH;
    options.worktrees = dir.path() / "Worktrees";
    CodexWorkerRuntime runtime(bridge.function(), options);
    const CodexJSON reservation{{"worker", "worker-1"}, {"project", project.native()}, {"root", "root-1"},
                                {"turn", "lead-turn"},  {"revision", 1},                 {"model", "scripted"},
                                {"readOnly", true}};
    outcome = std::async(std::launch::async, [this, runtime, reservation, assignment] {
      std::pair<std::optional<CodexJSON>, std::string> o;
      try {
        o.first = runtime.run(reservation, assignment, [this] { return callerCancelled.load(); });
      } catch (const std::exception& e) {
        o.second = e.what();
      }
      return o;
    });
  }
  std::pair<std::optional<CodexJSON>, std::string> finish() {
    if (outcome.wait_for(std::chrono::seconds(180)) != std::future_status::ready) {
      callerCancelled = true;
      ADD_FAILURE() << "the worker did not end";
    }
    return outcome.get();
  }

  // Both directions of the logged pipes, as the checker reads them.
  std::vector<ScriptedCodex::Entry> exchange() {
    std::vector<ScriptedCodex::Entry> entries;
    for (auto [file, from] : {std::pair{"to-codex.log", "client"}, std::pair{"from-codex.log", "server"}}) {
      std::ifstream in(dir.path() / file);
      std::string line;
      while (std::getline(in, line))
        if (!line.empty()) entries.push_back({from, CodexJSON::decode(line)});
    }
    return entries;
  }
  std::optional<CodexJSON> sent(const std::string& method) {
    for (const auto& e : exchange())
      if (e.from == "client" && textOf(e.message["method"]) == method) return e.message;
    return std::nullopt;
  }
  // Codex's answer to our request of this method, once it has come.
  bool answered(const std::string& method) {
    const auto request = sent(method);
    if (!request) return false;
    for (const auto& e : exchange())
      if (e.from == "server" && e.message["id"] == (*request)["id"] && e.message["result"].isObject()) return true;
    return false;
  }
  void expectExchangeFitsTheSchema() {
    writeLog(dir.path() / "exchange.jsonl", exchange());
    bool skipped = false;
    EXPECT_EQ(schemaProblems(codex, dir.path() / "exchange.jsonl", skipped), "");
    if (skipped) std::cout << "schema check skipped: python3 has no jsonschema module\n";
  }

  std::string codex;
  BuildDir dir;
  fs::path home = dir.path() / "home";
  fs::path project = dir.path() / "project";
  fs::path wrapper = dir.path() / "codex-with-log";
  FakeBridge bridge;
  std::atomic<bool> callerCancelled{false};
  std::future<std::pair<std::optional<CodexJSON>, std::string>> outcome;
};

TEST_F(AppServerPeerTest, TheRealCodexAcceptsTheWorkersHandshakeAndInterrupt) {
  LoopbackListener model;  // a model that keeps Codex's turn running
  prepare(model.port());
  ScopedVariable h("HOME", home.native()), c("CODEX_HOME", (home / ".codex").native()),
      l("TOVIK_PEER_LOGS", dir.path().native()), x("TOVIK_PEER_CODEX", codex);
  start("Say hello.");
  // Started means: initialize, config/read and thread/start were answered.
  const auto started = bridge.waitFor(
      [](const FakeBridge::Call& c) {
        return c.operation == "update" && (textOf(c.payload["progress"]) == "Codex worker started" ||
                                           textOf(c.payload["phase"]) != "working");
      },
      120);
  ASSERT_TRUE(started);
  ASSERT_EQ(textOf(started->payload["progress"]), "Codex worker started");
  // Only a turn Codex has started (its id known) can be interrupted.
  ASSERT_TRUE(waitUntil(60, [&] { return answered("turn/start"); }));
  bridge.cancelWorker();
  const auto [result, error] = finish();
  EXPECT_EQ(error, "Worker cancelled");

  // config/read named the project's servers; thread/start switched ours off.
  const std::optional<CodexJSON> threadStart = sent("thread/start");
  ASSERT_TRUE(threadStart);
  EXPECT_EQ((*threadStart)["params"]["config"], CodexJSON::decode(
                                                    R"({"features.multi_agent":false,"mcp_servers.tovik.enabled":false})"));
  ASSERT_TRUE(sent("turn/interrupt"));
  expectExchangeFitsTheSchema();
}

TEST_F(AppServerPeerTest, TheRealCodexRunsAReadOnlyWorkerToItsResult) {
  const std::string node = trimmed(shell("command -v node"));
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  CodexOwnedProcess model(node, {peerScripts + "/scripted-model.mjs", "Four files changed."}, dir.path(),
                          CodexSpawn::currentEnvironment());
  const std::optional<CodexJSON> port = model.read(30);
  ASSERT_TRUE(port && port->asInt());
  prepare(static_cast<int>(*port->asInt()));
  ScopedVariable h("HOME", home.native()), c("CODEX_HOME", (home / ".codex").native()),
      l("TOVIK_PEER_LOGS", dir.path().native()), x("TOVIK_PEER_CODEX", codex);
  start("How many files changed?");
  const auto [result, error] = finish();
  ASSERT_TRUE(result) << error;
  EXPECT_EQ(textOf((*result)["result"]), "Four files changed.");
  EXPECT_EQ(bridge.progress().back(), "ready: Ready for lead review");
  expectExchangeFitsTheSchema();
}

// The scripted app server plays what the real one sends; here every message
// of a run with every kind of exchange is checked against the real schema.
TEST_F(AppServerPeerTest, TheScriptedExchangesFitTheRealSchema) {
  fs::create_directories(project);
  ScriptedCodex scripted;
  std::vector<ScriptedCodex::Entry> all;
  {
    start("Fix the build.", fs::path(SCRIPTED_APP_SERVER_PATH));
    scripted.accept();
    scripted.handshake();
    scripted.itemStarted(CodexJSON{{"type", "reasoning"}, {"id", "r1"}});
    scripted.notify("error", CodexJSON{{"threadId", "thread-1"}, {"turnId", "turn-1"}, {"willRetry", true},
                                       {"error", CodexJSON{{"message", "stream disconnected; retrying"}}}});
    scripted.request(40, "item/commandExecution/requestApproval",
                     {{"itemId", "c1"}, {"command", "make"}, {"cwd", project.native()}, {"reason", "build"}});
    ASSERT_TRUE(bridge.waitFor([](const FakeBridge::Call& c) { return c.operation == "approval"; }));
    bridge.once({{"decision", "accept"}, {"approvalID", "0D7E6A4C-5B2F-4E1A-9C3D-8F6B2A1E4D70"}});
    scripted.next();
    const CodexJSON change{{"path", "Makefile"}, {"kind", CodexJSON{{"type", "add"}}}, {"diff", "all:\n"}};
    scripted.itemStarted(CodexJSON{{"type", "fileChange"}, {"id", "f1"}, {"status", "inProgress"},
                                   {"changes", CodexJSON::array({change})}});
    scripted.request(41, "item/fileChange/requestApproval", {{"itemId", "f1"}});
    ASSERT_TRUE(bridge.waitFor([](const FakeBridge::Call& c) {
      return c.operation == "approval" && textOf(c.payload["kind"]) == "item/fileChange/requestApproval";
    }));
    bridge.once({{"decision", "decline"}, {"approvalID", "0D7E6A4C-5B2F-4E1A-9C3D-8F6B2A1E4D70"}});
    scripted.next();
    scripted.request(42, "item/tool/requestUserInput",
                     {{"itemId", "q1"}, {"isBlocking", true}, {"questions", CodexJSON::array()}});
    scripted.next();
    bridge.once({{"steer", "Keep it small."}});
    scripted.respond(scripted.expect("turn/steer"), CodexJSON{{"turnId", "turn-1"}});
    scripted.agentMessage("Built.");
    scripted.itemCompleted(CodexJSON{{"type", "fileChange"}, {"id", "f1"}, {"status", "declined"},
                                     {"changes", CodexJSON::array({change})}});
    scripted.completeTurn();
    ASSERT_TRUE(finish().first);
    all = scripted.log();
  }
  {
    ScriptedCodex second;
    bridge.setControlReply({});
    start("Stop halfway.", fs::path(SCRIPTED_APP_SERVER_PATH));
    second.accept();
    second.handshake();
    bridge.cancelWorker();
    second.expect("turn/interrupt");
    finish();
    for (auto& e : second.log()) all.push_back(e);
  }
  writeLog(dir.path() / "scripted.jsonl", all);
  bool skipped = false;
  EXPECT_EQ(schemaProblems(codex, dir.path() / "scripted.jsonl", skipped), "");
  if (skipped) GTEST_SKIP() << "python3 has no jsonschema module";
}

}  // namespace
