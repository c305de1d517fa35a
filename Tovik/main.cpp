// Tovik: the desktop companion. The program is a thin shell over its libraries.

#include <QApplication>
#include <QCommandLineParser>
#include <csignal>
#include <string_view>

#include "IslandWindowController.h"
#include "UnixSignalWatcher.h"

int main(int argc, char** argv) {
  // --headless runs without showing windows, and --help needs no display
  // either; Qt must hear of it before it starts.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg == "--headless" || arg == "--help" || arg == "-h" || arg == "--version" || arg == "-v")
      qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tovik");
  QApplication::setApplicationVersion(TOVIK_VERSION);
  QApplication::setDesktopFileName("io.github.tovik.Tovik");
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.setApplicationDescription("Tovik, a desktop companion that coordinates Codex agents.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({"headless", "Run without showing any window."});
  parser.process(app);

  UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
  QObject::connect(&signalWatcher, &UnixSignalWatcher::received, &app, [] { QApplication::quit(); });

  IslandWindowController island;
  island.showWindow();

  return QApplication::exec();
}
