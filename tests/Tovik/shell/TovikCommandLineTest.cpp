// The command line: what it accepts, what ends the program at once, and the
// usage errors with their status.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "TovikCommandLine.h"

namespace fs = std::filesystem;
using TovikCommandLine::Exit;
using TovikCommandLine::Options;

namespace {

// Puts the program name in front, since the parser is given a whole command line, and passes the
// temporary folder as the working folder. That is why a relative "." can be checked against a
// known path.
std::variant<Options, Exit> parse(QStringList args) {
  args.prepend(QStringLiteral("Tovik"));
  return TovikCommandLine::parse(args, fs::temp_directory_path());
}

TEST(TovikCommandLine, ReadsTheModeAndTheStartUpActions) {
  const fs::path tmp = fs::temp_directory_path();
  struct Case {
    QStringList args;
    bool headless;
    std::optional<fs::path> connect;
    bool disconnect;
    // Defaulted so that only the row about quitting has to spell it out.
    bool quit = false;
  };
  const Case cases[] = {
      {{}, false, std::nullopt, false},
      {{"--headless"}, true, std::nullopt, false},
      {{"--headless", "--connect", tmp.c_str()}, true, tmp, false},
      {{QStringLiteral("--connect=%1").arg(tmp.c_str())}, false, tmp, false},
      {{"--connect", "."}, false, tmp, false},  // relative to the working folder
      {{"--disconnect", "--headless"}, true, std::nullopt, true},
      {{"--quit"}, false, std::nullopt, false, true},
  };
  for (const Case& k : cases) {
    const auto result = parse(k.args);
    // Must be an ASSERT: std::get on the other alternative would throw. It also ends the test at
    // the first failing row, so the message names that row's arguments.
    ASSERT_TRUE(std::holds_alternative<Options>(result)) << k.args.join(' ').toStdString();
    const auto& o = std::get<Options>(result);
    EXPECT_EQ(o.headless, k.headless);
    // Paths compare by their text, so with /tmp as the working folder "." has to come out as /tmp,
    // not /tmp/. to pass; nullopt demands that no folder was set at all.
    EXPECT_EQ(o.connect, k.connect);
    EXPECT_EQ(o.disconnect, k.disconnect);
    EXPECT_EQ(o.quit, k.quit);
  }
}

TEST(TovikCommandLine, HelpAndVersionPrintAndEnd) {
  const auto help = parse({"--help"});
  ASSERT_TRUE(std::holds_alternative<Exit>(help));
  EXPECT_EQ(std::get<Exit>(help).status, 0);
  // Every status the program ends with is told, the usage errors' too.
  for (const char* word : {"--headless", "--connect <dir>", "--disconnect", "--version", "Exit status:", "\n  0  ",
                           "\n  1  ", "\n  2  The command line was wrong"})
    EXPECT_TRUE(std::get<Exit>(help).text.contains(word)) << word;
  EXPECT_TRUE(std::get<Exit>(help).text.endsWith('\n'));

  // Static, so it needs no application object, but it stays set for whatever runs later in this
  // process.
  QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
  const auto version = parse({"--version"});
  ASSERT_TRUE(std::holds_alternative<Exit>(version));
  EXPECT_EQ(std::get<Exit>(version).text, "Tovik 1.2.3\n");
}

// Every line for the terminal: "Tovik: " once, then a sentence.
void expectOneVoice(const QString& text) {
  EXPECT_TRUE(text.endsWith('\n')) << text.toStdString();
  // Without SkipEmptyParts the closing newline would yield an empty last part, which would fail
  // the prefix check.
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    // "Tovik: " is seven characters long, so index 7 is the first letter of the sentence; the size
    // test comes first to keep that index in range.
    EXPECT_TRUE(line.startsWith("Tovik: ") && line.size() > 7 && line[7].isUpper()) << line.toStdString();
    EXPECT_FALSE(line.startsWith("Tovik: Tovik ")) << line.toStdString();
  }
}

