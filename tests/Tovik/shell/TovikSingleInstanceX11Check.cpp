// The real program started again on the same private Xvfb and session bus,
// as autostart and then the desktop entry would: the later start hands over
// to the running Tovik (its island comes forward) and ends, leaving one
// island and one process; its --connect is done by the running Tovik, and a
// refusal is printed once; a start that the running Tovik leaves unanswered
// (it quits or dies first) runs in its place; a copy in ~/.local/opt takes
// over from a copy started elsewhere, which quits. Connects and disconnects
// asked for together through the hand-over run in turn, each caller hearing
// its own outcome, and leave every project connected and remembered or clean
// (a disconnect started in a project no one remembers cleans it too);
// a stopped Tovik or another program holding the name is said truly and soon,
// and the running Tovik takes the name back from such a program. A copy
// whose file an update replaced while it runs is still the running Tovik
// and removes itself with its links; the build's copy removes such an
// installed copy beside it and names only its own program and helper; and a
// launcher's busy pointer ends for the first start and a later one.

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDir>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CodexConnection.h"
#include "CodexCoordinator.h"
#include "CodexHooksFile.h"
#include "RunningTovik.h"
#include "SingleInstance.h"
#include "StartupNotices.h"
#include "XvfbCheckMain.h"

using namespace tovikprocess;

namespace {

std::string display;

// The island at the top centre of the 1920 × 1080 screen: resting, 32
// pixels high; open on the overview, 160.
constexpr int centreX = 960;
const QRect openOnlyBand(centreX - 200, 60, 400, 60);

bool mostlyDark(RunningTovik& tovik, const QRect& r) {
  const QImage band = tovik.grab(r);
  if (band.isNull()) return false;
  int dark = 0;
  for (int y = 0; y < band.height(); ++y)
    for (int x = 0; x < band.width(); ++x) dark += qGray(band.pixel(x, y)) < 64;
  return dark * 2 > band.width() * band.height();
}
bool islandOpen(RunningTovik& tovik) { return mostlyDark(tovik, openOnlyBand); }
bool islandResting(RunningTovik& tovik) {
  const QImage top = tovik.grab(QRect(centreX - 40, 8, 80, 8));
  return !top.isNull() && qGray(top.pixel(40, 4)) < 64 && !islandOpen(tovik);
}
bool holdsFor(const std::function<bool()>& condition, double seconds) {
  return !waitFor([&] { return !condition(); }, seconds);
}

// Tovik's controls as a screen reader finds them, on the session's
// accessibility bus, started before Tovik is. Its socket goes into the home
// and the server's root window names it, not an earlier test's.
class AccessibleControls {
 public:
  explicit AccessibleControls(RunningTovik& tovik) : tovik_(tovik) {
    QDBusConnection bus = QDBusConnection::connectToBus(tovik.busAddress(), QStringLiteral("accessibility"));
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage environment = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    environment << QVariant::fromValue(QMap<QString, QString>{
        {QStringLiteral("DISPLAY"), QString::fromStdString(display)},
        {QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((tovik.home().path() / "run").string())}});
    bus.call(environment);
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    QDBusConnection::disconnectFromBus(QStringLiteral("accessibility"));
    if (reply.type() == QDBusMessage::ReplyMessage) address_ = reply.arguments().value(0).toString().toStdString();
    else problem_ = reply.errorMessage().toStdString();
    if (std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0) problem_ = "no python3-pyatspi";
    tovik.home().addEnvironment("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
  }
  // Why controls cannot be found, "" when they can.
  const std::string& problem() const { return problem_; }

  // The screen rectangle of the control with this AT-SPI role and name once
  // it shows, and with `state` ("focused", "active") once it is so; empty
  // when it never does (the bus's content is then in the failure).
  QRect shown(const std::string& role, const std::string& name, const std::string& state = {}) {
    const QJsonObject box = find(role, name, state).object();
    return QRect(box.value("x").toInt(), box.value("y").toInt(), box.value("width").toInt(),
                 box.value("height").toInt());
  }
  // The texts of the labels inside the control with this role and name, once it shows.
  std::vector<std::string> texts(const std::string& role, const std::string& name) {
    std::vector<std::string> found;
    for (const QJsonValue& text : find(role, name, "texts").array()) found.push_back(text.toString().toStdString());
    return found;
  }

 private:
  // What the finder prints for the control; null when it never shows.
  QJsonDocument find(const std::string& role, const std::string& name, const std::string& then) {
    // Named to the finder alone: Qt 6.4 leaves a bus named so unused.
    std::vector<std::string> args{"AT_SPI_BUS_ADDRESS=" + address_, "/usr/bin/python3", TOVIK_FIND_CONTROL, role, name,
                                  "60"};
    if (!then.empty()) args.push_back(then);
    Process& finder = tovik_.start("/usr/bin/env", args);
    if (finder.exitStatus(90) != 0) {
      ADD_FAILURE() << finder.err();
      return {};
    }
    return QJsonDocument::fromJson(QByteArray::fromStdString(finder.out()));
  }

  RunningTovik& tovik_;
  std::string address_;
  std::string problem_;
};

// Top-level windows on the screen whose class is Tovik's: its islands.
int shownTovikWindows(RunningTovik& tovik) {
  xcb_connection_t* c = tovik.connection();
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, tovik.root()), nullptr);
  if (!tree) return -1;
  int count = 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) continue;
    auto* cls = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    if (cls) {
      const std::string value(static_cast<const char*>(xcb_get_property_value(cls)),
                              static_cast<size_t>(xcb_get_property_value_length(cls)));
      count += value.find("Tovik") != std::string::npos;
    }
    std::free(cls);
  }
  std::free(tree);
  return count;
}

const QString busName = QStringLiteral("com.fennowick.Tovik");

// The project the running Tovik remembers in its preferences, "" for none.
std::string rememberedProject(RunningTovik& tovik) {
  const QJsonObject values = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(tovik.home().defaults()))).object();
  return values.value(QStringLiteral("codexConnectedProject")).toString().toStdString();
}

