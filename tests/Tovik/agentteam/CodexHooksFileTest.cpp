/*
 * Pins down how a Codex hooks document is read, edited and written back as text. hooksDocument
 * parses optional text or fails with a message, cleanedHooks and addTovikEntries work on the
 * object under the "hooks" key, and serialisedHooks turns the whole document into text again.
 * Cleaning comes before adding, so that repeating the two leaves the hooks as they were. Values
 * that belong to the user have to survive these steps, even where they are not shaped like hooks.
 */
#include "CodexHooksFile.h"
#include "BridgeText.h"

#include "CodexConfigText.h"
#include "CodexConnectionFixtures.h"

#include <gtest/gtest.h>

using namespace CodexConnection;
using codextest::failureOf;
using JSON = HooksJSON;

namespace {

// The expected commands are spelled out rather than built with hookCommand, so a change in quoting
// or arguments shows up as a mismatch.
const std::string kHelper = "/opt/tovik/TovikCodexBridge";
const std::string kHook = "'/opt/tovik/TovikCodexBridge' hook";
const std::string kManual = "'/opt/tovik/TovikCodexBridge' hook --manual-review";

// Leaves out the timeout and status message that addTovikEntries writes, so the cleaning test also
// shows that an entry is matched without them.
JSON entry(const std::string& command) { return JSON{{"type", "command"}, {"command", command}}; }
// Starts from an explicit array so that group({}) yields an empty hooks list, a case the cleaning
// test needs.
JSON group(std::initializer_list<JSON> entries) {
  JSON list = JSON::array();
  for (const JSON& e : entries) list.push_back(e);
  return JSON{{"hooks", list}};
}

}  // namespace

TEST(CodexHooksFile, CommandsQuoteThePathForTheShell) {
  EXPECT_EQ(hookCommand(kHelper), kHook);
  EXPECT_EQ(manualReviewCommand(kHelper), kManual);
  // A single quote cannot stand inside a single-quoted shell word, so it closes the word, adds an
  // escaped quote and reopens it: Bob's becomes Bob'\''s. Double quotes and spaces need no change.
  EXPECT_EQ(hookCommand("/Apps/Bob's \"Tools\"/T"), R"('/Apps/Bob'\''s "Tools"/T' hook)");
  // Within single quotes the shell expands neither $(x) nor backticks and takes a backslash
  // literally, so these pass through untouched.
  EXPECT_EQ(hookCommand("/a\\b $(x)`y`"), R"('/a\b $(x)`y`' hook)");
}