TEST(TovikCommandLine, UsageErrorsEndWithStatusTwo) {
  // Each row is a complete argument list with one mistake: a missing value, an unusable folder,
  // options that exclude each other, a repeat, or a word nobody knows.
  const QStringList cases[] = {
      {"--connect"},
      {"--connect", "/no/such/folder/anywhere"},
      {"--connect", "/etc/hostname"},  // a file, not a folder
      {"--connect", "/tmp", "--disconnect"},
      {"--connect", "/tmp", "--connect", "/"},
      {"stray"},
      {"--bogus"},
      {"--quit", "--disconnect"},
  };
  for (const QStringList& args : cases) {
    const auto result = parse(args);
    ASSERT_TRUE(std::holds_alternative<Exit>(result)) << args.join(' ').toStdString();
    EXPECT_EQ(std::get<Exit>(result).status, 2) << args.join(' ').toStdString();
    expectOneVoice(std::get<Exit>(result).text);
  }
  // An unknown option may be one of Qt's, read again once Qt took its own.
  EXPECT_TRUE(std::get<Exit>(parse({"-platform", "xcb"})).unknownOptionOnly);
  // A plain word is no option, so a second reading after Qt has taken its own could not make it
  // valid.
  EXPECT_FALSE(std::get<Exit>(parse({"stray"})).unknownOptionOnly);
}

TEST(TovikCommandLine, OnlyTheExactOptionsAskForNoDisplay) {
  // Takes the list by value because it inserts the program name. Unlike main's argv, the array has
  // no null pointer at its end, so the count alone bounds it, and the const_cast requires that the
  // strings are only read.
  auto check = [](std::vector<const char*> args) {
    args.insert(args.begin(), "Tovik");
    return TovikCommandLine::runsWithoutDisplay(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  };
  EXPECT_TRUE(check({"--headless"}));
  // The search has to go on past --connect and its folder to find --help.
  EXPECT_TRUE(check({"--connect", "/tmp", "--help"}));
  EXPECT_TRUE(check({"-v"}));
  EXPECT_TRUE(check({"--quit"}));  // it shows nothing
  EXPECT_FALSE(check({}));
  EXPECT_FALSE(check({"--connect", "/tmp"}));
  // After "--" the rest are plain words, so this --headless is no option.
  EXPECT_FALSE(check({"--", "--headless"}));
}

TEST(TovikCommandLine, AStartWithoutAnyDesktopEndsWithAPlainSentence) {
  using Session = TovikCommandLine::Session;
  struct Case {
    std::vector<const char*> args;
    Session session;
    bool refused;
  };
  // One session value out of three is enough for a start, and so is a platform named on the
  // command line. In the last row "--" turns -platform into a plain word, so with an empty session
  // the start is refused.
  const Case cases[] = {
      {{}, {}, true},
      {{"--connect", "/tmp"}, {"", "", ""}, true},
      {{}, {":0", nullptr, nullptr}, false},
      {{}, {nullptr, "wayland-0", nullptr}, false},
      {{}, {nullptr, nullptr, "offscreen"}, false},
      {{"--headless"}, {}, false},
      {{"--version"}, {}, false},
      {{"-platform", "offscreen"}, {}, false},
      {{"--", "-platform", "offscreen"}, {}, true},
  };
  for (const Case& c : cases) {
    // Copied because the table is const and the program name has to go first.
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "Tovik");
    const auto exit =
        TovikCommandLine::missingDesktop(static_cast<int>(args.size()), const_cast<char**>(args.data()), c.session);
    // back() on an empty vector is undefined, hence the check before naming the row by its last
    // argument.
    ASSERT_EQ(exit.has_value(), c.refused) << (c.args.empty() ? "" : c.args.back());
    // Rows that may start carry no text or status to compare.
    if (!exit) continue;
    EXPECT_EQ(exit->status, 2);
    EXPECT_EQ(exit->text,
              "Tovik: No desktop session was found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
              "Tovik: Start it with --headless to serve the agent team without a window.\n");
  }
}

}  // namespace
