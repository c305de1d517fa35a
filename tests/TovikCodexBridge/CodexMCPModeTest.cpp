// The `mcp` mode as Codex runs it: the real executable over pipes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "CodexJSON.h"
#include "CodexMCPServer.h"
#include "MCPSession.h"
#include "ScriptedBridgePeer.h"

namespace {

// Once the output has ended this gives a default CodexJSON, so a missing reply shows up as a
// failed comparison and no empty optional is dereferenced. A line that is not JSON makes `decode`
// throw, which also fails the test.
CodexJSON nextMessage(MCPSession& s) {
  auto line = s.readLine();
  if (!line) return CodexJSON();
  return CodexJSON::decode(*line);
}

// The most memory the process has held at once, in bytes.
size_t peakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The prefix is six characters long, so `substr(6)` leaves the blanks, the number and the unit.
  // `stoul` skips the blanks and stops at the unit: "VmHWM:   12000 kB" gives 12000, times 1024 is
  // 12,288,000 bytes.
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// False for a missing status and for a process that a signal killed, as well as for a non-zero
// code. `WIFEXITED` has to be asked first, because `WEXITSTATUS` means something only after a
// normal exit.
bool exitedZero(const std::optional<int>& status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace

TEST(CodexMCPMode, AnswersLineByLineAndExitsZeroAtEndOfInput) {
  TestHome home;
  MCPSession s(HELPER_PATH, home.path());
  std::string input = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n";
  input += "{not json}\n";
  // This line is 2^20 + 1 bytes long. It must be answered with the size error, and the lines after
  // it must still be read as messages of their own.
  input += std::string(1'048'577, ' ') + "\n";
  // The empty line gets no reply: the expectations below go straight from the size error to the
  // ping with id 2.
  input += "\n";
  input += R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n";
  input += R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"tovik_team","arguments":{"root":"r","capability":"c"}}})" "\n";
  input += R"({"jsonrpc":"2.0","id":4,"method":"ping"})";  // no line feed: the last line all the same
  ASSERT_TRUE(s.write(input));
  // The end of input completes the last line, which has no line feed, and then lets the server
  // exit. Without it the final `readLine` and `wait` would have nothing to end them.
  s.closeInput();

  // The client asked for 2025-06-18; the server names its own version instead of repeating the one
  // asked for.
  EXPECT_EQ(nextMessage(s)["result"]["protocolVersion"], CodexJSON("2024-11-05"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON"}})"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"MCP message exceeds limit"}})"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
  // The tool call runs in the background: its reply and the last ping's come in either order.
  std::map<int64_t, CodexJSON> last;
  for (int i = 0; i < 2; ++i) {
    const CodexJSON reply = nextMessage(s);
    // Replies are filed by id because their order is open. One without a whole-number id lands
    // under -1, so it cannot pass for reply 3 or 4.
    last[reply["id"].asInt().value_or(-1)] = reply;
  }
  // No application runs for this home folder: the tool call fails as a result.
  EXPECT_EQ(last[3]["result"]["isError"], CodexJSON(true));
  EXPECT_EQ(last[3]["result"]["content"].arrayValue()->at(0)["text"], CodexJSON("Tovik is disconnected"));
  EXPECT_EQ(last[4], CodexJSON::decode(R"({"jsonrpc":"2.0","id":4,"result":{}})"));
  // No further line may follow, so the seven input lines gave exactly six replies.
  EXPECT_EQ(s.readLine(), std::nullopt);
  EXPECT_TRUE(exitedZero(s.wait()));
}

TEST(CodexMCPMode, ManagedWorkersSeeNoTools) {
  TestHome home;
  // The variable is set in the server's environment at its start; the tool list is then an empty
  // array, not an error.
  MCPSession s(HELPER_PATH, home.path(), {{"TOVIK_MANAGED_WORKER", "1"}});
  ASSERT_TRUE(s.write(R"({"id":1,"method":"tools/list"})" "\n"));
  EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":1,"result":{"tools":[]}})"));
  s.closeInput();
  EXPECT_TRUE(exitedZero(s.wait()));
}

