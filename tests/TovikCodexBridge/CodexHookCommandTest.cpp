// The hook mode as Codex runs it: the built helper, an event on its standard
// input, a scripted app behind the bridge socket of a home of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include "CodexHook.h"
#include "HelperProcess.h"
#include "ScriptedBridgePeer.h"

namespace {

using Reply = ScriptedBridgePeer::Reply;
using Request = ScriptedBridgePeer::Request;

const std::string context = "Tovik is connected to this Codex task (root sess-1, turn turn-2, revision 1, "
                            "capability cap-9).";

// `extra` is pasted in just before the closing brace, so it must be empty or start with a comma:
// event("Stop", R"(,"agent_id":"agent-7")") adds a fifth member after turn_id.
std::string event(const std::string& name, const std::string& extra = "") {
  return R"({"hook_event_name":")" + name + R"(","session_id":"sess-1","cwd":"/work","turn_id":"turn-2")" + extra +
         "}";
}

// Carries both a tool input and an invocation id, so both review keys can be computed from it, and
// a mode in which a manual review may be offered.
const std::string permission =
    event("PermissionRequest", R"(,"tool_name":"Bash","tool_input":{"command":"make test"},)"
                               R"("tool_use_id":"call_1","permission_mode":"default")");

// Gives the same reply whatever the operation is, so the tests that use it must check the recorded
// requests to learn what the helper asked for.
ScriptedBridgePeer::Script answering(Reply reply) {
  return [reply](const Request&) { return reply; };
}

Reply hookContext(const std::string& text) {
  return Reply::ok(CodexJSON{{"context", text}, {"capability", "cap-9"}});
}

// The one line Codex reads, nothing on standard error, exit status 0.
void expectOutput(const HelperProcess::Result& result, const std::string& line, const std::string& what) {
  // Compares the whole output, so a second line, a missing line feed or stray text around the JSON
  // fails as well.
  EXPECT_EQ(result.out, line + "\n") << what;
  EXPECT_EQ(result.err, "") << what;
  EXPECT_TRUE(result.exitedZero()) << what << ": status " << result.status;
}

// An app that asks the user and answers the review with `polls` in turn.
ScriptedBridgePeer::Script reviewingApp(std::vector<Reply> polls) {
  // The counter lives behind a shared pointer, so copies of the script advance one count, and the
  // lambda can change it without being mutable.
  auto count = std::make_shared<size_t>(0);
  return [polls, count](const Request& r) {
    if (r.operation == "hook") return Reply::ok(CodexJSON{{"context", ""}, {"capability", nullptr}});
    if (r.operation == "manual_ready") return Reply::ok(CodexJSON{{"ready", true}, {"reason", "ready"}});
    if (r.operation == "manual_begin") {
      return Reply::ok(CodexJSON{{"request", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"lease", "lease-1"}});
    }
    // Once the list is used up, its last reply repeats: with {pending, allow}, the third poll gets
    // polls[1] again. `polls` must hold at least one reply, because size() - 1 would wrap around
    // on an empty list.
    if (r.operation == "manual_poll") return polls[std::min((*count)++, polls.size() - 1)];
    return Reply::ok();
  };
}

Reply status(const char* s) { return Reply::ok(CodexJSON{{"status", s}}); }
Reply decided(const char* d) { return Reply::ok(CodexJSON{{"status", "decided"}, {"decision", d}}); }

}  // namespace

// The expected line is put together by plain concatenation. This works because `context` has no
// quote, backslash or slash, which the encoder would have to escape.
TEST(CodexHookCommand, TheLeadSessionGetsTheAppsContext) {
  for (const char* name : {"SessionStart", "UserPromptSubmit"}) {
    TestHome home;
    ScriptedBridgePeer peer(home, answering(hookContext(context)));
    HelperProcess::Result result = HelperProcess::run({"hook"}, home.path(), event(name));
    expectOutput(result,
                 R"({"hookSpecificOutput":{"additionalContext":")" + context + R"(","hookEventName":")" + name +
                     R"("}})",
                 name);
    // The count is asserted rather than expected, because the next lines index the first request
    // and must not run on an empty list.
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].operation, "hook");
    EXPECT_EQ(peer.requests()[0].token, CodexJSON(ScriptedBridgePeer::token));
  }
}

