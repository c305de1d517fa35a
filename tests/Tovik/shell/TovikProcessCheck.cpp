// The real program, started headless in a temporary home: the private bridge
// files, one instance at a time, connecting a project that the real helper
// then reaches, quitting on SIGTERM, disconnecting from the command line,
// and an installed copy that looks for its helper beside it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CodexJSON.h"
#include "MonotonicClock.h"
#include "TovikProcess.h"

namespace fs = std::filesystem;

namespace {

using namespace tovikprocess;

mode_t modeOf(const fs::path& file) {
  struct stat st {};
  ::lstat(file.c_str(), &st);
  return st.st_mode;
}

bool ownedByMe(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

const fs::path app = TOVIK_APP;
const fs::path helper = TOVIK_HELPER;
constexpr const char* alreadyServed = "Another Tovik coordinator is already connected.";
constexpr const char* reviewHooks = "Review Tovik's new hooks in Codex /hooks, then reload Codex.";
constexpr const char* helperMissing = "Tovik's Codex helper is missing. Reinstall the current app build.";

constexpr const char* leadSession = "019b2a3c-1111-7000-8000-000000000001";
constexpr const char* otherSession = "019b2a3c-3333-7000-8000-000000000001";

// A lead session's prompt, as Codex hands it to the hook command.
std::string promptEvent(const fs::path& project, const char* session = leadSession) {
  return CodexJSON{{"hook_event_name", "UserPromptSubmit"},
                   {"session_id", session},
                   {"turn_id", "019b2a3c-2222-7000-8000-000000000001"},
                   {"cwd", project.string()},
                   {"model", "gpt-5"},
                   {"prompt", "Split the work."}}
      .encode();
}

// Every line for the terminal: "Tovik: " once, then a sentence.
void expectOneVoice(const std::string& err) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("Tovik: ") && line.size() > 7 && std::isupper(static_cast<unsigned char>(line[7])))
        << line;
    EXPECT_FALSE(line.starts_with("Tovik: Tovik ")) << line;
  }
}

void writePreferences(const Home& home, const std::string& text) {
  fs::create_directories(home.defaults().parent_path());
  std::ofstream(home.defaults()) << text;
}

// The preferences file as it was, kept beside it.
std::string keptPreferences(const Home& home) {
  std::string kept;
  for (const auto& entry : fs::directory_iterator(home.defaults().parent_path()))
    if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) kept = entry.path().string();
  EXPECT_FALSE(kept.empty()) << "no copy of the preferences file was kept";
  return kept;
}

TEST(TovikProcess, ServesTheBridgeFromPrivateFilesAndOneInstanceAtATime) {
  Home home;
  Process first(home, app, {"--headless"}, "first");
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(waitFor([&] { return fs::exists(home.socket()); })) << first.err();

  EXPECT_EQ(modeOf(home.bridge()) & 07777, 0700u);
  EXPECT_TRUE(ownedByMe(home.bridge()));
  for (const char* name : {"bridge.lock", "bridge.token"}) {
    const fs::path file = home.bridge() / name;
    EXPECT_TRUE(S_ISREG(modeOf(file))) << name;
    EXPECT_EQ(modeOf(file) & 07777, 0600u) << name;
    EXPECT_TRUE(ownedByMe(file)) << name;
  }
  EXPECT_TRUE(S_ISSOCK(modeOf(home.socket())));
  EXPECT_EQ(modeOf(home.socket()) & 077, 0u);
  const std::string token = readFile(home.bridge() / "bridge.token");
  ASSERT_EQ(token.size(), 64u);
  for (char c : token) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c)) << token;

  // A second instance says why, where a person at the terminal reads it,
  // and ends; the first keeps serving.
  Process second(home, app, {"--headless"}, "second");
  EXPECT_EQ(second.exitStatus(), 1);
  EXPECT_EQ(second.out(), std::string(alreadyServed) + "\n");
  EXPECT_EQ(second.err(), "Tovik: " + std::string(alreadyServed) + "\n");
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(fs::exists(home.socket()));
  EXPECT_EQ(readFile(home.bridge() / "bridge.token"), token);

  // SIGTERM quits in order: the socket goes and the lock is free again.
  first.signal(SIGTERM);
  EXPECT_EQ(first.exitStatus(), 0) << first.err();
  EXPECT_FALSE(fs::exists(home.socket()));

  Process third(home, app, {"--headless"}, "third");
  ASSERT_TRUE(waitFor([&] { return fs::exists(home.socket()); })) << third.err();
  EXPECT_NE(readFile(home.bridge() / "bridge.token"), token);  // a new token at every start
  third.signal(SIGINT);
  EXPECT_EQ(third.exitStatus(), 0);
}

