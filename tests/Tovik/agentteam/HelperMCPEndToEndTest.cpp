// The helper's MCP server, started as Codex starts it, against the real
// bridge server and hub: every bridge tool reaches the hub with its arguments,
// and the hub's answer or refusal comes back as the tool's result unchanged.

#include <gtest/gtest.h>

#include "../../TovikCodexBridge/MCPSession.h"
#include "HubTestSupport.h"

using namespace bridgetest;

namespace {

const std::string turn = turnAt(1'700'000'002'000);

// The tool result's text and error mark, for comparison with a direct call.
struct Outcome {
  bool isError;
  std::string text;
};

Outcome outcomeOf(const CodexJSON& reply) {
  const CodexJSON& result = reply["result"];
  const std::string* text = result["content"].arrayValue() ? result["content"].arrayValue()->at(0)["text"].stringValue()
                                                           : nullptr;
  return {result["isError"] == CodexJSON(true), text ? *text : "<none>"};
}

}  // namespace

TEST(HelperMCPEndToEnd, BridgeToolsPassTheHubsAnswersThrough) {
  HubHarness h;
  const CodexJSON context = h.prompt("sess-1", turn);
  ASSERT_TRUE(context["capability"].stringValue()) << context.encode();
  const std::string capability = *context["capability"].stringValue();

  struct Case {
    const char* tool;
    const char* operation;
    CodexJSON arguments;
  };
  // Each call gives the same answer twice: what the tool returns can be
  // compared with what the hub answers to the same payload directly.
  const Case cases[] = {
      {"tovik_team", "team", CodexJSON{{"root", "sess-1"}, {"capability", capability}}},
      {"tovik_team", "team", CodexJSON{{"root", "sess-1"}, {"capability", "not-the-capability"}}},
      {"tovik_steer", "steer",
       CodexJSON{{"root", "sess-1"}, {"worker", "no-such-worker"}, {"text", "Look at the parser."},
                 {"capability", capability}}},
      {"tovik_reassess", "reassess",
       CodexJSON{{"root", "sess-1"}, {"turn", turn}, {"revision", 1}, {"keep", CodexJSON::array()},
                 {"cancel", CodexJSON::array()}, {"capability", capability}}},
      {"tovik_cancel", "cancel", CodexJSON{{"root", "sess-1"}, {"capability", capability}}},
      {"tovik_cancel", "cancel", CodexJSON{{"root", "another-root"}, {"capability", capability}}},
  };

  MCPSession s(HELPER_PATH, h.home.path().string());
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.encode());
    ASSERT_TRUE(s.write(CodexJSON{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "tools/call"},
                                  {"params", CodexJSON{{"name", c.tool}, {"arguments", c.arguments}}}}
                            .encode() +
                        "\n"));
    auto line = s.readLine();
    ASSERT_TRUE(line);
    const Outcome got = outcomeOf(CodexJSON::decode(*line));

    const CodexJSON direct = h.call(c.operation, c.arguments);
    if (direct["ok"] == CodexJSON(true)) {
      EXPECT_FALSE(got.isError) << got.text;
      EXPECT_EQ(CodexJSON::decode(got.text), direct["payload"]);
    } else {
      EXPECT_TRUE(got.isError);
      ASSERT_TRUE(direct["error"].stringValue());
      EXPECT_EQ(got.text, *direct["error"].stringValue());
    }
  }
  s.closeInput();
  auto status = s.wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}