TEST(CodexHookCommand, OtherEventsSubagentsAndEmptyContextsPrintEmpty) {
  struct Case {
    const char* name;
    std::string input;
    Reply reply;
  };
  // In the first and last case the app does offer a usable context, so the {} comes from the
  // helper's own choice. In the other two the reply holds nothing that can be printed.
  const Case cases[] = {
      {"a subagent's prompt", event("UserPromptSubmit", R"(,"agent_id":"agent-7")"), hookContext(context)},
      {"an empty context", event("UserPromptSubmit"), hookContext("")},
      {"a context that is no text", event("SessionStart"), Reply::ok(CodexJSON{{"context", 5}})},
      {"a stop with a context", event("Stop"), hookContext(context)},
  };
  for (const Case& c : cases) {
    TestHome home;
    ScriptedBridgePeer peer(home, answering(c.reply));
    expectOutput(HelperProcess::run({"hook"}, home.path(), c.input), "{}", c.name);
    // Printing {} does not mean that the event was kept back: the app still hears of each of these
    // once.
    EXPECT_EQ(peer.requests().size(), 1u) << c.name;
  }
}

TEST(CodexHookCommand, ForwardsThePermissionPayloadWithItsKeys) {
  TestHome home;
  ScriptedBridgePeer peer(home, answering(Reply::ok(CodexJSON{{"context", ""}})));
  expectOutput(HelperProcess::run({"hook"}, home.path(), permission), "{}", "permission without review");
  ASSERT_EQ(peer.operations(), std::vector<std::string>{"hook"});
  // The exact text shows what stays behind as well as what is sent: the tool input, the invocation
  // id and the permission mode are absent, and only the digests stand for the first two. Slashes
  // are written as "\/".
  EXPECT_EQ(peer.requests()[0].payload.encode(),
            R"({"_trace_usable":true,"cwd":"\/work","hook_event_name":"PermissionRequest",)"
            R"("review_exact":true,)"
            // sha256("invocation:call_1") and sha256 of {"command":"make test"}
            R"("review_input_key":"43b91e6558d930fbb1bc3e3a6d107142167d43b1e5eec34ab16dfde0280ec478",)"
            R"("review_key":"e6b286ea18adc76d1dd330e64859f00b03b9fd773ed85ef4943c3764235ea90e",)"
            R"("session_id":"sess-1","tool_name":"Bash","turn_id":"turn-2"})");

  // An unusable tool use still tells the app why.
  TestHome other;
  // The app's reply here has no context member at all, which must also end in {}.
  ScriptedBridgePeer diagnosing(other, answering(Reply::ok()));
  expectOutput(HelperProcess::run({"hook"}, other.path(),
                                  event("PostToolUse", R"(,"agent_id":"agent-7","tool_name":"Bash")")),
               "{}", "diagnostic");
  ASSERT_EQ(diagnosing.requests().size(), 1u);
  EXPECT_EQ(diagnosing.requests()[0].payload["_trace_reason"], CodexJSON("agent"));
}

TEST(CodexHookCommand, ReadsAnEventThatArrivesInPiecesUpToTheSizeLimit) {
  {
    TestHome home;
    ScriptedBridgePeer peer(home, answering(hookContext(context)));
    HelperProcess process({"hook"}, home.path());
    std::string input = event("SessionStart");
    process.write(input.substr(0, 20));
    // Without this wait, both writes could reach the helper in a single read and the test would no
    // longer cover an object that arrives in parts.
    ASSERT_TRUE(process.waitUntilInputRead());  // the helper holds a part of the object
    process.write(input.substr(20));
    // Input stays open: the helper stops at the complete object.
    HelperProcess::Result result = process.finish();
    EXPECT_NE(result.out.find("additionalContext"), std::string::npos) << result.out;
  }
  {  // 65,536 bytes exactly, padded with a member the helper ignores.
    // `base` already counts the quotes of the empty pad, so filling it with 65,536 - base.size()
    // letters brings the whole event to exactly 65,536 bytes, the largest input that is accepted.
    std::string base = event("SessionStart", R"(,"pad":"")");
    std::string input = event("SessionStart", R"(,"pad":")" + std::string(65'536 - base.size(), 'p') + "\"");
    ASSERT_EQ(input.size(), 65'536u);
    TestHome home;
    ScriptedBridgePeer peer(home, answering(hookContext(context)));
    HelperProcess::Result result = HelperProcess::run({"hook"}, home.path(), input);
    EXPECT_NE(result.out.find("additionalContext"), std::string::npos) << result.out;
    EXPECT_EQ(peer.requests().size(), 1u);
  }
}