pid_t nameOwner(QDBusConnection& bus) {
  const auto owner = bus.interface()->serviceOwner(busName);
  const auto pid = owner.isValid() ? bus.interface()->servicePid(owner.value()) : QDBusReply<uint>();
  return pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
}

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    tovik = std::make_unique<RunningTovik>(display, QJsonObject{});
    if (!tovik->ready()) GTEST_SKIP() << "no private session bus or X server";
    tovik->moveTo(QPoint(200, 900));  // far from the island
  }
  // Waits until the island rests after the greeting; `owner`'s errors say
  // why it did not.
  void waitUntilResting(const Process& owner) {
    EXPECT_TRUE(waitFor([&] { return holdsFor([&] { return islandResting(*tovik); }, 1.0); })) << owner.err();
  }
  // Starts `program` and waits until its island rests after the greeting.
  Process& startResting(const fs::path& program) {
    Process& p = tovik->start(program.string());
    waitUntilResting(p);
    return p;
  }
  // `owner` runs the one island shown, resting.
  void expectTheOnlyIsland(Process& owner) {
    waitUntilResting(owner);
    EXPECT_TRUE(owner.running()) << owner.err();
    EXPECT_EQ(shownTovikWindows(*tovik), 1);
  }
  // README's install in ~/.local/opt/Tovik with its links onto PATH and
  // into the application list and icon theme; the links.
  std::vector<fs::path> installAsReadme(const fs::path& program) {
    const fs::path home = tovik->home().path();
    const fs::path prefix = home / ".local/opt/Tovik";
    const std::string entry = "applications/io.github.tovik.Tovik.desktop";
    const std::string icon = "icons/hicolor/48x48/apps/io.github.tovik.Tovik.png";
    fs::create_directories(prefix / "bin");
    fs::copy_file(program, prefix / "bin/Tovik");
    for (const std::string& file : {std::string("tovik/bundle.json"), entry, icon}) {
      fs::create_directories((prefix / "share" / file).parent_path());
      std::ofstream(prefix / "share" / file) << R"({"CFBundleIdentifier":"com.fennowick.Tovik"})";
    }
    const std::vector<std::pair<fs::path, fs::path>> links{{home / ".local/bin/Tovik", prefix / "bin/Tovik"},
                                                           {home / ".local/share" / entry, prefix / "share" / entry},
                                                           {home / ".local/share" / icon, prefix / "share" / icon}};
    std::vector<fs::path> made;
    for (const auto& [link, target] : links) {
      fs::create_directories(link.parent_path());
      fs::create_symlink(target, link);
      made.push_back(link);
    }
    return made;
  }
  // The running Tovik's settings window, as a person opens it: a later
  // start opens the island; its gear, then "All settings".
  void openSettings(AccessibleControls& controls, const Process& owner) {
    EXPECT_EQ(tovik->start(TOVIK_APP).exitStatus(), 0);
    ASSERT_TRUE(waitFor([&] { return islandOpen(*tovik); })) << owner.err();
    for (const char* button : {"Settings", "All settings"}) {
      const QRect at = controls.shown("push button", button);
      ASSERT_FALSE(at.isEmpty()) << owner.err();
      tovik->clickAt(at.center());
    }
  }
  // README's install of the program and its helper in ~/.local/opt/Tovik,
  // beside the build tree's copy; the installed helper.
  std::string installWithHelper() {
    const fs::path opt = tovik->home().path() / ".local/opt/Tovik";
    fs::create_directories(opt / "bin");
    fs::create_directories(opt / "libexec/tovik");
    fs::copy_file(TOVIK_APP, opt / "bin/Tovik");
    fs::copy_file(TOVIK_HELPER, opt / "libexec/tovik/TovikCodexBridge");
    return (opt / "libexec/tovik/TovikCodexBridge").string();
  }
  std::string installedProgram() const { return (tovik->home().path() / ".local/opt/Tovik/bin/Tovik").string(); }
  // Whose helper serves the project, once a move has ended (while the files
  // change, the record lists both copies' commands); "" for none.
  static std::string servedBy(const fs::path& project) {
    CodexConnection::Manifest listed;
    try {
      listed = CodexConnection::Manifest::decode(readFile(project / ".codex/tovik-connection.json"));
    } catch (const CodexConnection::Failure&) {
      return {};  // not there
    }
    const std::optional<std::string> helper = CodexConnection::helperOf(listed.command);
    if (!helper || !listed.commands || listed.commands->size() != 2 ||
        readFile(project / ".codex/config.toml").find("command = \"" + *helper + "\"") == std::string::npos)
      return {};
    return *helper;
  }
  // "Remove Tovik from this computer…" in the running Tovik's settings,
  // played from the keyboard as a person may, each step waiting on the
  // accessibility bus for what the next one needs. A later start opens the
  // island; its gear, then "All settings"; Shift+Tab from the first control
  // reaches the last one, the removal button; in the question that follows,
  // Shift+Tab leaves "Cancel" for "Remove Tovik".
  void removeThroughSettings(AccessibleControls& controls, const Process& owner) {
    openSettings(controls, owner);
    if (HasFatalFailure()) return;
    constexpr uint8_t shift = 50, tab = 23, space = 65;
    const auto shiftTabTo = [&](const std::string& button) {
      XTestKeys::chord(tovik->connection(), tovik->root(), {shift}, tab);
      return !controls.shown("push button", button, "focused").isEmpty();
    };
    ASSERT_FALSE(controls.shown("filler", "Settings - Tovik", "active").isEmpty()) << owner.err();
    ASSERT_TRUE(shiftTabTo("Remove Tovik from this computer…")) << owner.err();
    XTestKeys::chord(tovik->connection(), tovik->root(), {}, space);
    ASSERT_FALSE(controls.shown("push button", "Cancel", "focused").isEmpty()) << owner.err();
    ASSERT_TRUE(shiftTabTo("Remove Tovik")) << owner.err();
    XTestKeys::chord(tovik->connection(), tovik->root(), {}, space);
  }
  std::unique_ptr<RunningTovik> tovik;
};

// The same, under a window manager (openbox): run on its own.
class TakeOverWithAWindow : public SecondStart {};

TEST_F(SecondStart, HandsOverToTheRunningTovikAndLeavesOneIslandAndOneProcess) {
  Process& first = startResting(TOVIK_APP);
  ASSERT_TRUE(first.running()) << first.err();
  ASSERT_EQ(shownTovikWindows(*tovik), 1);

  Process& second = tovik->start(TOVIK_APP);
  EXPECT_EQ(second.exitStatus(), 0) << second.err();
  // The running one's island came forward.
  EXPECT_TRUE(waitFor([&] { return islandOpen(*tovik); }, 10)) << first.err();
  EXPECT_TRUE(first.running());
  EXPECT_EQ(shownTovikWindows(*tovik), 1);

  // A headless start has nothing to hand over and says so.
  Process& headless = tovik->start(TOVIK_APP, {"--headless"});
  EXPECT_EQ(headless.exitStatus(), 1);
  EXPECT_EQ(occurrences(headless.err(), "Tovik: Already running in this session.\n"), 1u) << headless.err();
  EXPECT_TRUE(first.running());
}

