// Tovik: the desktop companion. The program is a thin shell over its libraries.

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <malloc.h>
#include <unistd.h>

#include "AppDelegate.h"
#include "BridgeText.h"
#include "ApplicationIcon.h"
#include "CodexCoordinator.h"
#include "CodexFrameClock.h"
#include "HeadlessReporter.h"
#include "IslandRuntimeActivity.h"
#include "RasterFills.h"
#include "SingleInstance.h"
#include "StandardErrorLine.h"
#include "StoreServices.h"
#include "TovikCommandLine.h"
#include "UnixSignalWatcher.h"
#include "WindowActivation.h"

namespace {

// Said by a later start run in a folder whose path the running Tovik
// cannot be told.
constexpr std::string_view notUTF8FolderMessage =
    "This folder's path is not UTF-8 text, so the running Tovik cannot be told of it; nothing was changed. Run "
    "Tovik --disconnect in another folder to disconnect the connected project.";

// Qt's warnings that tell a person nothing in Tovik's words: the offscreen
// platform names every window feature it lacks, Qt Multimedia's sound
// server backend its own class and library calls when no server answers
// (the sound engine says once, plainly, that no sound plays), and Qt 6.4's
// X11 platform every "_KDE_WM_CHANGE_STATE" that openbox sends a window it
// maps (a state change Qt learns from the window's properties anyway).
bool isLibraryNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtWarningMsg) return false;
  const QLatin1String category(context.category ? context.category : "");
  return message.startsWith(QLatin1String("This plugin does not support")) ||
         message.startsWith(QLatin1String("PulseAudioService:")) ||
         category.startsWith(QLatin1String("qt.multimedia.")) ||
         (category == QLatin1String("qt.qpa.xcb") && message.startsWith(QLatin1String("Unhandled client message:")) &&
          message.endsWith(QLatin1String("\"_KDE_WM_CHANGE_STATE\"")));
}

void plainMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (isLibraryNoise(type, context, message)) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Prints and tells the exit status when the arguments end the program.
std::optional<int> finishes(const std::variant<TovikCommandLine::Options, TovikCommandLine::Exit>& parsed) {
  const auto* exit = std::get_if<TovikCommandLine::Exit>(&parsed);
  if (!exit) return std::nullopt;
  std::fputs(exit->text.toLocal8Bit().constData(), exit->status == 0 ? stdout : stderr);
  return exit->status;
}

std::optional<std::string> notUTF8Refusal(const TovikCommandLine::Options& options,
                                          const std::filesystem::path& workingDirectory) {
  const std::optional<std::filesystem::path> folder =
      options.connect ? options.connect : options.disconnect ? std::optional(workingDirectory) : std::nullopt;
  if (!folder || BridgeText::isValidUTF8(folder->native())) return std::nullopt;
  const std::string shown = QString::fromLocal8Bit(folder->native()).toStdString();
  if (options.connect) return "'" + shown + "': " + std::string(CodexCoordinator::notUTF8Message);
  return "'" + shown + "': " + std::string(notUTF8FolderMessage);
}