TEST(CodexHookCommand, BadInputPrintsEmptyWithoutContactingTheApp) {
  TestHome home;
  // One peer serves all the cases, so a single count at the end proves that none of them reached
  // the app. It would answer with a usable context if it were asked.
  ScriptedBridgePeer peer(home, answering(hookContext(context)));
  std::string oversized = event("SessionStart", R"(,"pad":")" + std::string(65'537, 'p') + "\"");
  struct Case {
    const char* name;
    std::string input;
    std::map<std::string, std::string> environment;
  };
  // The text after the NUL is built with an explicit length of 5, since a string made from the
  // bare literal would end at its first byte and the case would become an ordinary event.
  const Case cases[] = {
      {"more than 65,536 bytes", oversized, {}},
      {"not JSON", "hook me", {}},
      {"no input at all", "", {}},
      {"not an object", "[1,2]", {}},
      {"an event, a NUL byte and more", event("SessionStart") + std::string("\0junk", 5), {}},
      {"an event and a second one", event("SessionStart") + event("SessionStart"), {}},
      {"unknown event", event("Notification"), {}},
      {"model with a slash", event("SessionStart", R"(,"model":"a/b")"), {}},
      {"subagent stop without agent", event("SubagentStop"), {}},
      {"a managed worker", event("SessionStart"), {{"TOVIK_MANAGED_WORKER", "1"}}},
      {"a managed worker's permission", permission, {{"TOVIK_MANAGED_WORKER", "1"}}},
  };
  for (const Case& c : cases) {
    // The review flag is on for each case, so the managed worker's permission request shows that
    // the marker also stops a review.
    expectOutput(HelperProcess::run({"hook", "--manual-review"}, home.path(), c.input, c.environment), "{}",
                 c.name);
  }
  EXPECT_EQ(peer.requests().size(), 0u);

  // Other values of the flag do not mark a managed worker.
  HelperProcess::Result result =
      HelperProcess::run({"hook"}, home.path(), event("SessionStart"), {{"TOVIK_MANAGED_WORKER", "true"}});
  EXPECT_NE(result.out.find("additionalContext"), std::string::npos);

  // An event whose end never arrives: {} once the input budget is spent.
  HelperProcess slow({"hook"}, home.path());
  // The input is left open and incomplete, so neither a full object nor the end of the input can
  // end the read, and the time limit has to.
  slow.write(event("SessionStart").substr(0, 30));
  HelperProcess::Result late = slow.finish();
  expectOutput(late, "{}", "unfinished input");
  // The lower bound shows that the helper waited for the rest instead of giving up on the first
  // partial read.
  EXPECT_GE(late.seconds, 0.95);
  // The one request is from the run with the flag set to "true"; the unfinished event added none.
  EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(CodexHookCommand, BridgeFailuresPrintEmpty) {
  {  // No app has ever run: not even a bridge directory.
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tovik-nohome-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    expectOutput(HelperProcess::run({"hook"}, pattern, event("SessionStart")), "{}", "no app");
    std::filesystem::remove_all(pattern);
  }
  {  // A bridge directory without a token, or with a token others can read.
    TestHome home;
    ScriptedBridgePeer peer(home, answering(hookContext(context)));
    std::filesystem::remove(home.paths().token());
    expectOutput(HelperProcess::run({"hook"}, home.path(), event("SessionStart")), "{}", "no token");
    home.writeToken(ScriptedBridgePeer::token, 0644);
    expectOutput(HelperProcess::run({"hook"}, home.path(), event("SessionStart")), "{}", "public token");
    // Covers both runs above: with the token file missing or readable by others, the helper stops
    // before it sends a request.
    EXPECT_EQ(peer.requests().size(), 0u);
  }
  {  // The app refuses the request.
    TestHome home;
    ScriptedBridgePeer peer(home, answering(Reply::error("Bridge request rejected.")));
    expectOutput(HelperProcess::run({"hook"}, home.path(), event("SessionStart")), "{}", "refused");
  }
  {  // The app takes the request and never answers.
    TestHome home;
    ScriptedBridgePeer peer(home, answering(Reply::silence()));
    HelperProcess::Result result = HelperProcess::run({"hook", "--manual-review"}, home.path(), permission);
    expectOutput(result, "{}", "silent app");
    // The helper gives the app about two seconds to answer. The unanswered hook request is also
    // the only one recorded, so no review is started after it although the flag is set.
    EXPECT_GE(result.seconds, 1.9);
    EXPECT_EQ(peer.operations(), std::vector<std::string>{"hook"});
  }
}

