// The real island window on a real X server: starts its own Xvfb with one
// 1920 × 1080 screen, shows the island through Qt's xcb platform and checks
// where the window is, the hints the desktop shell reads, and that the
// pointer opens and closes it. Leaves screenshots under the build folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppState.h"
#include "IslandPanel.h"
#include "IslandWindowController.h"
#include "MonotonicClock.h"
#include "NotificationCenter.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "ScreenChangeNotifier.h"
#include "UserDefaults.h"

extern char** environ;

namespace {

constexpr int skipped = 77;

struct Xvfb {
  pid_t pid = -1;
  std::string display;
};

std::string findOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Xvfb picks a free display itself and writes its number to the pipe.
Xvfb startXvfb(const std::string& binary) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  std::vector<std::string> args{binary, "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-wr",
                                "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return {};
  }
  std::string number;
  const double deadline = MonotonicClock::now() + 20;
  while (MonotonicClock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return {};
  }
  return {pid, ":" + number};
}

void stopXvfb(const Xvfb& x) {
  if (x.pid <= 0) return;
  ::kill(x.pid, SIGTERM);
  const double deadline = MonotonicClock::now() + 5;
  while (MonotonicClock::now() < deadline) {
    if (::waitpid(x.pid, nullptr, WNOHANG) == x.pid) return;
    ::usleep(20000);
  }
  ::kill(x.pid, SIGKILL);
  ::waitpid(x.pid, nullptr, 0);
}

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, std::strlen(name), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

std::vector<uint32_t> property(xcb_window_t window, const char* name) {
  auto* reply = xcb_get_property_reply(
      connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  std::vector<uint32_t> out;
  if (reply && reply->format == 32) {
    auto* data = static_cast<uint32_t*>(xcb_get_property_value(reply));
    out.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return out;
}

bool contains(const std::vector<uint32_t>& values, uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void movePointer(int x, int y) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
  xcb_warp_pointer(connection(), XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
  xcb_flush(connection());
}

void saveScreen(const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name);
}

}  // namespace

TEST(IslandWindowOnX11, StandsAtTheTopCentreAsAnOverlayAndOpensUnderThePointer) {
  MemoryUserDefaults defaults;
  AppState state(defaults, AppStateServices{});
  NotificationCenter& display = NotificationCenter::defaultCenter();
  ScreenChangeNotifier::installOn(display);
  NotificationCenter workspace;
  IslandWindowController island(&IslandWindowController::displaySnapshots, display, workspace, state,
                                QtScheduler::shared(), NotificationCenter::defaultCenter());

  const auto screens = IslandWindowController::displaySnapshots();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, QRectF(0, 0, 1920, 1080));
  EXPECT_TRUE(screens[0].isMain);

  movePointer(960, 700);
  island.showWindow();
  IslandPanel* panel = island.islandPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
  EXPECT_EQ(panel->geometry(), QRect(600, 0, 720, 340));

  // Where the X server has it.
  const auto id = static_cast<xcb_window_t>(panel->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
  auto* geometry = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->width, 720);
  EXPECT_EQ(geometry->height, 340);
  std::free(geometry);
  auto* origin =
      xcb_translate_coordinates_reply(connection(), xcb_translate_coordinates(connection(), id, root, 0, 0), nullptr);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->dst_x, 600);
  EXPECT_EQ(origin->dst_y, 0);
  std::free(origin);

  // What the desktop shell reads: a dock above everything, on every
  // workspace, out of task lists and pagers, never focused by a click.
  EXPECT_TRUE(contains(property(id, "_NET_WM_WINDOW_TYPE"), atom("_NET_WM_WINDOW_TYPE_DOCK")));
  const auto states = property(id, "_NET_WM_STATE");
  for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                        "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_TRUE(contains(states, atom(s))) << s;
  EXPECT_EQ(property(id, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});
  const auto hints = property(id, "WM_HINTS");
  ASSERT_GE(hints.size(), 2u);
  EXPECT_TRUE(hints[0] & 1u);  // the input hint is given...
  EXPECT_EQ(hints[1], 0u);     // ...and says no focus
  saveScreen(QStringLiteral("island-xvfb-resting.png"));

  // The pointer resting on the island opens it; leaving closes it again.
  movePointer(960, 12);
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::expanded; }));
  EXPECT_EQ(state.view(), IslandView::overview);
  EXPECT_EQ(panel->mask().boundingRect(), QRect(94, 0, 532, 166));
  drainEvents();
  saveScreen(QStringLiteral("island-xvfb-open.png"));
  const QImage open = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_EQ(open.pixelColor(QPoint(1210, 4)), QColor(Qt::black));  // the open island's right end
  EXPECT_EQ(open.pixelColor(QPoint(1300, 4)), QColor(Qt::white));  // the desktop beside it shows through
  EXPECT_EQ(open.pixelColor(QPoint(960, 300)), QColor(Qt::white));

  movePointer(960, 700);
  ASSERT_TRUE(waitUntil([&] { return state.mode() == IslandMode::compact; }));
  EXPECT_EQ(panel->geometry(), QRect(600, 0, 720, 340));  // the window never changes size
}

int main(int argc, char** argv) {
  const std::string binary = findOnPath("Xvfb");
  if (binary.empty()) {
    std::fprintf(stderr, "Xvfb is not installed; skipping the X11 window check.\n");
    return skipped;
  }
  const Xvfb x = startXvfb(binary);
  if (x.pid <= 0) {
    std::fprintf(stderr, "Xvfb did not start.\n");
    return 1;
  }
  ::setenv("DISPLAY", x.display.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  int result = 1;
  {
    testApplication();
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  stopXvfb(x);
  return result;
}