// README's quit without a tray: `Tovik --quit` ends the Tovik of this
// session, and not one of another session of the same user (its own home and
// bus, as a second login has); with none left, it says so.
TEST_F(SecondStart, QuitEndsOnlyTheTovikOfThisSession) {
  RunningTovik otherSession(display, QJsonObject{});
  ASSERT_TRUE(otherSession.ready());
  Process& elsewhere = otherSession.start(TOVIK_APP, {"--headless"});
  ASSERT_TRUE(waitFor([&] { return fs::exists(otherSession.home().socket()); })) << elsewhere.err();
  Process& first = startResting(TOVIK_APP);

  Process& quit = tovik->start(TOVIK_APP, {"--quit"});
  EXPECT_EQ(quit.exitStatus(20), 0) << quit.err();
  EXPECT_EQ(first.exitStatus(20), 0) << first.err();
  EXPECT_TRUE(elsewhere.running()) << elsewhere.err();

  Process& again = tovik->start(TOVIK_APP, {"--quit"});
  EXPECT_EQ(again.exitStatus(20), 1);
  EXPECT_EQ(again.err(), "Tovik: No Tovik is running in this session.\n");
  EXPECT_EQ(shownTovikWindows(*tovik), 0);
}

TEST_F(SecondStart, ItsConnectIsDoneByTheRunningTovikAndARefusalIsSaidOnce) {
  Process& first = startResting(TOVIK_APP);
  const fs::path project = tovik->home().project();
  Process& connect = tovik->start(TOVIK_APP, {"--connect", project.string()});
  EXPECT_EQ(connect.exitStatus(), 0) << connect.err();
  EXPECT_NE(readFile(project / ".codex/config.toml").find("# BEGIN TOVIK CODEX COORDINATOR"), std::string::npos);
  EXPECT_TRUE(first.running());

  // A project whose Codex configuration Tovik cannot read is refused by the
  // running Tovik; the later start prints why, once, and ends with status 1.
  const fs::path broken = tovik->home().path() / "broken";
  fs::create_directories(broken / ".codex");
  { std::ofstream(broken / ".codex/config.toml") << "[not toml"; }
  Process& refused = tovik->start(TOVIK_APP, {"--connect", broken.string()});
  EXPECT_EQ(refused.exitStatus(), 1);
  const std::string reason = "Codex configuration " + (broken / ".codex/config.toml").string() +
                             " is not valid TOML at line 1, column 6. Correct it there and try again; it was not "
                             "changed.";
  EXPECT_NE(refused.err().find("Tovik: " + reason), std::string::npos) << refused.err();
  EXPECT_EQ(occurrences(refused.out() + refused.err(), reason), 1u) << refused.out() << refused.err();
  EXPECT_TRUE(first.running());

  Process& disconnect = tovik->start(TOVIK_APP, {"--disconnect"});
  EXPECT_EQ(disconnect.exitStatus(), 0) << disconnect.err();
  EXPECT_EQ(readFile(project / ".codex/config.toml").find("TOVIK"), std::string::npos);
}

TEST_F(SecondStart, AStartTheRunningTovikLeavesUnansweredRunsInItsPlace) {
  // It dies with the later start's call unread: stopped, then killed.
  Process& first = startResting(TOVIK_APP);
  first.signal(SIGSTOP);
  Process& second = tovik->start(TOVIK_APP);
  EXPECT_TRUE(holdsFor([&] { return second.running(); }, 2.0)) << second.err();  // waiting for an answer
  first.signal(SIGKILL);
  EXPECT_EQ(first.exitStatus(), 128 + SIGKILL);
  expectTheOnlyIsland(second);
  // And it is now the one later starts hand over to.
  Process& third = tovik->start(TOVIK_APP);
  EXPECT_EQ(third.exitStatus(), 0) << third.err();
  EXPECT_TRUE(second.running());
}

TEST_F(SecondStart, TheCopyInLocalOptTakesOverFromACopyStartedElsewhere) {
  Process& stray = startResting(TOVIK_APP);
  const fs::path installed = tovik->home().path() / ".local/opt/Tovik/bin/Tovik";
  fs::create_directories(installed.parent_path());
  fs::copy_file(TOVIK_APP, installed);
  Process& copy = tovik->start(installed.string());
  EXPECT_EQ(stray.exitStatus(), 0) << stray.err();
  expectTheOnlyIsland(copy);

  // The copy elsewhere started again leaves the installed one running.
  Process& again = tovik->start(TOVIK_APP);
  EXPECT_EQ(again.exitStatus(), 0) << again.err();
  EXPECT_TRUE(copy.running());
}

// README's order: the build tree's Tovik runs and connects the project, then
// the installed copy starts (README's step 2, or from the application list)
// and takes over. The copy that gives way says so, the command that now
// runs as Tovik says so once, and the project ends served by the copy that
// runs.
TEST_F(SecondStart, AProjectConnectedByTheBuildTreesCopyFollowsTheInstalledCopyThatTakesOver) {
  const fs::path project = tovik->home().project();
  const fs::path record = project / ".codex/tovik-connection.json";
  const std::string installedHelper = installWithHelper();
  for (const bool stepTwo : {true, false}) {
    SCOPED_TRACE(stepTwo ? "README's step 2" : "from the application list");
    Process& buildTree = startResting(TOVIK_APP);
    Process& connect = tovik->start(TOVIK_APP, {"--connect", project.string()});
    ASSERT_EQ(connect.exitStatus(20), 0) << connect.err();
    const std::string buildHelper = servedBy(project);
    ASSERT_NE(buildHelper, "") << readFile(record);
    ASSERT_NE(buildHelper, installedHelper);

    Process& installed = stepTwo ? tovik->start(installedProgram(), {"--connect", project.string()})
                                 : tovik->start(installedProgram());
    EXPECT_EQ(buildTree.exitStatus(20), 0) << buildTree.err();
    EXPECT_EQ(occurrences(buildTree.err(), "Tovik: The copy of Tovik installed in ~/.local/opt has started and "
                                           "takes over; this copy quits.\n"),
              1u)
        << buildTree.err();
    EXPECT_TRUE(waitFor([&] { return servedBy(project) == installedHelper; }, 30)) << readFile(record) << installed.err();
    EXPECT_EQ(readFile(project / ".codex/config.toml").find(buildHelper), std::string::npos);
    EXPECT_EQ(readFile(project / ".codex/hooks.json").find(buildHelper), std::string::npos);
    EXPECT_EQ(rememberedProject(*tovik), project.string());
    expectTheOnlyIsland(installed);
    if (stepTwo) {
      EXPECT_EQ(occurrences(installed.err(), " gave way to this copy, which runs on here until it is quit.\n"), 1u)
          << installed.err();
      // README's step 2 again now hands over to it and ends.
      Process& again = tovik->start(installedProgram(), {"--connect", project.string()});
      EXPECT_EQ(again.exitStatus(20), 0) << again.err();
    }
    installed.signal(SIGTERM);
    EXPECT_EQ(installed.exitStatus(20), 0) << installed.err();
  }
}

