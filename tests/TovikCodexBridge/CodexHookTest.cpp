/*
 * Checks, without a helper process or an app, how a raw Codex event is turned into what is sent on
 * and how a decision becomes output. Most tests start from a valid permission request or session
 * start, change one or two members and pass the result to `CodexHook`. An event can give a reduced
 * payload, a diagnostic that says why a tool event is unusable, or a manual review request with
 * readable text, each of them refused when the managed worker argument is true. The review keys
 * link these views: they are digests that let a permission request be matched with the later tool
 * use.
 */
#include "CodexHook.h"
#include "CodexHookFields.h"

#include <gtest/gtest.h>

#include "CodexJSONPrinting.h"

#include <functional>
#include <string>

namespace {

// Digests worked out apart from the helper (sha256sum of the exact bytes).
const char* keyOfCall1 = "e6b286ea18adc76d1dd330e64859f00b03b9fd773ed85ef4943c3764235ea90e";  // "invocation:call_1"
const char* keyOfCall2 = "196210e0bb64e01da5d39846420be52c2efdbf8330568580f2be81a08322a540";  // "invocation:call_2"
// {"command":"ls \/tmp","cwd":"\/work"}: sorted, compact, slashes escaped.
const char* keyOfListInput = "dfe218c50c457f4a6e6aec35993df478e4aef1537c029245948cbd405f619329";

// The baseline is acceptable both for forwarding and for manual review, so a changed copy that is
// refused points to the changed member. It also has members that must not be forwarded, such as
// the transcript path.
CodexJSON leadPermission() {
  return CodexJSON::decode(R"({
    "hook_event_name": "PermissionRequest", "session_id": "sess-1", "cwd": "/work",
    "turn_id": "turn-1", "model": "gpt-5.1-codex", "tool_name": "Bash",
    "tool_input": {"description": "List", "command": "ls /tmp", "cwd": "/work"},
    "tool_use_id": "call_1", "permission_mode": "default",
    "transcript_path": "/home/u/.codex/t.jsonl"})");
}

// Takes the event by value, so the caller's event stays as it was and calls can be nested to
// change several members. The event must be an object, since the pointer to its members is used
// without a check. An existing member is replaced.
CodexJSON with(CodexJSON event, const std::string& key, CodexJSON value) {
  (*event.objectValue())[key] = std::move(value);
  return event;
}

CodexJSON without(CodexJSON event, const std::string& key) {
  event.objectValue()->erase(key);
  return event;
}

CodexJSON sessionStart() {
  return CodexJSON{{"hook_event_name", "SessionStart"}, {"session_id", "sess-1"}, {"cwd", "/work"}};
}

}  // namespace

TEST(CodexHook, ValidIDsAreShortTextsOfASafeAlphabet) {
  EXPECT_TRUE(CodexHookFields::validID("019a-7b.c:d_E9"));
  EXPECT_TRUE(CodexHookFields::validID(std::string(128, 'a')));
  // The lengths 128 and 129 mark the limit from both sides, and the empty text is refused too. The
  // "é" shows that letters outside ASCII do not count as letters here.
  for (std::string bad : {std::string(), std::string(129, 'a'), std::string("a b"), std::string("a/b"),
                          std::string("é"), std::string("a\nb"), std::string("a+b")}) {
    EXPECT_FALSE(CodexHookFields::validID(bad)) << bad;
  }
}

TEST(CodexHook, ReducesALeadPermissionRequestToTheNamedMembersAndItsKeys) {
  CodexJSON expected{{"hook_event_name", "PermissionRequest"},
                     {"session_id", "sess-1"},
                     {"cwd", "/work"},
                     {"turn_id", "turn-1"},
                     {"model", "gpt-5.1-codex"},
                     {"tool_name", "Bash"},
                     {"review_exact", true},
                     {"review_key", keyOfCall1},
                     {"review_input_key", keyOfListInput},
                     {"_trace_usable", true}};
  // The second argument says whether the event comes from a managed worker; with true, no payload
  // is returned at all.
  std::optional<CodexJSON> payload = CodexHook::metadata(leadPermission(), false);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->encode(), expected.encode());
}