// A later start of the session hands over to the Tovik that runs and ends:
// status 0 when the running one did what was asked, else 1 with the reason.
// Nothing when that Tovik quit without answering: this start takes its place.
std::optional<int> handOver(SingleInstance& running, const TovikCommandLine::Options& options,
                            const std::filesystem::path& workingDirectory, const QByteArray& activationToken) {
  // The bus carries a path as UTF-8 text: one that is not would arrive with
  // its bytes replaced, naming another folder or none.
  if (const auto refusal = notUTF8Refusal(options, workingDirectory)) {
    StandardErrorLine::say(*refusal);
    return 1;
  }
  std::optional<std::string> failure;
  // A quit has nothing to take over: a Tovik that is ending is quitting anyway.
  if (options.quit) {
    failure = running.quitRunning();
    if (failure) StandardErrorLine::say(*failure);
    return failure ? 1 : 0;
  }
  if (options.connect) failure = running.connectRunning(*options.connect);
  else if (options.disconnect) failure = running.disconnectRunning(workingDirectory);
  // A run for a server or a reader of snapshots has nothing to hand over.
  else if (options.headless || options.snapshots) {
    failure = running.checkRunning();
    if (!failure) failure = "Already running in this session.";
  }
  else failure = running.reopenRunning(activationToken);
  if (!failure) return 0;
  if (running.takeOverFromQuitting(*failure)) return std::nullopt;
  StandardErrorLine::say(*failure);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Buffers of a megabyte or more (a D-Bus message, a download, a text
  // another program put on the clipboard) go back to the system when freed.
  // glibc would otherwise raise this threshold once the first such buffer is
  // freed and keep the later ones in its heap for good.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  QApplication::setApplicationName("Tovik");
  QApplication::setApplicationVersion(TOVIK_VERSION);
  const std::filesystem::path workingDirectory = std::filesystem::current_path();

  // Help, the version and usage errors need no display; only Qt's own
  // options wait until Qt has taken them.
  QStringList rawArguments;
  for (int i = 0; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
  const auto early = TovikCommandLine::parse(rawArguments, workingDirectory);
  const auto* earlyExit = std::get_if<TovikCommandLine::Exit>(&early);
  if (!earlyExit || !earlyExit->unknownOptionOnly) {
    if (auto status = finishes(early)) return *status;
  }

  // Without a desktop Qt would only abort with its platform-plugin error.
  if (const auto noDesktop = TovikCommandLine::missingDesktop(
          argc, argv, {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM")})) {
    // Qt does not start, so an option it might have taken is unknown after all.
    if (earlyExit) return *finishes(early);
    return *finishes(*noDesktop);
  }

  // Qt's offscreen platform shows nothing and needs no display.
  const bool headless = TovikCommandLine::runsWithoutDisplay(argc, argv);
  if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(plainMessages);
  // Qt's X11 platform takes the launcher's start-up id out of the
  // environment (and ends it when the first window shows); a later start
  // hands it to the running Tovik and ends it itself.
  const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
  const QByteArray activationToken =
      qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN") ? qgetenv("XDG_ACTIVATION_TOKEN") : startupId;
  QApplication app(argc, argv);
  RasterFills::fillOnFewThreads();
  QApplication::setDesktopFileName(ApplicationIcon::name);
  QApplication::setWindowIcon(ApplicationIcon::make());
  QApplication::setQuitOnLastWindowClosed(false);

  const auto parsed = TovikCommandLine::parse(QApplication::arguments(), workingDirectory);
  if (auto status = finishes(parsed)) return *status;
  const auto& options = std::get<TovikCommandLine::Options>(parsed);

  const std::filesystem::path home = QDir::homePath().toStdString();
  // Asked only to quit, even the installed copy takes nothing over.
  const bool installedCopy = SingleInstance::runsInstalledCopy(home) && !options.quit;
  SingleInstance instance(QDBusConnection::sessionBus(), home, installedCopy, [] {
    StandardErrorLine::say("The copy of Tovik installed in ~/.local/opt has started and takes over; this copy quits.");
    QApplication::quit();
  });
  const bool tookOverFromQuitting = !instance.isFirst();
  if (!instance.isFirst()) {
    if (const auto status = handOver(instance, options, workingDirectory, activationToken)) {
      // It shows no window: the launcher's busy pointer is ended here,
      // whatever the running Tovik answered.
      endStartupNotification(startupId);
      return *status;
    }
  }
  if (options.quit) {
    StandardErrorLine::say("No Tovik is running in this session.");
    return 1;
  }
  // A command typed to hand a change over now runs as Tovik in its terminal.
  if ((options.connect || options.disconnect) && !options.headless) {
    const std::string runsOn = "runs on here until it is quit.";
    if (const auto& replaced = instance.replacedCopy())
      StandardErrorLine::say("The Tovik started from " + replaced->string() + " gave way to this copy, which " + runsOn);
    else if (tookOverFromQuitting)
      StandardErrorLine::say("The Tovik that ran before has quit, so this one " + runsOn);
    else
      StandardErrorLine::say("No other Tovik was running, so this one " + runsOn);
  }

  AppState::provideServices(standardStoreServices());
  CodexCoordinator& coordinator = CodexCoordinator::shared();

  // SIGTERM, SIGINT and SIGHUP quit through the ordinary termination below;
  // one that comes while the quit finishes a change ends it at once.
  bool quitting = false;
  UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
  QObject::connect(&signalWatcher, &UnixSignalWatcher::received, &app, [&coordinator, &quitting] {
    if (quitting) coordinator.stopWaiting();
    QApplication::quit();
  });
  std::optional<HeadlessReporter> reporter;
  if (options.headless || options.snapshots) {
    reporter.emplace(coordinator, STDOUT_FILENO,
                     options.snapshots ? HeadlessReporter::Output::snapshots : HeadlessReporter::Output::messages);
  }

  // The team's robots move only while the island can be seen, at its rate.
  IslandRuntimeActivity& runtime = IslandRuntimeActivity::shared();
  const Subscription robotsVisible =
      runtime.isActive().subscribe([](const bool& active) { CodexFrameClock::shared().setVisible(active); });
  const Subscription robotsRate = runtime.lowPower().subscribe(
      [&runtime](const bool&) { CodexFrameClock::shared().setFrameRate(runtime.frameRateLimit()); });

  auto services = AppDelegate::Services::standard();
  services.showsStatusItem = !options.headless;
  AppDelegate delegate(std::move(services));
  delegate.applicationDidFinishLaunching();
  instance.setHandlers({[&delegate](const QByteArray& activationToken) { delegate.reopen(activationToken); },
                        [&coordinator](const std::filesystem::path& project, SingleInstance::Done done,
                                       SingleInstance::StillAsked stillAsked) {
                          coordinator.connect(project, std::move(done), std::move(stillAsked));
                        },
                        [&coordinator](std::optional<std::filesystem::path> alsoFolder, SingleInstance::Done done,
                                       SingleInstance::StillAsked stillAsked) {
                          coordinator.disconnect(std::move(done), std::move(alsoFolder), std::move(stillAsked));
                        },
                        [] { QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection); }});

  int status = 0;
  // A headless run exists to serve the bridge; when it cannot (another Tovik
  // holds it), it says why on standard error and ends.
  if (options.headless && !coordinator.isServing()) {
    const std::vector<std::string> said = coordinator.snapshot().messages();
    StandardErrorLine::say(said.empty() ? std::string("The agent team could not be served.") : said.front());
    status = 1;
  } else {
    // Whoever typed --connect or --disconnect hears a failure on standard
    // error, once; a headless run, which serves for them, then ends with
    // status 1.
    auto commandDone = [headless = options.headless, &reporter](std::optional<std::string> failure) {
      if (!failure) return;
      StandardErrorLine::say(*failure);
      if (reporter) reporter->toldElsewhere(*failure);
      if (headless) QMetaObject::invokeMethod(qApp, [] { QApplication::exit(1); }, Qt::QueuedConnection);
    };
    if (options.connect) coordinator.connect(*options.connect, commandDone);
    if (options.disconnect) coordinator.disconnect(commandDone, workingDirectory);
    status = QApplication::exec();
  }
  instance.stopAnswering();
  quitting = true;
  delegate.applicationWillTerminate();
  if (coordinator.projectChangesPending() > 0)
    StandardErrorLine::say("Quitting once the change of a project's Codex configuration has ended, at most " +
                           std::to_string(static_cast<int>(coordinator.settleSeconds())) +
                           " seconds from now; quit again to stop at once.");
  coordinator.finish();
  if (!coordinator.everythingEnded()) {
    // Still held in the file system: the project stays remembered, and
    // connecting or disconnecting again finishes the change. A look at the
    // remembered folder that hangs changes nothing and is left unsaid.
    if (!coordinator.changesEnded())
      StandardErrorLine::say("The change of a project's Codex configuration did not end; quitting without it. "
                             "Connect or disconnect the project again to finish it.");
    reporter.reset();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