// README's order as a person follows it with the window, never the
// terminal: the build tree's Tovik has connected the project, and the
// installed copy started from the application list takes over. Its hook
// commands changed, so Codex must be told to trust them again: ten seconds
// on, the settings' "Tovik Team" group still says both that the project
// moved and that the hooks need review; and nothing of Qt's own reaches
// standard error on the way.
TEST_F(TakeOverWithAWindow, TheSettingsSayThatTheProjectMovedAndThatItsHooksNeedReview) {
  AccessibleControls controls(*tovik);
  if (!controls.problem().empty()) GTEST_SKIP() << "no accessibility bus: " << controls.problem();
  const fs::path project = tovik->home().project();
  const std::string installedHelper = installWithHelper();
  Process& buildTree = startResting(TOVIK_APP);
  Process& connect = tovik->start(TOVIK_APP, {"--connect", project.string()});
  ASSERT_EQ(connect.exitStatus(20), 0) << connect.err();
  const std::string buildHelper = servedBy(project);
  ASSERT_NE(buildHelper, "");

  Process& installed = tovik->start(installedProgram());
  EXPECT_EQ(buildTree.exitStatus(20), 0) << buildTree.err();
  ASSERT_TRUE(waitFor([&] { return servedBy(project) == installedHelper; }, 30)) << installed.err();
  waitUntilResting(installed);
  // The person comes back to it later, not at once.
  EXPECT_TRUE(holdsFor([&] { return installed.running(); }, 10)) << installed.err();

  openSettings(controls, installed);
  if (HasFatalFailure()) return;
  const std::vector<std::string> said = controls.texts("panel", "Tovik Team");
  for (const std::string& sentence : {CodexCoordinator::movedMessage(fs::canonical(project).string(), buildHelper),
                                      std::string("Review Tovik's new hooks in Codex /hooks, then reload Codex.")})
    EXPECT_EQ(std::count(said.begin(), said.end(), sentence), 1) << sentence << "\n" << installed.err();
  EXPECT_EQ(installed.err().find("qt.qpa"), std::string::npos) << installed.err();
  EXPECT_EQ(buildTree.err().find("qt.qpa"), std::string::npos) << buildTree.err();
}

// README's update: the installed copy's file is replaced while it runs.
// The running Tovik is still known as a Tovik (stopped, it is said not to
// answer, never to be another program), and once going again it is the one
// later starts hand over to.
TEST_F(SecondStart, AnInstalledCopyUpdatedWhileItRunsIsStillKnownAsTheRunningTovik) {
  const fs::path installed = tovik->home().path() / ".local/opt/Tovik/bin/Tovik";
  fs::create_directories(installed.parent_path());
  fs::copy_file(TOVIK_APP, installed);
  Process& first = startResting(installed);
  fs::copy_file(TOVIK_APP, installed.string() + ".new");
  fs::rename(installed.string() + ".new", installed);
  ASSERT_TRUE(fs::read_symlink("/proc/" + std::to_string(first.pid()) + "/exe").string().ends_with(" (deleted)"));

  first.signal(SIGSTOP);
  Process& later = tovik->start(installed.string());
  EXPECT_EQ(later.exitStatus(20), 1) << later.err();
  EXPECT_EQ(occurrences(later.err(), "The running Tovik (process " + std::to_string(first.pid()) + ")"), 1u)
      << later.err();
  EXPECT_EQ(occurrences(later.err(), "is not a Tovik"), 0u) << later.err();
  first.signal(SIGCONT);

  for (const fs::path& program : {installed, fs::path(TOVIK_APP)}) {
    Process& again = tovik->start(program.string());
    EXPECT_EQ(again.exitStatus(), 0) << again.err();
  }
  EXPECT_TRUE(first.running()) << first.err();
  EXPECT_EQ(shownTovikWindows(*tovik), 1);
}

// Started from the application list (StartupNotify=true), each start has a
// start-up id: the first start's island ends the launcher's busy pointer, and
// a later start, which shows nothing of its own, ends its own.
TEST_F(SecondStart, TheLaunchersBusyPointerEndsForTheFirstStartAndForALaterOne) {
  StartupNotices notices(display);
  const auto launched = [&](const std::string& id) -> Process& {
    return tovik->start("/usr/bin/env", {"DESKTOP_STARTUP_ID=" + id, TOVIK_APP});
  };
  Process& first = launched("tovik-first_TIME0");
  EXPECT_TRUE(waitFor([&] { return notices.ended("tovik-first_TIME0"); })) << first.err();
  waitUntilResting(first);
  Process& later = launched("tovik-later_TIME0");
  EXPECT_EQ(later.exitStatus(), 0) << later.err();
  EXPECT_TRUE(waitFor([&] { return notices.ended("tovik-later_TIME0"); }));
  EXPECT_TRUE(first.running());
}

// README's install, then its update while the installed copy runs, then
// "Remove Tovik from this computer…" in that copy's settings, played from the
// keyboard as a person may: the copy and every link the install made go.
// Each step waits on the accessibility bus for what the next one needs.
TEST_F(SecondStart, AnInstalledCopyUpdatedWhileItRunsRemovesItselfAndItsLinks) {
  AccessibleControls controls(*tovik);
  if (!controls.problem().empty()) GTEST_SKIP() << "no accessibility bus: " << controls.problem();
  const fs::path prefix = tovik->home().path() / ".local/opt/Tovik";
  const fs::path program = prefix / "bin/Tovik";
  const std::vector<fs::path> links = installAsReadme(TOVIK_APP);
  Process& installed = startResting(program);
  fs::copy_file(TOVIK_APP, program.string() + ".new");
  fs::rename(program.string() + ".new", program);
  removeThroughSettings(controls, installed);
  if (HasFatalFailure()) return;
  EXPECT_EQ(installed.exitStatus(30), 0) << installed.err();
  EXPECT_FALSE(fs::exists(prefix));
  for (const fs::path& link : links) EXPECT_FALSE(fs::is_symlink(link)) << link;
}

