#pragma once
// Tovik's command line: `--headless` runs everything without showing a window
// (for servers, CI and tests), `--connect DIR` and `--disconnect` act on the
// agent team's project at start-up, `--snapshots` makes a run (with or
// without the island) print the whole agent-team picture, `--quit` ends the
// Tovik of this session, `--help` and `--version` print and end.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <variant>

namespace TovikCommandLine {

struct Options {
  bool headless = false;
  // Headless only: every changed snapshot as one JSON line, not the messages.
  bool snapshots = false;
  std::optional<std::filesystem::path> connect;  // absolute
  bool disconnect = false;
  // Asks the Tovik of this session to quit, and starts none.
  bool quit = false;
};

// The program ends at once: with text for standard output (status 0) or for
// standard error (status 2, a usage error).
struct Exit {
  int status = 0;
  QString text;
  // The only problem was an option Tovik does not know, which may be one of
  // Qt's own ("-platform xcb"): read the arguments again once Qt took its own.
  bool unknownOptionOnly = false;
};

// Whether the arguments ask for no display at all; Qt must know before it
// starts. Looks only for the exact options, before any "--".
bool runsWithoutDisplay(int argc, char** argv);

// Where the program was asked for: the environment's display variables and
// the platform chosen for Qt, each null when unset.
struct Session {
  const char* display = nullptr;
  const char* waylandDisplay = nullptr;
  const char* qtPlatform = nullptr;
};

// The end of a start that would show windows but has no desktop to show
// them on (no X or Wayland display, no platform chosen for Qt): status 2
// with a sentence that points to `--headless`. Nothing when it can start.
std::optional<Exit> missingDesktop(int argc, char** argv, const Session& session);

// Reads the arguments that Qt left (the program name first). `workingDirectory`
// anchors a relative DIR, which must be an existing folder.
std::variant<Options, Exit> parse(const QStringList& arguments, const std::filesystem::path& workingDirectory);

}  // namespace TovikCommandLine