TEST(CodexHook, ReviewKeysPairARequestWithItsToolUse) {
  // By invocation id: only the id changes the key.
  CodexJSON other = with(leadPermission(), "tool_use_id", "call_2");
  // The input is changed as well, yet the key must remain the digest of "invocation:call_2". With
  // a valid id, the input has no influence on review_key.
  other = with(other, "tool_input", CodexJSON{{"command", "rm -rf /"}});
  EXPECT_EQ((*CodexHook::metadata(other, false))["review_key"], CodexJSON(keyOfCall2));

  // Without one: the digest of the sorted input, whatever the member order
  // and whatever Codex wrote as the Bash description.
  CodexJSON request = without(leadPermission(), "tool_use_id");
  // The later tool use has the same command and directory in another member order and with another
  // description, so it must give the same key as the request it belongs to.
  CodexJSON use = with(with(request, "hook_event_name", "PostToolUse"), "tool_input",
                       CodexJSON::decode(R"({"cwd":"/work","command":"ls /tmp","description":"Lists tmp"})"));
  for (const CodexJSON& event : {request, use}) {
    std::optional<CodexJSON> payload = CodexHook::metadata(event, false);
    ASSERT_TRUE(payload);
    // Marks the match as inexact: two separate uses with equal input would share this key, while
    // an invocation id tells them apart.
    EXPECT_EQ((*payload)["review_exact"], CodexJSON(false));
    EXPECT_EQ((*payload)["review_key"], CodexJSON(keyOfListInput));
    EXPECT_EQ((*payload)["review_input_key"], CodexJSON(keyOfListInput));
  }

  // Only Bash loses its description.
  CodexJSON edit = with(request, "tool_name", "apply_patch");
  // The input is the same as before and only the tool name differs. The description now stays in
  // the digest, so the key changes.
  EXPECT_NE((*CodexHook::metadata(edit, false))["review_key"], CodexJSON(keyOfListInput));

  // An invocation id that is no valid identifier falls back to the input.
  EXPECT_EQ((*CodexHook::metadata(with(leadPermission(), "tool_use_id", "call 1"), false))["review_key"],
            CodexJSON(keyOfListInput));
}

TEST(CodexHook, ForwardsOnlyUsableEvents) {
  struct Case {
    const char* name;
    CodexJSON event;
    bool forwarded;
  };
  // The sizes sit right at the limits: "/" and 4,095 letters make the longest accepted directory
  // of 4,096 bytes. The last two rows show that a permission request needs an invocation id or an
  // input to build a key from; with an id, a null input does no harm.
  const Case cases[] = {
      {"session start without a turn", sessionStart(), true},
      {"turn null counts as absent", with(sessionStart(), "turn_id", nullptr), true},
      {"turn as a number", with(sessionStart(), "turn_id", 42), false},
      {"model with a slash", with(sessionStart(), "model", "openai/gpt"), false},
      {"model with a space", with(sessionStart(), "model", "gpt 5"), false},
      {"agent type as an object", with(sessionStart(), "agent_type", CodexJSON::object()), false},
      {"unknown event", with(sessionStart(), "hook_event_name", "Notification"), false},
      {"event name in other case", with(sessionStart(), "hook_event_name", "sessionstart"), false},
      {"relative directory", with(sessionStart(), "cwd", "work"), false},
      {"directory of 4096 bytes", with(sessionStart(), "cwd", "/" + std::string(4095, 'd')), true},
      {"directory of 4097 bytes", with(sessionStart(), "cwd", "/" + std::string(4096, 'd')), false},
      {"session id of 129 bytes", with(sessionStart(), "session_id", std::string(129, 's')), false},
      {"subagent stop without agent", with(sessionStart(), "hook_event_name", "SubagentStop"), false},
      {"subagent stop with agent",
       with(with(sessionStart(), "hook_event_name", "SubagentStop"), "agent_id", "agent-7"), true},
      {"not an object", CodexJSON::array({sessionStart()}), false},
      {"permission without a turn", without(leadPermission(), "turn_id"), false},
      {"permission of a subagent", with(leadPermission(), "agent_id", "agent-7"), false},
      {"permission with a bad tool name", with(leadPermission(), "tool_name", "run shell"), false},
      {"permission without id or input", without(without(leadPermission(), "tool_use_id"), "tool_input"), false},
      {"permission with input null and an id", with(leadPermission(), "tool_input", nullptr), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodexHook::metadata(c.event, false).has_value(), c.forwarded) << c.name;
    // Even the events that are forwarded above must be refused once they come from a managed
    // worker.
    EXPECT_FALSE(CodexHook::metadata(c.event, true)) << c.name << " (managed worker)";
  }
  // Absent and null members are left out of the payload.
  EXPECT_EQ(CodexHook::metadata(with(sessionStart(), "turn_id", nullptr), false)->encode(),
            R"({"cwd":"\/work","hook_event_name":"SessionStart","session_id":"sess-1"})");
}