// The build's own copy removed from its settings beside README's install:
// the installed copy and its links go to the Trash, and the closing message
// names the build's program and helper, never the build folder.
TEST_F(SecondStart, ABuildsCopyTakesTheInstalledCopyBesideItAndNamesOnlyItsOwnFiles) {
  AccessibleControls controls(*tovik);
  if (!controls.problem().empty()) GTEST_SKIP() << "no accessibility bus: " << controls.problem();
  const fs::path prefix = tovik->home().path() / ".local/opt/Tovik";
  const std::vector<fs::path> links = installAsReadme(TOVIK_APP);
  Process& build = startResting(TOVIK_APP);
  removeThroughSettings(controls, build);
  if (HasFatalFailure()) return;
  const std::string stays =
      std::string("Remove what is left of Tovik yourself to finish:\n") + TOVIK_APP + "\n" + TOVIK_HELPER;
  ASSERT_FALSE(controls.shown("label", stays).isEmpty()) << build.err();
  const QRect ok = controls.shown("push button", "OK");
  ASSERT_FALSE(ok.isEmpty()) << build.err();
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  tovik->grab(QRect(0, 0, 1920, 1080)).save(dir + "/tovik-x11-removal-from-build.png");
  tovik->clickAt(ok.center());
  EXPECT_EQ(build.exitStatus(30), 0) << build.err();
  EXPECT_FALSE(fs::exists(prefix));
  for (const fs::path& link : links) EXPECT_FALSE(fs::is_symlink(link)) << link;
  for (const char* kept : {TOVIK_APP, TOVIK_HELPER}) EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(SecondStart, ConnectionChangesAskedTogetherRunInTurnAndEachCallerHearsItsOwnOutcome) {
  Process& first = startResting(TOVIK_APP);
  const fs::path home = tovik->home().path();
  // "P" and "Q" connect those projects, "B" one whose configuration Tovik
  // refuses, "-" disconnects; the person's own line stays in each.
  const std::map<std::string, fs::path> folders = {
      {"P", tovik->home().project()}, {"Q", home / "second"}, {"B", home / "broken"}};
  for (const auto& [name, folder] : folders) {
    fs::create_directories(folder / ".codex");
    std::ofstream(folder / ".codex/config.toml") << (name == "B" ? "[not toml\n" : "# the person's own line\n");
  }
  std::mt19937 random(69);
  std::vector<std::string> flood;
  for (int i = 0; i < 200; ++i) flood.push_back(std::string(1, "PQB--"[random() % 5]));
  struct Case {
    const char* name;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"connect with disconnect", {"P", "-"}},
      {"two connects", {"P", "Q"}},
      {"a refused connect between", {"B", "-", "P", "B"}},
      {"a flood", flood},
  };
  QDBusConnection bus = QDBusConnection::connectToBus(tovik->busAddress(), QStringLiteral("interleavings"));
  ASSERT_TRUE(bus.isConnected());
  std::string connected;  // what the calls so far leave connected
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<QDBusPendingCall> calls;
    for (const std::string& call : test.calls) {
      QDBusMessage message = QDBusMessage::createMethodCall(busName, QStringLiteral("/com/fennowick/Tovik"), busName,
                                                            call == "-" ? QStringLiteral("Disconnect")
                                                                        : QStringLiteral("Connect"));
      if (call != "-") message << QString::fromStdString(folders.at(call).string());
      calls.push_back(bus.asyncCall(message, 120'000));
    }
    for (size_t i = 0; i < calls.size(); ++i) {
      calls[i].waitForFinished();
      const QDBusMessage reply = calls[i].reply();
      ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << i << ": " << reply.errorMessage().toStdString();
      const std::string told = reply.arguments().value(0).toString().toStdString();
      if (test.calls[i] == "B") EXPECT_NE(told.find("not valid TOML"), std::string::npos) << i << ": " << told;
      else EXPECT_EQ(told, "") << i << " (" << test.calls[i] << ")";
      if (test.calls[i] == "-") connected.clear();
      else if (test.calls[i] != "B") connected = test.calls[i];
    }
    const std::string expected = connected.empty() ? "" : fs::canonical(folders.at(connected)).string();
    EXPECT_TRUE(waitFor([&] { return rememberedProject(*tovik) == expected; })) << rememberedProject(*tovik);
    for (const auto& [name, folder] : folders) {
      if (name == "B") continue;
      const std::string config = readFile(folder / ".codex/config.toml");
      EXPECT_EQ(fs::exists(folder / ".codex/tovik-connection.json"), name == connected) << name;
      EXPECT_EQ(config.find("TOVIK") != std::string::npos, name == connected) << name << ": " << config;
      EXPECT_NE(config.find("# the person's own line"), std::string::npos) << name;
    }
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("interleavings"));

  // The same from the shell: two later starts at once, each told the truth.
  const fs::path project = folders.at("P");
  Process& connect = tovik->start(TOVIK_APP, {"--connect", project.string()});
  Process& disconnect = tovik->start(TOVIK_APP, {"--disconnect"});
  EXPECT_EQ(connect.exitStatus(), 0) << connect.err();
  EXPECT_EQ(disconnect.exitStatus(), 0) << disconnect.err();
  EXPECT_TRUE(waitFor([&] {
    return fs::exists(project / ".codex/tovik-connection.json") ==
           (rememberedProject(*tovik) == fs::canonical(project).string());
  }));

  // A project that holds Tovik's entries though no one remembers it (its
  // folder copied, or left so by an earlier build) is cleaned by a
  // disconnect started in it; the person's own line stays.
  const fs::path forgotten = home / "forgotten";
  Process& connectQ = tovik->start(TOVIK_APP, {"--connect", folders.at("Q").string()});
  ASSERT_EQ(connectQ.exitStatus(), 0) << connectQ.err();
  fs::copy(folders.at("Q"), forgotten, fs::copy_options::recursive);
  ASSERT_TRUE(fs::exists(forgotten / ".codex/tovik-connection.json"));
  Process& cleanUp = tovik->start(TOVIK_APP, {"--disconnect"}, {}, forgotten);
  EXPECT_EQ(cleanUp.exitStatus(), 0) << cleanUp.err();
  for (const fs::path& folder : {folders.at("Q"), forgotten}) {
    EXPECT_FALSE(fs::exists(folder / ".codex/tovik-connection.json")) << folder;
    EXPECT_EQ(readFile(folder / ".codex/config.toml"), "# the person's own line\n") << folder;
  }
  EXPECT_TRUE(first.running()) << first.err();
}

TEST_F(SecondStart, AStoppedTovikOrAnotherProgramHoldingTheNameIsSaidTrulyAndTheNameComesBack) {
  Process& first = startResting(TOVIK_APP);
  const std::string project = tovik->home().project().string();
  QDBusConnection bus = QDBusConnection::connectToBus(tovik->busAddress(), QStringLiteral("watcher"));
  ASSERT_EQ(nameOwner(bus), first.pid());

  // Stopped: each later start gives up in seconds, long before the bus's
  // own 25-second timeout.
  first.signal(SIGSTOP);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--connect", project}}) {
    Process& later = tovik->start(TOVIK_APP, arguments);
    EXPECT_EQ(later.exitStatus(20), 1) << later.err();
    EXPECT_EQ(occurrences(later.err(), "did not answer"), 1u) << later.err();
  }
  first.signal(SIGCONT);

  // Another program of this user takes the name away, as a replacing owner may.
  {
    QDBusConnection squatter = QDBusConnection::connectToBus(tovik->busAddress(), QStringLiteral("squatter"));
    const auto taken = squatter.interface()->registerService(busName, QDBusConnectionInterface::ReplaceExistingService,
                                                             QDBusConnectionInterface::DontAllowReplacement);
    ASSERT_EQ(taken.value(), QDBusConnectionInterface::ServiceRegistered);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--headless"}, {"--connect", project}}) {
      Process& later = tovik->start(TOVIK_APP, arguments);
      EXPECT_EQ(later.exitStatus(20), 1) << later.err();
      EXPECT_EQ(occurrences(later.err(), "is not a Tovik"), 1u) << later.err();
    }
    EXPECT_TRUE(first.running());
    EXPECT_FALSE(fs::exists(tovik->home().project() / ".codex"));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("squatter"));

  // Once that program has gone, the running Tovik holds the name again and
  // later starts hand over to it.
  EXPECT_TRUE(waitFor([&] { return nameOwner(bus) == first.pid(); })) << nameOwner(bus);
  Process& later = tovik->start(TOVIK_APP);
  EXPECT_EQ(later.exitStatus(), 0) << later.err();
  EXPECT_TRUE(first.running());
  EXPECT_EQ(shownTovikWindows(*tovik), 1);
  QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
}