TEST(CodexMCPMode, AReaderThatWentAwayDoesNotEndTheServer) {
  TestHome home;
  MCPSession s(HELPER_PATH, home.path());
  // With the reading end closed, a write to the pipe raises SIGPIPE, whose default action ends the
  // process. Fifty pings make the server meet the closed pipe while it still has input to read.
  s.closeOutput();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.write(R"({"id":)" + std::to_string(i) + R"(,"method":"ping"})" "\n"));
  s.closeInput();
  EXPECT_TRUE(exitedZero(s.wait()));  // not killed by SIGPIPE
}

TEST(CodexMCPMode, TerminationSignalsEndItWithStatusZero) {
  // Left to their default action, both signals would kill the process, and `exitedZero` would be
  // false. Each signal needs a new session, since the first one ends its server.
  for (int number : {SIGTERM, SIGINT}) {
    TestHome home;
    MCPSession s(HELPER_PATH, home.path());
    // Once it answers, its signal thread is in place.
    ASSERT_TRUE(s.write(R"({"id":1,"method":"ping"})" "\n"));
    ASSERT_TRUE(s.readLine());
    s.signal(number);
    EXPECT_TRUE(exitedZero(s.wait())) << strsignal(number);
  }
}

namespace {

// The line feed is part of the message here: the server splits its input at line feeds, so calls
// can be joined into one string and written together.
std::string toolCall(int id, const std::string& tool, const CodexJSON& arguments) {
  return CodexJSON{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                   {"params", CodexJSON{{"name", tool}, {"arguments", arguments}}}}
             .encode() +
         "\n";
}

// The reference points into `reply`, so pass a named reply that lives on, not a temporary. The
// reply must hold a tool result, for the content array is dereferenced unchecked.
const CodexJSON& resultText(const CodexJSON& reply) { return reply["result"]["content"].arrayValue()->at(0)["text"]; }

}  // namespace

TEST(CodexMCPMode, ConcurrentCallsReachTheBridgeAndComeBackAsWholeLines) {
  TestHome home;
  // A large team, so that replies written at once would tear if unguarded.
  CodexJSON::Array workers;
  for (int i = 0; i < 400; ++i)
    workers.push_back(CodexJSON{{"id", "w-" + std::to_string(i)}, {"progress", std::string(200, 'p')}});
  // The progress texts alone come to 400 × 200 = 80,000 bytes. That is far above the size up to
  // which a pipe write is atomic, so only the server's own locking can keep lines whole.
  const CodexJSON team{{"root", "r1"}, {"workers", workers}};
  const std::string refusal = "Invalid worker steering.";
  // The script captures `team` and `refusal` by reference, so both are declared before the peer
  // that uses them.
  ScriptedBridgePeer peer(home, [&](const ScriptedBridgePeer::Request& r) {
    return r.operation == "team" ? ScriptedBridgePeer::Reply::ok(team) : ScriptedBridgePeer::Reply::error(refusal);
  });
  MCPSession s(HELPER_PATH, home.path());
  const CodexJSON teamArguments{{"root", "r1"}, {"capability", "c1"}};
  const CodexJSON steerArguments{{"root", "r1"}, {"worker", "w-1"}, {"text", "more tests"}, {"capability", "c1"}};
  std::string batch;
  for (int id = 1; id <= 24; ++id)
    batch += id % 2 ? toolCall(id, "tovik_team", teamArguments) : toolCall(id, "tovik_steer", steerArguments);
  // One write hands over all 24 calls together, twelve of each tool, so that they overlap. Odd ids
  // ask for the team, even ids steer.
  ASSERT_TRUE(s.write(batch));

  std::set<int> seen;
  for (int i = 0; i < 24; ++i) {
    auto line = s.readLine();
    ASSERT_TRUE(line);
    const CodexJSON reply = CodexJSON::decode(*line);  // throws on a torn line
    const int id = static_cast<int>(*reply["id"].asInt());
    seen.insert(id);
    if (id % 2) {
      EXPECT_EQ(reply["result"]["isError"], CodexJSON(false));
      // The result's text is itself encoded JSON, so it is decoded a second time before it is
      // compared with what the application sent.
      EXPECT_EQ(CodexJSON::decode(*resultText(reply).stringValue()), team);
    } else {
      EXPECT_EQ(reply["result"]["isError"], CodexJSON(true));
      // A refusal is passed on as plain text, without JSON quotes around it.
      EXPECT_EQ(resultText(reply), CodexJSON(refusal));
    }
  }
  // The set drops repeats, so 24 distinct ids in 24 lines mean that no call was answered twice or
  // left out.
  EXPECT_EQ(seen.size(), 24u);
  for (const auto& r : peer.requests()) {
    EXPECT_EQ(r.token, CodexJSON(ScriptedBridgePeer::token));
    // The arguments must arrive whole, with the capability still in them; the token travels beside
    // the payload.
    EXPECT_EQ(r.payload, r.operation == "team" ? teamArguments : steerArguments);
  }
  s.closeInput();
  EXPECT_TRUE(exitedZero(s.wait()));
}

