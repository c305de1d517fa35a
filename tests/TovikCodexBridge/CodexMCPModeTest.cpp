// The `mcp` mode as Codex runs it: the real executable over pipes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "CodexJSON.h"
#include "MCPSession.h"

namespace {

// A home folder of the test's own, so no real bridge is ever reached.
class TemporaryHome {
 public:
  TemporaryHome() {
    char pattern[] = "/tmp/tovik-mcp-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

CodexJSON nextMessage(MCPSession& s) {
  auto line = s.readLine();
  if (!line) return CodexJSON();
  return CodexJSON::decode(*line);
}

bool exitedZero(const std::optional<int>& status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace

TEST(CodexMCPMode, AnswersLineByLineAndExitsZeroAtEndOfInput) {
  TemporaryHome home;
  MCPSession s(HELPER_PATH, home.path());
  std::string input = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n";
  input += "{not json}\n";
  input += std::string(1'048'577, ' ') + "\n";
  input += "\n";
  input += R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n";
  input += R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"tovik_team","arguments":{"root":"r","capability":"c"}}})" "\n";
  input += R"({"jsonrpc":"2.0","id":4,"method":"ping"})";  // no line feed: never read
  ASSERT_TRUE(s.write(input));
  s.closeInput();

  EXPECT_EQ(nextMessage(s)["result"]["protocolVersion"], CodexJSON("2024-11-05"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON"}})"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"MCP message exceeds limit"}})"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
  // No application runs for this home folder: the tool call fails as a result.
  const CodexJSON call = nextMessage(s);
  EXPECT_EQ(call["id"], CodexJSON(3));
  EXPECT_EQ(call["result"]["isError"], CodexJSON(true));
  EXPECT_EQ(call["result"]["content"].arrayValue()->at(0)["text"], CodexJSON("Tovik is disconnected"));
  EXPECT_EQ(s.readLine(), std::nullopt);
  EXPECT_TRUE(exitedZero(s.wait()));
}

TEST(CodexMCPMode, ManagedWorkersSeeNoTools) {
  TemporaryHome home;
  MCPSession s(HELPER_PATH, home.path(), {{"TOVIK_MANAGED_WORKER", "1"}});
  ASSERT_TRUE(s.write(R"({"id":1,"method":"tools/list"})" "\n"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":1,"result":{"tools":[]}})"));
  s.closeInput();
  EXPECT_TRUE(exitedZero(s.wait()));
}

TEST(CodexMCPMode, AReaderThatWentAwayDoesNotEndTheServer) {
  TemporaryHome home;
  MCPSession s(HELPER_PATH, home.path());
  s.closeOutput();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.write(R"({"id":)" + std::to_string(i) + R"(,"method":"ping"})" "\n"));
  s.closeInput();
  EXPECT_TRUE(exitedZero(s.wait()));  // not killed by SIGPIPE
}

TEST(CodexMCPMode, TerminationSignalsEndItWithStatusZero) {
  for (int number : {SIGTERM, SIGINT}) {
    TemporaryHome home;
    MCPSession s(HELPER_PATH, home.path());
    // Once it answers, its signal thread is in place.
    ASSERT_TRUE(s.write(R"({"id":1,"method":"ping"})" "\n"));
    ASSERT_TRUE(s.readLine());
    s.signal(number);
    EXPECT_TRUE(exitedZero(s.wait())) << strsignal(number);
  }
}