// Connection changes around a quit, a caller that leaves, a folder whose
// path is not UTF-8 and one very large call, on a headless Tovik of the
// same bus. Its edits of a project's files are held until the test lets
// them go (TOVIK_TEST_HOLD_CHANGES), so each quit and call lands at a
// chosen moment.
class ConnectionChange : public ::testing::Test {
 protected:
  void SetUp() override {
    tovik = std::make_unique<RunningTovik>(display, QJsonObject{});
    if (!tovik->ready()) GTEST_SKIP() << "no private session bus or X server";
    fs::create_directories(holds());
    tovik->home().addEnvironment("TOVIK_TEST_HOLD_CHANGES=" + holds().string());
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(tovik->busAddress(), QStringLiteral("test")));
    ASSERT_TRUE(bus->isConnected());
  }
  void TearDown() override {
    bus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("test"));
  }
  fs::path holds() const { return tovik->home().path() / "holds"; }
  fs::path held() const { return holds() / "held"; }
  // Waits for the held edit and says what it is ("connect /path").
  std::string heldEdit() {
    EXPECT_TRUE(waitFor([&] { return fs::exists(held()); })) << "no edit held";
    return readFile(held());
  }
  void release() { fs::remove(held()); }

  // Whether Tovik's object answers on the bus.
  bool answers() {
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        busName, QStringLiteral("/com/fennowick/Tovik"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    const QDBusMessage reply = bus->call(introspect, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).toString().contains(QStringLiteral("interface name=\"com.fennowick.Tovik\""));
  }
  Process& startHeadless() {
    Process& p = tovik->start(TOVIK_APP, {"--headless"});
    EXPECT_TRUE(waitFor([&] { return answers(); })) << p.err();
    return p;
  }
  QDBusPendingCall ask(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(busName, QStringLiteral("/com/fennowick/Tovik"), busName, method);
    message.setArguments(arguments);
    return bus->asyncCall(message, 120'000);
  }
  // What the call was told: "" for done, else the sentence or the error.
  static std::string told(QDBusPendingCall& call) {
    call.waitForFinished();
    const QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) return "error: " + reply.errorMessage().toStdString();
    return reply.arguments().value(0).toString().toStdString();
  }
  // Every project either connected and remembered or holding nothing of
  // Tovik's (the preferences reach the disk a moment after the answer).
  void expectConsistent(const fs::path& project, bool connected) {
    EXPECT_EQ(fs::exists(project / ".codex/tovik-connection.json"), connected);
    const std::string expected = connected ? fs::canonical(project).string() : std::string();
    EXPECT_TRUE(waitFor([&] { return rememberedProject(*tovik) == expected; }, 10)) << rememberedProject(*tovik);
  }
  std::unique_ptr<RunningTovik> tovik;
  std::unique_ptr<QDBusConnection> bus;
};

TEST_F(ConnectionChange, AQuitDuringAConnectOrDisconnectFinishesItTellsTheCallerAndTheNextStartAgrees) {
  const fs::path project = tovik->home().project();
  Process* started = &startHeadless();
  for (const bool connecting : {true, false}) {
    SCOPED_TRACE(connecting ? "connect" : "disconnect");
    Process& running = *started;
    QDBusPendingCall call =
        connecting ? ask(QStringLiteral("Connect"), {QString::fromStdString(project.string())})
                   : ask(QStringLiteral("Disconnect"));
    EXPECT_EQ(heldEdit(), (connecting ? "connect " : "disconnect ") + fs::canonical(project).string());
    // The quit lands (the event loop has ended: the object is gone) while the edit is held.
    running.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !answers(); }, 10)) << running.err();
    release();
    EXPECT_EQ(told(call), "");
    EXPECT_EQ(running.exitStatus(20), 0) << running.err();
    expectConsistent(project, connecting);

    // The next start finds nothing to put right; it runs the next case.
    started = &startHeadless();
    EXPECT_TRUE(holdsFor([&] { return started->out().find("Tovik remembered") == std::string::npos; }, 1.0))
        << started->out();
    expectConsistent(project, connecting);
  }
}