TEST(TovikProcess, ConnectingAProjectLetsTheRealHelperReachTheLeadSession) {
  Home home;
  Process tovik(home, app, {"--headless", "--connect", (home.path() / "project").string()}, "tovik");
  ASSERT_TRUE(waitFor([&] { return tovik.out().find(reviewHooks) != std::string::npos; }))
      << tovik.out() << tovik.err();

  const fs::path codex = home.project() / ".codex";
  const std::string config = readFile(codex / "config.toml");
  EXPECT_NE(config.find("# BEGIN TOVIK CODEX COORDINATOR"), std::string::npos);
  EXPECT_NE(config.find("command = \"" + helper.string() + "\""), std::string::npos) << config;
  EXPECT_NE(readFile(codex / "hooks.json").find("Tovik agent coordinator"), std::string::npos);
  EXPECT_TRUE(fs::exists(codex / "tovik-connection.json"));
  // Preferences are written off the main thread: wait for the remembered project.
  EXPECT_TRUE(waitFor([&] {
    return readFile(home.defaults()).find("\"codexConnectedProject\"") != std::string::npos;
  }));
  EXPECT_EQ(CodexJSON::decode(readFile(home.defaults()))["codexConnectedProject"],
            CodexJSON(home.project().string()));

  Process hook(home, helper, {"hook"}, "hook", promptEvent(home.project()));
  ASSERT_EQ(hook.exitStatus(), 0) << hook.err();
  const CodexJSON answer = CodexJSON::decode(hook.out());
  const std::string* context = answer["hookSpecificOutput"]["additionalContext"].stringValue();
  ASSERT_NE(context, nullptr) << hook.out();
  EXPECT_NE(context->find("root=019b2a3c-1111-7000-8000-000000000001"), std::string::npos);
  EXPECT_NE(context->find("turn=019b2a3c-2222-7000-8000-000000000001"), std::string::npos);
  EXPECT_NE(context->find("revision=1"), std::string::npos);
  EXPECT_NE(context->find("capability="), std::string::npos);

  tovik.signal(SIGTERM);
  EXPECT_EQ(tovik.exitStatus(), 0) << tovik.err();
  EXPECT_FALSE(fs::exists(home.socket()));
  // The lead task ends disconnected in the state file.
  const fs::path stateFile = home.bridge() / "metadata.json";
  const CodexJSON saved = CodexJSON::decode(readFile(stateFile));
  EXPECT_EQ(saved["project"], CodexJSON(home.project().string()));
  ASSERT_NE(saved["roots"].arrayValue(), nullptr) << saved.encode();
  ASSERT_EQ(saved["roots"].arrayValue()->size(), 1u);
  const CodexJSON& root = saved["roots"].arrayValue()->front();
  EXPECT_EQ(root["id"], CodexJSON(leadSession));
  EXPECT_EQ(root["phase"], CodexJSON("Disconnected"));

  // A restart restores it: another session's prompt joins it in the file.
  Process restarted(home, app, {"--headless"}, "restarted");
  ASSERT_TRUE(waitFor([&] { return fs::exists(home.socket()); })) << restarted.err();
  Process other(home, helper, {"hook"}, "other", promptEvent(home.project(), otherSession));
  ASSERT_EQ(other.exitStatus(), 0) << other.err();
  EXPECT_NE(other.out().find("root=" + std::string(otherSession)), std::string::npos) << other.out();
  ASSERT_TRUE(waitFor([&] {
    const CodexJSON now = CodexJSON::decode(readFile(stateFile));
    return now["roots"].arrayValue() && now["roots"].arrayValue()->size() == 2;
  })) << readFile(stateFile);
  const CodexJSON both = CodexJSON::decode(readFile(stateFile));
  for (const CodexJSON& root : *both["roots"].arrayValue()) {
    if (root["id"] == CodexJSON(leadSession)) {
      EXPECT_EQ(root["phase"], CodexJSON("Disconnected"));
    }
  }
  restarted.signal(SIGTERM);
  EXPECT_EQ(restarted.exitStatus(), 0) << restarted.err();

  // Quit, the helper finds no app and lets Codex carry on.
  Process late(home, helper, {"hook"}, "late", promptEvent(home.project()));
  EXPECT_EQ(late.exitStatus(), 0);
  EXPECT_EQ(late.out(), "{}\n");

  // Disconnecting from the command line takes Tovik's entries out again.
  Process again(home, app, {"--headless", "--disconnect"}, "again");
  ASSERT_TRUE(waitFor([&] { return !fs::exists(codex / "tovik-connection.json"); })) << again.err();
  EXPECT_EQ(readFile(codex / "config.toml").find("TOVIK"), std::string::npos);
  ASSERT_TRUE(waitFor([&] { return !CodexJSON::decode(readFile(home.defaults())).objectValue()->contains(
                                       "codexConnectedProject"); }));
  EXPECT_FALSE(fs::exists(home.socket()));  // no project, no bridge until the next connect
  again.signal(SIGTERM);
  EXPECT_EQ(again.exitStatus(), 0);
}