TEST(CodexHook, UnusableToolEventsAreReportedWithTheirReason) {
  CodexJSON use = with(leadPermission(), "hook_event_name", "PostToolUse");
  struct Case {
    const char* name;
    CodexJSON event;
    const char* reason;  // nullptr: no diagnostic
  };
  // The session and directory rows also lack a turn, yet give no diagnostic: those two members
  // must be valid before any reason is reported. An unusable model has no reason of its own and
  // appears as "metadata".
  const Case cases[] = {
      {"no turn", without(use, "turn_id"), "turn"},
      {"turn not an identifier", with(use, "turn_id", "t 1"), "turn"},
      {"a subagent", with(use, "agent_id", "agent-7"), "agent"},
      {"no tool name", without(use, "tool_name"), "tool"},
      {"input but an unusable model", with(use, "model", "a/b"), "metadata"},
      {"invocation id only, unusable model", with(without(use, "tool_input"), "model", "a/b"), "metadata"},
      {"neither input nor invocation", without(without(use, "tool_input"), "tool_use_id"), "input"},
      {"not a tool event", with(sessionStart(), "turn_id", "t 1"), nullptr},
      {"bad session", with(without(use, "turn_id"), "session_id", "a b"), nullptr},
      {"bad directory", with(without(use, "turn_id"), "cwd", "rel"), nullptr},
  };
  for (const Case& c : cases) {
    std::optional<CodexJSON> diagnostic = CodexHook::attentionDiagnostic(c.event, false);
    // Asserted, because the next check looks inside the diagnostic and must not do so when there
    // is none.
    ASSERT_EQ(diagnostic.has_value(), c.reason != nullptr) << c.name;
    if (c.reason) {
      EXPECT_EQ((*diagnostic)["_trace_reason"], CodexJSON(c.reason)) << c.name;
    }
    EXPECT_FALSE(CodexHook::attentionDiagnostic(c.event, true)) << c.name << " (managed worker)";
  }
  // The diagnostic is smaller than a normal payload: it has no tool name, model or review keys,
  // and it names the reason without repeating the agent's id.
  EXPECT_EQ(CodexHook::attentionDiagnostic(with(use, "agent_id", "agent-7"), false)->encode(),
            R"({"_trace_reason":"agent","_trace_usable":false,"cwd":"\/work","hook_event_name":"PostToolUse",)"
            R"("session_id":"sess-1","turn_id":"turn-1"})");
  EXPECT_EQ((*CodexHook::attentionDiagnostic(without(use, "turn_id"), false))["turn_id"], CodexJSON());
}