// A Tovik that stops answering while a later start waits its turn is told
// in the same words as one that never answered.
TEST_F(ConnectionChange, ATovikThatStopsAnsweringDuringTheWaitIsSaidInOneWording) {
  Process& running = startHeadless();
  QDBusPendingCall connectFirst =
      ask(QStringLiteral("Connect"), {QString::fromStdString(tovik->home().project().string())});
  heldEdit();
  const fs::path second = tovik->home().path() / "second";
  fs::create_directories(second);
  Process& waits = tovik->start(TOVIK_APP, {"--connect", second.string()});
  ASSERT_TRUE(waitFor([&] { return waits.err().find(SingleInstance::waitingTurn) != std::string::npos; }, 30))
      << waits.err();
  running.signal(SIGSTOP);
  EXPECT_EQ(waits.exitStatus(30), 1) << waits.err();
  EXPECT_EQ(waits.err(), std::string("Tovik: ") + SingleInstance::waitingTurn + "\nTovik: The running Tovik (process " +
                             std::to_string(running.pid()) + ") did not answer; end it or try again.\n");
  running.signal(SIGCONT);
  release();
  EXPECT_EQ(told(connectFirst), "");
}

TEST_F(ConnectionChange, ALaterStartWaitsItsTurnAndOneThatLeavesBeforeItsTurnIsNotRun) {
  const fs::path home = tovik->home().path();
  const fs::path first = tovik->home().project(), second = home / "second", left = home / "left";
  fs::create_directories(second);
  fs::create_directories(left);
  Process& running = startHeadless();
  QDBusPendingCall connectFirst = ask(QStringLiteral("Connect"), {QString::fromStdString(first.string())});
  EXPECT_EQ(heldEdit(), "connect " + first.string());

  // Two later starts queue behind it; each says once that it waits, and one
  // is interrupted (Ctrl-C) before its turn.
  Process& waits = tovik->start(TOVIK_APP, {"--connect", second.string()});
  Process& leaves = tovik->start(TOVIK_APP, {"--connect", left.string()});
  const std::string waiting = std::string("Tovik: ") + SingleInstance::waitingTurn;
  for (Process* later : {&waits, &leaves})
    ASSERT_TRUE(waitFor([&] { return later->err().find(waiting) != std::string::npos; }, 30)) << later->err();
  leaves.signal(SIGINT);
  EXPECT_EQ(leaves.exitStatus(), 128 + SIGINT);

  release();
  EXPECT_EQ(told(connectFirst), "");
  EXPECT_EQ(heldEdit(), "connect " + fs::canonical(second).string());
  release();
  EXPECT_EQ(waits.exitStatus(), 0) << waits.err();
  EXPECT_EQ(occurrences(waits.err(), waiting), 1u) << waits.err();
  EXPECT_EQ(waits.err().find("did not answer"), std::string::npos) << waits.err();

  // The next edit is a disconnect asked now: the request of the start that
  // left never ran.
  QDBusPendingCall disconnect = ask(QStringLiteral("Disconnect"));
  EXPECT_EQ(heldEdit(), "disconnect " + fs::canonical(second).string());
  release();
  EXPECT_EQ(told(disconnect), "");
  EXPECT_FALSE(fs::exists(left / ".codex"));
  expectConsistent(second, false);
  EXPECT_TRUE(running.running()) << running.err();
}

// The remembered project at the next start: a folder that is away stays
// remembered, is said to be away, and is cleaned by a disconnect once back;
// a folder there without its record is forgotten.
TEST_F(ConnectionChange, AProjectAwayAtStartIsKeptAndOneWithoutItsRecordIsForgotten) {
  fs::remove_all(holds());  // nothing is held
  const fs::path project = tovik->home().project();
  const fs::path away = tovik->home().path() / "project.away";
  const fs::path record = project / ".codex/tovik-connection.json";
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved away and back" : "there without its record");
    Process& first = startHeadless();
    Process& connect = tovik->start(TOVIK_APP, {"--connect", project.string()});
    ASSERT_EQ(connect.exitStatus(20), 0) << connect.err();
    first.signal(SIGTERM);
    ASSERT_EQ(first.exitStatus(20), 0) << first.err();
    if (moved) fs::rename(project, away);
    else fs::remove(record);

    Process& next = startHeadless();
    const std::string said = moved ? CodexCoordinator::awayMessage(project.string())
                                   : CodexCoordinator::forgottenMessage(project.string());
    ASSERT_TRUE(waitFor([&] { return next.out().find(said) != std::string::npos; }, 20)) << next.out() << next.err();
    if (moved) EXPECT_EQ(next.out().find("Tovik remembered"), std::string::npos) << next.out();
    EXPECT_EQ(rememberedProject(*tovik), moved ? project.string() : std::string()) << next.out();
    if (moved) {
      fs::rename(away, project);
      Process& disconnect = tovik->start(TOVIK_APP, {"--disconnect"}, {}, tovik->home().path());
      EXPECT_EQ(disconnect.exitStatus(20), 0) << disconnect.err();
      expectConsistent(project, false);
      EXPECT_EQ(readFile(project / ".codex/config.toml").find("TOVIK"), std::string::npos);
    }
    next.signal(SIGTERM);
    ASSERT_EQ(next.exitStatus(20), 0) << next.err();
    fs::remove_all(project / ".codex");
  }
}

// A quit that waits for a change held in the file system ends at its
// deadline (shortened here), or at once at a second SIGTERM or SIGINT; the
// project stays remembered, and connecting again finishes the change.
TEST_F(ConnectionChange, AQuitWhoseChangeIsHeldEndsAtItsDeadline) {
  tovik->home().addEnvironment("TOVIK_TEST_QUIT_DEADLINE=2");
  const fs::path project = tovik->home().project();
  Process& running = startHeadless();
  QDBusPendingCall call = ask(QStringLiteral("Connect"), {QString::fromStdString(project.string())});
  EXPECT_EQ(heldEdit(), "connect " + project.string());
  running.signal(SIGTERM);
  EXPECT_EQ(running.exitStatus(30), 0) << running.err();
  EXPECT_TRUE(fs::exists(held())) << "ended without waiting for the edit";
  EXPECT_EQ(occurrences(running.err(), "Tovik: Quitting once the change"), 1u) << running.err();
  EXPECT_EQ(occurrences(running.err(), "did not end; quitting without it."), 1u) << running.err();
  EXPECT_EQ(rememberedProject(*tovik), project.string());
  fs::remove_all(holds());
  startHeadless();
  Process& again = tovik->start(TOVIK_APP, {"--connect", project.string()});
  EXPECT_EQ(again.exitStatus(20), 0) << again.err();
  expectConsistent(project, true);
}