TEST(CodexMCPMode, EndOfInputAndSignalsLetARunningCallFinishFirst) {
  // 0 is no signal number and stands here for closing the input.
  for (int ending : {0, SIGTERM, SIGINT}) {
    SCOPED_TRACE(ending ? strsignal(ending) : "end of input");
    TestHome home;
    // The application takes the request and never answers.
    ScriptedBridgePeer peer(home, [](const auto&) { return ScriptedBridgePeer::Reply::silence(); });
    MCPSession s(HELPER_PATH, home.path());
    ASSERT_TRUE(s.write(toolCall(1, "tovik_team", CodexJSON{{"root", "r"}, {"capability", "c"}})));
    // The ending must come only after the application holds the request. Sent earlier, it could
    // find no call running, and the drain would not be tested.
    ASSERT_TRUE(peer.waitForRequests(1));
    if (ending) s.signal(ending);
    else s.closeInput();
    // The call ends with its bridge deadline, inside the drain, and is answered.
    auto line = s.readLine();
    ASSERT_TRUE(line);
    const CodexJSON reply = CodexJSON::decode(*line);
    EXPECT_EQ(reply["id"], CodexJSON(1));
    EXPECT_EQ(reply["result"]["isError"], CodexJSON(true));
    EXPECT_TRUE(exitedZero(s.wait()));
  }
}

TEST(CodexMCPMode, BatchesAndIdsAreReadAsJSONRPCHasThem) {
  TestHome home;
  ScriptedBridgePeer peer(home, [](const auto&) { return ScriptedBridgePeer::Reply::ok(CodexJSON{{"root", "r"}}); });
  MCPSession s(HELPER_PATH, home.path());
  const std::string invalid = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";
  struct Case {
    const char* name;
    std::string input;
    std::string reply;  // empty: no reply at all
  };
  // Notifications leave no entry in a batch's reply: three messages in the first case give two
  // answers. An array inside a batch is no nested batch but one invalid entry, so `[1,[...]]`
  // gives two errors. An id of 1.5 is refused, while 2.0 counts as the whole number 2. The NUL
  // case passes a length of 5, because a string built from the literal alone would stop at the
  // NUL.
  const Case cases[] = {
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},)"
                R"({"jsonrpc":"2.0","id":"b","method":"resources/list"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":{}},)"
       R"({"jsonrpc":"2.0","id":"b","error":{"code":-32601,"message":"Unknown MCP method"}}])"},
      {"batch of notifications", R"([{"method":"notifications/initialized"},{"jsonrpc":"2.0","method":"ping"}])", ""},
      {"empty batch", "[]", invalid},
      {"batch of non-requests", R"([1,[{"id":5,"method":"ping"}]])", "[" + invalid + "," + invalid + "]"},
      {"not an object", "7", invalid},
      {"object id", R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", invalid},
      {"array id", R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", invalid},
      {"bool id", R"({"jsonrpc":"2.0","id":true,"method":"ping"})", invalid},
      {"fractional id", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", invalid},
      {"object id on a tool call", R"({"jsonrpc":"2.0","id":{"a":1},"method":"tools/call","params":{"name":"tovik_team"}})", invalid},
      {"object id in a batch", R"([{"id":{"a":1},"method":"ping"},{"id":6,"method":"ping"}])",
       "[" + invalid + R"(,{"jsonrpc":"2.0","id":6,"result":{}}])"},
      {"a message, a NUL byte and more", R"({"jsonrpc":"2.0","id":3,"method":"ping"})" + std::string("\0junk", 5),
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON"}})"},
      {"whole number written with a fraction", R"({"jsonrpc":"2.0","id":2.0,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":2,"result":{}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A ping after each case shows where its replies end.
    ASSERT_TRUE(s.write(c.input + "\n" + R"({"id":"next","method":"ping"})" "\n"));
    // With an empty `reply` this read is skipped, and the very next line must be the answer to the
    // "next" ping. Any stray reply would show up there.
    if (!c.reply.empty()) EXPECT_EQ(nextMessage(s), CodexJSON::decode(c.reply));
    EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":"next","result":{}})"));
  }
  EXPECT_TRUE(peer.requests().empty());  // no refused request reached the application

  // A batch with a tool call is answered once the call has ended, in one line.
  ASSERT_TRUE(s.write(R"([{"id":8,"method":"tools/call","params":{"name":"tovik_team","arguments":{"root":"r","capability":"c"}}},)"
                      R"({"id":9,"method":"ping"}])" "\n"));
  const CodexJSON batch = nextMessage(s);
  ASSERT_TRUE(batch.isArray());
  ASSERT_EQ(batch.arrayValue()->size(), 2u);
  std::map<int64_t, CodexJSON> byId;
  // The order of the replies inside the array is not relied on, so they are looked up by id.
  for (const auto& reply : *batch.arrayValue()) byId[reply["id"].asInt().value_or(-1)] = reply;
  EXPECT_EQ(byId[8]["result"]["isError"], CodexJSON(false));
  EXPECT_EQ(byId[9], CodexJSON::decode(R"({"jsonrpc":"2.0","id":9,"result":{}})"));
  // Only the tool call goes to the application; the server answers the ping itself.
  EXPECT_EQ(peer.requests().size(), 1u);
  s.closeInput();
  EXPECT_TRUE(exitedZero(s.wait()));
}