TEST(TovikProcess, ASnapshotReaderThatStopsReadingHoldsUpNeitherHooksNorQuitting) {
  Home home;
  int stalled[2];
  ASSERT_EQ(::pipe2(stalled, O_CLOEXEC), 0);  // never read from
  Process tovik(home, app, {"--headless", "--snapshots", "--connect", home.project().string()}, "tovik", {},
                stalled[1]);
  ::close(stalled[1]);
  // Connected once a prompt gets its context.
  ASSERT_TRUE(waitFor([&] {
    Process first(home, helper, {"hook"}, "first", promptEvent(home.project()));
    return first.exitStatus() == 0 && first.out().find("root=") != std::string::npos;
  })) << tovik.err();

  // Each prompt adds a root, so the snapshots soon fill the pipe many times.
  for (int i = 0; i < 60; ++i) {
    char session[48];
    std::snprintf(session, sizeof session, "019b2a3c-4444-7000-8000-%012d", i);
    Process hook(home, helper, {"hook"}, "hook", promptEvent(home.project(), session));
    ASSERT_EQ(hook.exitStatus(), 0) << hook.err();
    ASSERT_NE(hook.out().find(std::string("root=") + session), std::string::npos)
        << "prompt " << i << " got no context: " << hook.out();
  }

  tovik.signal(SIGTERM);
  EXPECT_EQ(tovik.exitStatus(), 0) << tovik.err();
  EXPECT_FALSE(fs::exists(home.socket()));
  EXPECT_NE(tovik.err().find("snapshots could not be written to standard output in time and were dropped."),
            std::string::npos)
      << tovik.err();
  ::close(stalled[0]);
}