TEST(CodexHookCommand, ManualReviewRunsItsWholeSequence) {
  struct Case {
    const char* name;
    std::vector<Reply> polls;
    std::string output;
    size_t polled;
  };
  const Case cases[] = {
      {"allow once", {status("pending"), decided("allow")},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})", 2},
      {"decline", {status("pending"), status("pending"), decided("deny")},
       R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Declined by you in Tovik."},)"
       R"("hookEventName":"PermissionRequest"}})",
       3},
      {"fallback", {status("pending"), status("fallback")}, "{}", 2},
      {"failed poll", {Reply::error("Bridge request rejected.")}, "{}", 1},
  };
  for (const Case& c : cases) {
    TestHome home;
    ScriptedBridgePeer peer(home, reviewingApp(c.polls));
    expectOutput(HelperProcess::run({"hook", "--manual-review"}, home.path(), permission), c.output, c.name);
    // The expected order is fixed except for the number of polls. "Decline" has three, which makes
    // seven operations in all, and manual_end closes the sequence even when a poll fails.
    std::vector<std::string> expected{"hook", "manual_ready", "manual_begin"};
    expected.insert(expected.end(), c.polled, "manual_poll");
    expected.push_back("manual_end");
    EXPECT_EQ(peer.operations(), expected) << c.name;
    // Index 3 is the first poll, after hook, manual_ready and manual_begin. It must hand back the
    // request and lease that manual_begin returned.
    EXPECT_EQ(peer.requests()[3].payload.encode(),
              R"({"lease":"lease-1","request":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
  }

  // Without the flag, or in a mode that needs no approval, nothing is reviewed.
  for (const auto& [arguments, input] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"hook"}, permission},
           {{"hook", "--manual-review"},
            event("PermissionRequest", R"(,"tool_name":"Bash","tool_input":{"command":"make"},)"
                                       R"("permission_mode":"bypassPermissions")")}}) {
    TestHome home;
    // This app would allow the request on the first poll, so an output of {} shows that it was not
    // asked to review.
    ScriptedBridgePeer peer(home, reviewingApp({decided("allow")}));
    expectOutput(HelperProcess::run(arguments, home.path(), input), "{}", "no review");
    EXPECT_EQ(peer.operations(), std::vector<std::string>{"hook"});
  }
}

TEST(CodexHookCommand, AHookStoppedDuringAReviewStillEndsIt) {
  for (int signal : {SIGTERM, SIGINT}) {
    TestHome home;
    // The single pending reply repeats for as long as the helper polls, so the review cannot
    // finish by itself and the signal has to interrupt it.
    ScriptedBridgePeer peer(home, reviewingApp({status("pending")}));
    HelperProcess process({"hook", "--manual-review"}, home.path());
    process.write(permission);
    process.closeInput();
    ASSERT_TRUE(peer.waitForRequests(5));  // hook, ready, begin, two polls
    ::kill(process.pid(), signal);
    // A stopped hook must still print its line and exit with status 0; dying from the signal would
    // fail this check.
    expectOutput(process.finish(), "{}", strsignal(signal));
    ASSERT_TRUE(peer.waitForRequests(6));
    EXPECT_EQ(peer.operations().back(), "manual_end");
  }
}

TEST(CodexHookCommand, AClosedStandardOutputDoesNotKillTheHook) {
  TestHome home;
  ScriptedBridgePeer peer(home, answering(hookContext(context)));
  HelperProcess process({"hook"}, home.path());
  // The output is closed before the event is sent, so nobody is reading when the answer is
  // printed. Writing to a pipe without a reader raises SIGPIPE, which ends a process by default,
  // and the exit status below would show that.
  process.closeOutput();
  process.write(event("UserPromptSubmit"));
  process.closeInput();
  HelperProcess::Result result = process.finish();
  EXPECT_TRUE(result.exitedZero()) << "status " << result.status;
  EXPECT_EQ(result.err, "");
}