TEST(CodexHook, ManualRequestCarriesTheModeAndTheReviewText) {
  std::optional<CodexJSON> request = CodexHook::manualRequest(leadPermission(), false);
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["permission_mode"], CodexJSON("default"));
  EXPECT_EQ((*request)["review_key"], CodexJSON(keyOfCall1));
  // The text is meant for reading, so it differs from what is hashed: the description stays in,
  // the input is indented and slashes are not escaped. The command is quoted in a header line
  // above the full input.
  EXPECT_EQ(*(*request)["review_details"].stringValue(),
            "Command: \"ls /tmp\"\n\n"
            "{\n  \"command\" : \"ls /tmp\",\n  \"cwd\" : \"/work\",\n  \"description\" : \"List\"\n}\n\n"
            "Directory: /work");

  // A tool input without a command gets a "Tool:" header instead. The line feed in the patch stays
  // escaped as \n inside the JSON, so it cannot break the layout of the text.
  CodexJSON edit = with(with(leadPermission(), "tool_name", "apply_patch"), "tool_input",
                        CodexJSON{{"patch", "*** Begin Patch\n"}});
  edit = with(edit, "permission_mode", "acceptEdits");
  std::optional<CodexJSON> editRequest = CodexHook::manualRequest(edit, false);
  ASSERT_TRUE(editRequest);
  EXPECT_EQ(*(*editRequest)["review_details"].stringValue(),
            "Tool: apply_patch\n\n{\n  \"patch\" : \"*** Begin Patch\\n\"\n}\n\nDirectory: /work");
  // A command that is no text is not a header.
  EXPECT_TRUE((*CodexHook::manualRequest(
                   with(leadPermission(), "tool_input", CodexJSON{{"command", CodexJSON::array({"ls"})}}), false))
                  ["review_details"]
                      .stringValue()
                      ->starts_with("Tool: Bash\n\n"));
}

TEST(CodexHook, ManualReviewIsOfferedOnlyForReviewableRequests) {
  // Pretty input of the given size: {\n  "text" : "<x...>"\n}; the review
  // text adds "Tool: Bash", the blank lines and "Directory: /work", 30 bytes.
  auto inputOfPrettySize = [](size_t bytes) { return CodexJSON{{"text", std::string(bytes - 17, 'x')}}; };
  // Confirms the 17 bytes that the helper above subtracts for braces, name, quotes and spacing. If
  // the pretty format changed, the limit cases below would test the wrong sizes, so the test stops
  // here.
  ASSERT_EQ(inputOfPrettySize(12'000).encode(CodexJSON::prettySorted).size(), 12'000u);
  struct Case {
    const char* name;
    CodexJSON event;
    bool offered;
  };
  // The limit applies to the whole review text: 11,971 bytes of input plus 30 make 12,001 and are
  // refused, while 11,970 plus 30 make exactly 12,000 and pass.
  const Case cases[] = {
      {"mode that bypasses approvals", with(leadPermission(), "permission_mode", "bypassPermissions"), false},
      {"no mode", without(leadPermission(), "permission_mode"), false},
      {"a subagent", with(leadPermission(), "agent_id", "agent-7"), false},
      {"a tool use", with(leadPermission(), "hook_event_name", "PostToolUse"), false},
      {"input null", with(leadPermission(), "tool_input", nullptr), false},
      {"pretty input over the limit", with(leadPermission(), "tool_input", inputOfPrettySize(12'001)), false},
      {"review text of 12,001 bytes", with(leadPermission(), "tool_input", inputOfPrettySize(11'971)), false},
      {"review text of 12,000 bytes", with(leadPermission(), "tool_input", inputOfPrettySize(11'970)), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodexHook::manualRequest(c.event, false).has_value(), c.offered) << c.name;
  }
  // Index 7 is the last row, the one at the limit. A row added before it shifts the index, and a
  // refused row would leave no request to look into.
  EXPECT_EQ(CodexHook::manualRequest(cases[7].event, false)->operator[]("review_details").stringValue()->size(),
            12'000u);
  EXPECT_FALSE(CodexHook::manualRequest(leadPermission(), true));
}

TEST(CodexHook, DecisionOutputsAreWhatCodexExpects) {
  EXPECT_EQ(CodexHook::manualOutput("allow").encode(),
            R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})");
  EXPECT_EQ(CodexHook::manualOutput("deny").encode(),
            R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Declined by you in Tovik."},)"
            R"("hookEventName":"PermissionRequest"}})");
  // Only the exact words "allow" and "deny" give a decision. A similar word such as "accept" gives
  // the same empty object as no decision, so it cannot approve anything by accident.
  EXPECT_EQ(CodexHook::manualOutput("accept").encode(), "{}");
  EXPECT_EQ(CodexHook::manualOutput(std::nullopt).encode(), "{}");
}