TEST(CodexHooksFile, NineEntriesExactlyAsCodexExpectsThem) {
  JSON hooks = JSON::object();
  addTovikEntries(hooks, kHelper);
  // Compared as text, so key order, two-space indentation and the final newline count as much as
  // the values. PermissionRequest alone gets the manual review command and a timeout of 310; the
  // other eight events get the plain hook and 1. Only the two start events and UserPromptSubmit
  // carry additionalContextLimit.
  const std::string expected = R"({
  "hooks": {
    "Interrupt": [
      {
        "hooks": [
          {
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ],
    "PermissionRequest": [
      {
        "hooks": [
          {
            "command": "'/opt/tovik/TovikCodexBridge' hook --manual-review",
            "statusMessage": "Review in Tovik",
            "timeout": 310,
            "type": "command"
          }
        ]
      }
    ],
    "PostToolUse": [
      {
        "hooks": [
          {
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ],
    "SessionEnd": [
      {
        "hooks": [
          {
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ],
    "SessionStart": [
      {
        "hooks": [
          {
            "additionalContextLimit": 800,
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ],
    "Stop": [
      {
        "hooks": [
          {
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ],
    "SubagentStart": [
      {
        "hooks": [
          {
            "additionalContextLimit": 800,
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ],
    "SubagentStop": [
      {
        "hooks": [
          {
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ],
    "UserPromptSubmit": [
      {
        "hooks": [
          {
            "additionalContextLimit": 800,
            "command": "'/opt/tovik/TovikCodexBridge' hook",
            "statusMessage": "Tovik agent coordinator",
            "timeout": 1,
            "type": "command"
          }
        ]
      }
    ]
  }
}
)";
  JSON document = hooksDocument(std::nullopt);
  document["hooks"] = hooks;
  EXPECT_EQ(serialisedHooks(document), expected);
}

TEST(CodexHooksFile, ReadingRefusesWhatCannotBeWrittenBackFaithfully) {
  // No text at all gives a usable empty document, whereas an empty string is refused below as
  // invalid JSON.
  EXPECT_EQ(hooksDocument(std::nullopt), JSON::parse(R"({"hooks":{}})"));
  // A missing "hooks" key is accepted and not filled in, so code that edits the result cannot
  // count on the key being there.
  EXPECT_EQ(hooksDocument(std::string(R"({"description":"mine"})")), JSON::parse(R"({"description":"mine"})"));

  const std::string invalid = "does not list its hooks as Codex expects them";
  // A top-level array gets the message about hooks, while the top-level string and number below
  // are told that there is no JSON object.
  EXPECT_EQ(failureOf([] { hooksDocument(std::string("[]")); }), invalid);
  EXPECT_EQ(failureOf([] { hooksDocument(std::string(R"({"hooks":[]})")); }), invalid);
  EXPECT_EQ(failureOf([] { hooksDocument(std::string(R"({"hooks":"none"})")); }), invalid);

  struct Case {
    std::string bytes;
    std::string start;
  };
  // Positions count from 1 and name the offending byte: in {"hooks": {}, } the closing brace after
  // the comma is column 15. Text that ends too early is reported one past its last character,
  // hence column 12 after the 11 characters of "hooks": {}. The repeated key is refused even deep
  // inside an entry, since a parsed object could keep only one of the two values.
  const std::vector<Case> refused = {
      {"", "is not valid JSON at line 1, column 1"},
      {"\"text\"", "does not hold a JSON object"},
      {"12", "does not hold a JSON object"},
      {"{\"hooks\": {}, }", "is not valid JSON at line 1, column 15"},
      {"{\"a\": \"\xFF\"}", "is not valid JSON at line 1, column 8"},
      {"{\"hooks\": {},\n // mine\n}", "is not valid JSON at line 2, column 2"},
      {"{\n\"hooks\": {}", "is not valid JSON at line 2, column 12"},
      {R"({"hooks": {"Stop": [{"a": 1, "a": 2}]}})", "gives the key \"a\" more than once"},
      {std::string(600, '[') + std::string(600, ']'), "is nested too deeply"},
  };
  for (const Case& c : refused) {
    const std::string message = failureOf([&] { hooksDocument(c.bytes); });
    // The whole message has to match, not only its beginning.
    EXPECT_EQ(message, c.start) << c.bytes.substr(0, 40);
    EXPECT_TRUE(BridgeText::isValidUTF8(message)) << message;  // shown to the user as it is
  }
}

TEST(CodexHooksFile, UserValuesComeBackWithTheSameValues) {
  // The integers sit where a detour through double would show: 9007199254740993 is 2^53 + 1, which
  // a double cannot hold, and the other two are the lowest signed and highest unsigned 64-bit
  // values.
  const std::string bytes =
      R"({"hooks":{},"big":9007199254740993,"neg":-9223372036854775808,"huge":18446744073709551615,)"
      R"("pi":3.141592653589793,"e":1e300,"tiny":5e-324,"s":"a\u0000\u2028/b","zoë":[true,null,{}]})";
  const JSON document = hooksDocument(bytes);
  const std::string written = serialisedHooks(document);
  // Only values with a fixed spelling are searched for: the null character stays escaped, U+2028
  // comes out as raw UTF-8 and the slash gains no backslash. The exponent numbers may be spelled
  // differently, so the parsed comparison below covers them.
  for (const char* kept : {"9007199254740993", "-9223372036854775808", "18446744073709551615",
                           "3.141592653589793", "\"a\\u0000\xE2\x80\xA8/b\"", "\"zoë\""})
    EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
  EXPECT_EQ(JSON::parse(written), JSON::parse(bytes));
}

TEST(CodexHooksFile, CleaningTakesOutExactlyTheNamedCommands) {
  // Covers named commands beside the user's entries, alone in a group and alone in an event, along
  // with values that are not valid groups or entries.
  const JSON hooks = {
      {"Stop", JSON::array({group({entry("mine"), entry(kHook), entry("mine too")}), group({entry(kHook)})})},
      {"SessionStart", JSON::array({group({entry(kHook)})})},
      {"PostToolUse", JSON::array({JSON{{"matcher", "Bash"}, {"hooks", JSON::array({entry(kHook)})}},
                                   JSON{{"matcher", "Edit"}}, JSON{{"hooks", "not a list"}},
                                   JSON{{"hooks", JSON::array({1, 2})}}})},
      {"Interrupt", "a string"},
      {"Other", JSON::array({1, group({entry(kHook)})})},
      {"SubagentStop", JSON::array()},
      {"SubagentStart", JSON::array({group({})})},
      {"UserPromptSubmit", JSON::array({group({JSON{{"type", "prompt"}}, entry(kManual)})})},
  };
  const JSON cleaned = cleanedHooks(hooks, {kHook, kManual});
  // A group left without entries goes, even one with a matcher such as Bash, and so does an event
  // left without groups. SubagentStop and SubagentStart vanish too, although they were empty from
  // the start. Malformed values stay, and Other, which is not one of the nine events, comes back
  // whole although it names kHook.
  const JSON expected = {
      {"Stop", JSON::array({group({entry("mine"), entry("mine too")})})},
      {"PostToolUse", JSON::array({JSON{{"matcher", "Edit"}}, JSON{{"hooks", "not a list"}},
                                   JSON{{"hooks", JSON::array({1, 2})}}})},
      {"Interrupt", "a string"},
      {"Other", JSON::array({1, group({entry(kHook)})})},
      {"UserPromptSubmit", JSON::array({group({JSON{{"type", "prompt"}}})})},
  };
  EXPECT_EQ(cleaned, expected) << cleaned.dump(1);
}

TEST(CodexHooksFile, ToviksGroupComesAfterTheUsersGroups) {
  JSON hooks = {
      {"Stop", JSON::array({group({entry("mine")})})},
      {"Notification", JSON::array({group({entry("other event")})})},
      {"Other", "a string"},
  };
  addTovikEntries(hooks, kHelper);
  ASSERT_EQ(hooks["Stop"].size(), 2u);
  EXPECT_EQ(hooks["Stop"][0], group({entry("mine")}));
  EXPECT_EQ(hooks["Stop"][1]["hooks"][0]["command"], kHook);
  EXPECT_EQ(hooks["Notification"], JSON::array({group({entry("other event")})}));
  EXPECT_EQ(hooks["Other"], "a string");
  // Nine events from addTovikEntries plus Notification and Other make 11; Stop was already there
  // and is one of the nine.
  EXPECT_EQ(hooks.size(), 11u);

  // Installing again: the old entries go first, so one Tovik entry per event.
  JSON again = cleanedHooks(hooks, {kHook, kManual, probeHookCommand});
  // Equality with the first result shows that the user's group in Stop kept its place and that no
  // event gained a second Tovik group.
  addTovikEntries(again, kHelper);
  EXPECT_EQ(again, hooks);
}

TEST(CodexHooksFile, OnlyTheProbesDescriptionIsReplaced) {
  JSON probe = {{"description", "Tovik Codex capability probe: records hook payloads"}};
  replaceProbeDescription(probe);
  EXPECT_EQ(probe["description"],
            "Tovik Codex coordinator. Optional manual permission review sends complete action details to the private "
            "local notch UI in memory only. Enable per chat while using Ask for approval; no automatic permission "
            "grants.");
  // A user's own text, a value that is not a string and a missing description are all left alone;
  // in the last case no description is added.
  for (const JSON& kept : {JSON{{"description", "My hooks"}}, JSON{{"description", 3}}, JSON::object()}) {
    JSON copy = kept;
    replaceProbeDescription(copy);
    EXPECT_EQ(copy, kept);
  }
}