TEST_F(ConnectionChange, ASecondSignalEndsAQuitThatWaitsForAChangeAtOnce) {
  const fs::path project = tovik->home().project();
  for (const int second : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(second == SIGTERM ? "SIGTERM" : "SIGINT");
    Process& running = startHeadless();
    QDBusPendingCall call = ask(QStringLiteral("Connect"), {QString::fromStdString(project.string())});
    EXPECT_EQ(heldEdit(), "connect " + project.string());
    running.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return running.err().find("Tovik: Quitting once the change") != std::string::npos; }))
        << running.err();
    running.signal(second);
    // Well before the minute a quit otherwise waits.
    EXPECT_EQ(running.exitStatus(20), 0) << running.err();
    EXPECT_TRUE(fs::exists(held()));
    release();
    EXPECT_EQ(rememberedProject(*tovik), project.string());
  }
}

// A later start made while the running Tovik quits and finishes a change
// waits for it, says so once, and then runs.
TEST_F(ConnectionChange, ALaterStartDuringAQuitWaitsForItAndThenRuns) {
  const fs::path project = tovik->home().project();
  Process& running = startHeadless();
  QDBusPendingCall call = ask(QStringLiteral("Connect"), {QString::fromStdString(project.string())});
  EXPECT_EQ(heldEdit(), "connect " + project.string());
  running.signal(SIGTERM);
  ASSERT_TRUE(waitFor([&] { return !answers(); }, 10)) << running.err();
  Process& later = tovik->start(TOVIK_APP, {"--headless"});
  const std::string waiting = "Tovik: " + SingleInstance::waitingForQuit(running.pid()) + "\n";
  ASSERT_TRUE(waitFor([&] { return later.err().find(waiting) != std::string::npos; }, 30)) << later.err();
  release();
  EXPECT_EQ(told(call), "");
  EXPECT_EQ(running.exitStatus(20), 0) << running.err();
  EXPECT_TRUE(waitFor([&] { return answers(); }, 30)) << later.err();
  EXPECT_TRUE(later.running()) << later.err();
  EXPECT_EQ(occurrences(later.err(), waiting), 1u) << later.err();
  EXPECT_EQ(later.err().find("did not answer"), std::string::npos) << later.err();
  expectConsistent(project, true);
}

TEST_F(ConnectionChange, AFolderWhosePathIsNotUTF8IsRefusedAtConnectWithNothingWritten) {
  fs::remove_all(holds());  // nothing is held
  const fs::path odd = tovik->home().path() / "caf\xe9";  // Latin-1
  const fs::path link = tovik->home().path() / "linked";
  fs::create_directories(odd);
  fs::create_directory_symlink(odd, link);
  const std::string refusal(CodexCoordinator::notUTF8Message);

  Process* running = &startHeadless();
  Process& throughLink = tovik->start(TOVIK_APP, {"--connect", link.string()});
  EXPECT_EQ(throughLink.exitStatus(), 1);
  EXPECT_EQ(occurrences(throughLink.err(), refusal), 1u) << throughLink.err();
  Process& direct = tovik->start(TOVIK_APP, {"--connect", odd.string()});
  EXPECT_EQ(direct.exitStatus(), 2);
  EXPECT_EQ(occurrences(direct.err(), refusal), 1u) << direct.err();
  // The same when the start that is asked runs on its own.
  running->signal(SIGTERM);
  EXPECT_EQ(running->exitStatus(20), 0) << running->err();
  Process& alone = tovik->start(TOVIK_APP, {"--headless", "--connect", link.string()});
  EXPECT_EQ(alone.exitStatus(), 1);
  EXPECT_EQ(occurrences(alone.err(), refusal), 1u) << alone.err();

  // A later start run inside such a folder hands nothing over: the path
  // would arrive with its bytes replaced, naming another folder or none.
  running = &startHeadless();
  Process& here = tovik->start(TOVIK_APP, {"--connect", "."}, {}, odd);
  EXPECT_EQ(here.exitStatus(), 1);
  EXPECT_EQ(occurrences(here.err(), refusal), 1u) << here.err();
  EXPECT_EQ(here.err().find("is not a folder"), std::string::npos) << here.err();
  EXPECT_FALSE(fs::exists(odd / ".codex"));
  // "x\xff" arrives as "x\uFFFD", a folder that holds Tovik's entries.
  const fs::path project = tovik->home().project();
  const fs::path raw = tovik->home().path() / "x\xff";
  const fs::path replaced = tovik->home().path() / "x\xef\xbf\xbd";
  fs::create_directories(raw);
  fs::create_directories(replaced);
  Process& connect = tovik->start(TOVIK_APP, {"--connect", project.string()});
  EXPECT_EQ(connect.exitStatus(20), 0) << connect.err();
  fs::copy(project / ".codex", replaced / ".codex", fs::copy_options::recursive);
  Process& inside = tovik->start(TOVIK_APP, {"--disconnect"}, {}, raw);
  EXPECT_EQ(inside.exitStatus(), 1);
  EXPECT_EQ(occurrences(inside.err(), "path is not UTF-8 text"), 1u) << inside.err();
  EXPECT_TRUE(fs::exists(replaced / ".codex/tovik-connection.json"));
  expectConsistent(project, true);
  EXPECT_TRUE(running->running()) << running->err();
}

TEST_F(ConnectionChange, OneVeryLargeCallLeavesTovikAnsweringLaterStarts) {
  fs::remove_all(holds());
  Process& running = startHeadless();
  // More than libdbus holds for a connection by default (63 MiB).
  QDBusPendingCall large = ask(QStringLiteral("ReopenWith"), {QString(70 << 20, QLatin1Char('t'))});
  EXPECT_EQ(told(large), "");
  Process& later = tovik->start(TOVIK_APP, {"--connect", tovik->home().project().string()});
  EXPECT_EQ(later.exitStatus(20), 0) << later.err();
  expectConsistent(tovik->home().project(), true);
  EXPECT_TRUE(answers());
  EXPECT_EQ(running.err().find("QSocketNotifier"), std::string::npos) << running.err();
}

}  // namespace

int main(int argc, char** argv) {
  // A window manager to run ("openbox") comes before gtest's own arguments.
  const std::string windowManager = argc > 1 && argv[1][0] != '-' ? argv[1] : "";
  if (!windowManager.empty()) --argc, ++argv;
  return runChecksOnOwnXvfb("single instance", display, argc, argv, windowManager);
}