TEST(CodexMCPMode, ABatchOverItsBoundIsRefusedWholeAndHoldsLittleMemory) {
  TestHome home;
  MCPSession s(HELPER_PATH, home.path());
  // Adds requests until either bound is reached. The size is checked before each addition, so the
  // result can pass `bytes` by one message and the bracket. With ids of five digits that is 51 + 1
  // bytes: at most 1,048,051 for 1'048'000, still below 2^20, so the batch is refused for its
  // count and not for the line's length.
  const auto batchOf = [](size_t messages, size_t bytes) {
    std::string batch = "[";
    for (size_t i = 0; i < messages && batch.size() < bytes; ++i)
      batch += (i ? "," : "") + std::string(R"({"jsonrpc":"2.0","id":)") + std::to_string(i) + R"(,"method":"tools/list"})";
    return batch + "]";
  };
  // At the bound every request is answered, in one array.
  ASSERT_TRUE(s.write(batchOf(CodexMCPServer::maxBatchMessages, SIZE_MAX) + "\n"));
  const CodexJSON answered = nextMessage(s);
  ASSERT_TRUE(answered.isArray());
  EXPECT_EQ(answered.arrayValue()->size(), CodexMCPServer::maxBatchMessages);

  // One more, or a whole megabyte of them (some twenty thousand): one error
  // for the batch, and nothing in it runs.
  const CodexJSON refused =
      CodexJSON::decode(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"MCP batch exceeds limit"}})");
  for (const std::string& batch :
       {batchOf(CodexMCPServer::maxBatchMessages + 1, SIZE_MAX), batchOf(SIZE_MAX, 1'048'000)}) {
    ASSERT_TRUE(s.write(batch + "\n" + R"({"id":"next","method":"ping"})" "\n"));
    // The refusal is a single error object with a null id, not an array with an error for each
    // entry. The ping after it shows that the server carries on.
    EXPECT_EQ(nextMessage(s), refused);
    EXPECT_EQ(nextMessage(s), CodexJSON::decode(R"({"jsonrpc":"2.0","id":"next","result":{}})"));
  }
  // Answering the megabyte in full took about 700 MB; refusing it takes
  // some 12 MB, 30 under the address sanitizer.
  EXPECT_LT(peakMemory(s.pid()), size_t(128) << 20);
  s.closeInput();
  EXPECT_TRUE(exitedZero(s.wait()));
}