TEST(TovikProcess, AnInstalledCopyUsesTheHelperBesideItAndSaysWhenItIsMissing) {
  Home home;
  const fs::path prefix = home.path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::copy_file(app, prefix / "bin" / "Tovik");

  Process without(home, prefix / "bin" / "Tovik", {"--headless", "--connect", home.project().string()}, "without");
  // A headless run asked to connect says why it could not and ends.
  EXPECT_EQ(without.exitStatus(), 1);
  // Once, on standard error, not again among the team's messages.
  EXPECT_NE(without.err().find(std::string("Tovik: ") + helperMissing), std::string::npos) << without.err();
  EXPECT_EQ(occurrences(without.out() + without.err(), helperMissing), 1u) << without.out() << without.err();
  EXPECT_FALSE(fs::exists(home.project() / ".codex"));

  const fs::path installed = prefix / "libexec" / "tovik" / "TovikCodexBridge";
  fs::create_directories(installed.parent_path());
  fs::copy_file(helper, installed);
  Process with(home, prefix / "bin" / "Tovik", {"--headless", "--connect", home.project().string()}, "with");
  ASSERT_TRUE(waitFor([&] { return with.out().find(reviewHooks) != std::string::npos; })) << with.out();
  EXPECT_NE(readFile(home.project() / ".codex" / "config.toml").find("command = \"" + installed.string() + "\""),
            std::string::npos);
  with.signal(SIGTERM);
  EXPECT_EQ(with.exitStatus(), 0);
}

TEST(TovikProcess, HelpVersionAndUsageErrorsNeedNoDisplay) {
  Home home;
  Process version(home, app, {"--version"}, "version");
  EXPECT_EQ(version.exitStatus(), 0);
  EXPECT_EQ(version.out(), "Tovik " TOVIK_VERSION "\n");

  Process help(home, app, {"--help"}, "help");
  EXPECT_EQ(help.exitStatus(), 0);
  EXPECT_NE(help.out().find("--connect <dir>"), std::string::npos);
  EXPECT_EQ(help.out().substr(0, help.out().find('\n')), "Usage: Tovik [options]");

  Process wrong(home, app, {"--connect", (home.path() / "nowhere").string()}, "wrong");
  EXPECT_EQ(wrong.exitStatus(), 2);
  EXPECT_NE(wrong.err().find("is not a folder"), std::string::npos) << wrong.err();
  expectOneVoice(wrong.err());
}

TEST(TovikProcess, WithoutADesktopSessionItSaysSoAndEnds) {
  Home home;  // its environment names no display and no Qt platform
  Process plain(home, app, {}, "plain");
  EXPECT_EQ(plain.exitStatus(), 2);
  EXPECT_EQ(plain.err(),
            "Tovik: No desktop session was found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
            "Tovik: Start it with --headless to serve the agent team without a window.\n");
  EXPECT_EQ(plain.err().find("platform plugin"), std::string::npos) << plain.err();
  EXPECT_FALSE(fs::exists(home.bridge())) << "nothing is served";

  // An option Tovik does not know is named, as with a display.
  Process bogus(home, app, {"--bogus"}, "bogus");
  EXPECT_EQ(bogus.exitStatus(), 2);
  EXPECT_EQ(bogus.err(), "Tovik: Unknown option 'bogus'.\nTovik: See Tovik --help for the options.\n");
}

