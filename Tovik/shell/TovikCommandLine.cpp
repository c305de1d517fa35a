/*
 * Turns the command line into either Options for a run or an Exit that holds a status and a text;
 * nothing here prints or ends the process, which is left to the caller. Two checks scan the raw
 * argv and need no Qt application: missingDesktop first looks at the session, then asks
 * runsWithoutDisplay, then looks for a platform option. parse works on the argument list with Qt's
 * parser, and its first failing check decides the message.
 */
#include "TovikCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <string_view>
#include <system_error>

#include "CodexCoordinator.h"

namespace fs = std::filesystem;

namespace TovikCommandLine {

namespace {

const char* const description =
    "Tovik, a desktop companion that coordinates Codex coding agents.\n"
    "It lives in the tray and in the island at the top of the screen, and serves the helper\n"
    "that a connected project's Codex starts.";

const char* const usageLine = "Usage: Tovik [options]";

// Said here once; the README points to it.
const char* const exitStatuses =
    "\nExit status:\n"
    "  0  Tovik did what was asked, or ran until it was quit.\n"
    "  1  Tovik could not do it; standard error says why.\n"
    "  2  The command line was wrong (an unknown option, a project that is not a folder),\n"
    "     or no desktop session was found.\n";

const char* const noDesktopText =
    "Tovik: No desktop session was found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
    "Tovik: Start it with --headless to serve the agent team without a window.\n";

// Wraps one problem sentence in the program's prefix and a pointer to the help, always with status
// 2. The problem must be a full sentence with its own full stop, since none is added.
Exit usageError(const QString& problem) {
  return {2, QStringLiteral("Tovik: %1\nTovik: See Tovik --help for the options.\n").arg(problem)};
}

}  // namespace

bool runsWithoutDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    // What follows "--" is positional: "Tovik -- --headless" does not count as headless.
    if (arg == "--") break;
    if (arg == "--headless" || arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "--version" ||
        arg == "-v" || arg == "--quit")
      return true;
  }
  return false;
}

std::optional<Exit> missingDesktop(int argc, char** argv, const Session& session) {
  // A variable that is set but empty counts as unset, so DISPLAY="" alone does not pass for a
  // desktop.
  auto set = [](const char* value) { return value && *value; };
  if (set(session.display) || set(session.waylandDisplay) || set(session.qtPlatform)) return std::nullopt;
  if (runsWithoutDisplay(argc, argv)) return std::nullopt;
  // Qt's own option names a platform too ("-platform offscreen").
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--") break;
    // Only the option's presence counts; the platform it names is not checked here.
    if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") || arg.starts_with("--platform="))
      return std::nullopt;
  }
  return Exit{2, QString::fromUtf8(noDesktopText)};
}

std::variant<Options, Exit> parse(const QStringList& arguments, const fs::path& workingDirectory) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(description));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption headless(QStringLiteral("headless"),
                                    QStringLiteral("Run without showing any window; print each new agent-team "
                                                   "message on standard output."));
  const QCommandLineOption connect(QStringLiteral("connect"),
                                   QStringLiteral("Connect the project folder <dir> to the agent team at start-up."),
                                   QStringLiteral("dir"));
  const QCommandLineOption disconnect(QStringLiteral("disconnect"),
                                      QStringLiteral("Disconnect the connected project at start-up, and the "
                                                     "current folder if it holds Tovik's entries."));
  const QCommandLineOption snapshots(QStringLiteral("snapshots"),
                                     QStringLiteral("Print each changed agent-team snapshot as one JSON line "
                                                    "on standard output (headless: in place of the "
                                                    "messages)."));
  const QCommandLineOption quit(QStringLiteral("quit"),
                                QStringLiteral("Quit the Tovik that runs in this session (on this session's bus), "
                                               "and no other."));
  parser.addOption(headless);
  parser.addOption(snapshots);
  parser.addOption(connect);
  parser.addOption(disconnect);
  parser.addOption(quit);

  // parse() reports failure to this function, whereas process() would print and end the program
  // itself.
  if (!parser.parse(arguments)) {
    Exit exit = usageError(parser.errorText());
    // A missing value, as in a final "--connect", also fails the parse but leaves the list of
    // unknown names empty, so the flag stays false.
    exit.unknownOptionOnly = !parser.unknownOptionNames().isEmpty();
    return exit;
  }
  // Help and version come before the checks below, so "Tovik --help extra" still prints the help
  // with status 0. addHelpOption also registers help-all but returns only the help option, hence
  // the lookup by name.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    // Qt names the program by how it was started, or "<executable_name>"
    // before the application exists: the usage line names Tovik.
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    // The newline itself is kept; when there is none, indexOf gives -1 and the whole text is
    // replaced.
    text.replace(0, firstLineEnd < 0 ? text.size() : firstLineEnd, QString::fromUtf8(usageLine));
    if (!text.endsWith('\n')) text += '\n';
    return Exit{0, text + QString::fromUtf8(exitStatuses)};
  }
  if (parser.isSet(version)) return Exit{0, QStringLiteral("Tovik %1\n").arg(QCoreApplication::applicationVersion())};
  if (!parser.positionalArguments().isEmpty())
    return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().front()));
  // value() returns only the last one given, so without this check an earlier folder would be
  // ignored silently.
  if (parser.values(connect).size() > 1) return usageError(QStringLiteral("The option --connect is given more than once."));
  if (parser.isSet(connect) && parser.isSet(disconnect))
    return usageError(QStringLiteral("The options --connect and --disconnect cannot be used together."));
  if (parser.isSet(quit) && (parser.isSet(connect) || parser.isSet(disconnect)))
    return usageError(QStringLiteral("The option --quit cannot be used with --connect or --disconnect."));

  Options options;
  options.headless = parser.isSet(headless);
  options.snapshots = parser.isSet(snapshots);
  options.disconnect = parser.isSet(disconnect);
  options.quit = parser.isSet(quit);
  if (parser.isSet(connect)) {
    const QString given = parser.value(connect);
    // "--connect=" arrives here with an empty value. Joined to the working directory it would name
    // that directory, and the current folder would be connected unasked.
    if (given.isEmpty()) return usageError(QStringLiteral("The option --connect needs a project folder."));
    fs::path folder = fs::path(given.toStdString());
    // With the working directory /w, "app" becomes /w/app; an absolute folder is left as given.
    // The result is absolute only if workingDirectory is.
    if (folder.is_relative()) folder = workingDirectory / folder;
    // With an error_code, is_directory returns false instead of throwing, so a folder that cannot
    // be examined ends as a usage error too.
    std::error_code error;
    // Bytes that are not UTF-8 reach here replaced, so such a folder is not found.
    if (!fs::is_directory(folder, error) && given.contains(QChar::ReplacementCharacter))
      return usageError(QString::fromUtf8(CodexCoordinator::notUTF8Message));
    if (!fs::is_directory(folder, error))
      return usageError(QStringLiteral("The project %1 is not a folder.").arg(given));
    // Works on the text alone and follows no symbolic links: "/w/./a/../b/" becomes "/w/b/".
    folder = folder.lexically_normal();
    // A path that ends in a separator has an empty file name, which also happens for "." as "/w/."
    // normalizes to "/w/". The root is left as it is.
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();  // "dir/" → "dir"
    options.connect = folder;
  }
  return options;
}

}  // namespace TovikCommandLine