// What a person at the terminal reads when something is in the way: every
// line is one sentence after "Tovik: ", said once, naming the true reason.
TEST(TovikProcess, EveryTerminalSentenceSaysTovikOnceWithItsTrueReason) {
  struct Case {
    const char* name;
    std::function<void(const Home&)> setUp;
    bool connect;  // asks to connect the project, which then fails
    std::function<std::string(const Home&)> sentence;
  };
  // A mistake in one of Codex's files that a person edits.
  auto codexMistake = [](const fs::path& file, const std::string& what) {
    return "Codex configuration " + file.string() + " " + what + ". Correct it there and try again; it was not changed.";
  };
  const Case cases[] = {
      {"preferences that are a pipe",
       [](const Home& h) {
         fs::create_directories(h.defaults().parent_path());
         ASSERT_EQ(::mkfifo(h.defaults().c_str(), 0600), 0);
       },
       false,
       [](const Home& h) {
         return "Your preferences could not be read: it is not a regular file. Changes are kept until Tovik quits "
                "but not saved. The preferences file is " +
                h.defaults().string() + ".";
       }},
      // Written on every change and needed by the connect: said once.
      {"preferences whose folder cannot be made",
       [](const Home& h) { std::ofstream(h.defaults().parent_path()) << "in the way"; }, true,
       [](const Home& h) {
         return "Your preferences could not be saved to " + h.defaults().string() + ": Not a directory.";
       }},
      {"a .codex that is a pipe", [](const Home& h) { ASSERT_EQ(::mkfifo((h.project() / ".codex").c_str(), 0600), 0); },
       true,
       [](const Home& h) {
         return "Codex configuration " + (h.project() / ".codex").string() + " is a pipe, not a folder.";
       }},
      {"a config.toml that is not TOML",
       [](const Home& h) {
         fs::create_directories(h.project() / ".codex");
         std::ofstream(h.project() / ".codex/config.toml") << "model is o3\n";
       },
       true,
       [&](const Home& h) {
         return codexMistake(h.project() / ".codex/config.toml", "is not valid TOML at line 1, column 7");
       }},
      {"a hooks.json cut short",
       [](const Home& h) {
         fs::create_directories(h.project() / ".codex");
         std::ofstream(h.project() / ".codex/hooks.json") << "{\n";
       },
       true, [&](const Home& h) { return codexMistake(h.project() / ".codex/hooks.json", "is not valid JSON at line 2, column 1"); }},
      // Read in full, but values its rules cannot take: kept aside, and said.
      {"preferences Tovik cannot use",
       [](const Home& h) {
         writePreferences(h, R"({"breakInterval": 2000, "homeTile2": "bogus", "autoCloseInterval": 2, "soundVolume": 0.05})");
       },
       false,
       [](const Home& h) {
         return "In your preferences file, “autoCloseInterval”, “homeTile2” and “breakInterval” could not be read or "
                "used, so their defaults take their place; every other preference is kept. The file as it was is "
                "kept as " +
                keptPreferences(h) + ".";
       }},
      // One line with all of it, not first a line that claims the rest was kept.
      {"an unreadable preference beside one Tovik cannot use",
       [](const Home& h) { writePreferences(h, "{\"homeTile1\": clock, \"breakInterval\": 2000, \"soundVolume\": 0.05}"); },
       false,
       [](const Home& h) {
         return "In your preferences file, “homeTile1” and “breakInterval” could not be read or used, so their "
                "defaults take their place; every other preference is kept. The file as it was is kept as " +
                keptPreferences(h) + ".";
       }},
      {"a slip of a hand edit in the preferences",
       [](const Home& h) { writePreferences(h, "{\n  \"soundVolume\": 0.05\n  \"homeTile1\": \"shelf\"\n}\n"); },
       false,
       [](const Home& h) {
         return "Your preferences file has a mistake near line 3, but every preference in it could be read and is "
                "kept. The file as it was is kept as " +
                keptPreferences(h) + ".";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    c.setUp(home);
    std::vector<std::string> arguments{"--headless"};
    if (c.connect) arguments.insert(arguments.end(), {"--connect", home.project().string()});
    Process tovik(home, app, arguments, "tovik");
    if (c.connect) {
      EXPECT_EQ(tovik.exitStatus(), 1) << tovik.err();
    } else {
      ASSERT_TRUE(waitFor([&] { return fs::exists(home.socket()); })) << tovik.err();
      tovik.signal(SIGTERM);
      EXPECT_EQ(tovik.exitStatus(), 0) << tovik.err();
    }
    const std::string err = tovik.err();
    EXPECT_EQ(occurrences(err, "Tovik: " + c.sentence(home) + "\n"), 1u) << err;
    expectOneVoice(err);
    // Nothing else was said of the preferences file.
    EXPECT_LE(occurrences(err, "preferences file"), 1u) << err;
  }
}

}  // namespace
