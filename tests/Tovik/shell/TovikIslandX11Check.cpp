// The installed program on a bare private Xvfb (no window manager), the way
// a person meets it: its preferences in defaults.json, keys pressed and the
// pointer moved by another client, and the island judged by what is on the
// screen. The hot key opens the island and Escape closes it, every time; a
// pointer warped onto the resting island (no raw motion comes with a warp)
// starts opening it within a second and a half.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckOutcome.h"
#include "MonotonicClock.h"
#include "ScreenGrab.h"
#include "TovikProcess.h"
#include "XTestKeys.h"
#include "XvfbServer.h"

using namespace tovikprocess;

namespace {

// X11 key codes on the server's evdev key map.
constexpr uint8_t escapeKey = 9;

// The island at the top centre of the 1920 × 1080 screen: resting, it is
// 32 pixels high; open on the overview, 160. Opening, it first grows just
// below its resting edge.
constexpr int centreX = 960;
const QRect openOnlyBand(centreX - 200, 60, 400, 60);
const QRect openingBand(centreX - 100, 40, 200, 12);

// The user at the keyboard and mouse: another client of the same server.
struct User {
  explicit User(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~User() { xcb_disconnect(c); }

  void hotKey() { XTestKeys::defaultHotKey(c, root); }
  void escape() { XTestKeys::chord(c, root, {}, escapeKey); }
  // Where another program puts the pointer: no raw motion goes with it.
  void warp(int x, int y) {
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    XTestKeys::sync(c);
  }
  // Mostly dark well below the resting island's bottom edge: the island is open.
  bool seesOpenIsland() { return mostlyDark(openOnlyBand); }
  // The island reaches below its resting edge: it is opening or open.
  bool seesIslandOpening() { return mostlyDark(openingBand); }
  bool mostlyDark(const QRect& r) {
    const QImage band = grabScreen(c, root, r);
    if (band.isNull()) return false;
    int dark = 0;
    for (int y = 0; y < band.height(); ++y)
      for (int x = 0; x < band.width(); ++x) dark += qGray(band.pixel(x, y)) < 64;
    return dark * 2 > band.width() * band.height();
  }
  // The resting island is drawn: dark at its centre, light below it.
  bool seesRestingIsland() {
    const QImage top = grabScreen(c, root, QRect(centreX - 40, 8, 80, 8));
    return !top.isNull() && qGray(top.pixel(40, 4)) < 64 && !seesOpenIsland();
  }
  void saveScreen(const char* name) {
    const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    grabScreen(c, root, QRect(centreX - 400, 0, 800, 400)).save(dir + "/" + name);
  }

  xcb_connection_t* c;
  xcb_window_t root;
};

// Stays so for the whole time.
bool holdsFor(const std::function<bool()>& condition, double seconds) {
  return !waitFor([&] { return !condition(); }, seconds);
}

// The program on its own server, with `preferences` as its defaults.json,
// waited for until its island rests at the top of the screen.
class TovikOnX11 : public ::testing::Test {
 protected:
  // `sounds`: the effects are played, as a person's Tovik plays them, and
  // no sound server answers.
  void start(const std::string& preferences, bool sounds = false) {
    int exitCode = 0;
    x = XvfbServer::startForCheck("island", exitCode);
    ASSERT_TRUE(x) << "Xvfb did not start";
    fs::create_directories(home.defaults().parent_path());
    std::ofstream(home.defaults()) << preferences;
    home.addEnvironment("DISPLAY=" + x->display());
    home.addEnvironment("QT_QPA_PLATFORM=xcb");
    home.addEnvironment(sounds ? "PULSE_SERVER=unix:" + (home.path() / "no-sound-server").string()
                               : std::string("TOVIK_SOUNDS=off"));
    // No session bus: nothing to start one on the test's behalf either.
    home.addEnvironment("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home.path() / "no-bus").string());
    user = std::make_unique<User>(x->display());
    user->warp(200, 900);  // far from the island
    tovik = std::make_unique<Process>(home, TOVIK_APP, std::vector<std::string>{}, "tovik");
    ASSERT_TRUE(tovik->started());
    // The first greeting ends by itself.
    ASSERT_TRUE(waitFor([&] { return holdsFor([&] { return user->seesRestingIsland(); }, 1.0); }))
        << tovik->err();
  }

  Home home;
  std::unique_ptr<XvfbServer> x;
  std::unique_ptr<User> user;
  std::unique_ptr<Process> tovik;
};

TEST_F(TovikOnX11, TheHotKeyFromThePreferencesOpensTheIslandAndEscapeClosesIt) {
  start(R"({"hotkeyEnabled": true})");
  for (int round = 0; round < 3; ++round) {
    user->hotKey();
    ASSERT_TRUE(waitFor([&] { return user->seesOpenIsland(); }, 5)) << "round " << round << "\n" << tovik->err();
    if (round == 0) {
      EXPECT_TRUE(holdsFor([&] { return user->seesOpenIsland(); }, 1.0));  // stays open, and has drawn its page
      user->saveScreen("tovik-x11-hot-key-open.png");
    }
    user->escape();
    ASSERT_TRUE(waitFor([&] { return user->seesRestingIsland(); }, 5)) << "round " << round;
  }
  EXPECT_TRUE(tovik->running());
}

// Without a sound server Tovik says so in at most one sentence of its own,
// and no library speaks for it on standard error.
TEST_F(TovikOnX11, WithoutASoundServerTovikSaysSoInOneSentence) {
  start("{}", true);
  tovik->signal(SIGTERM);
  ASSERT_EQ(tovik->exitStatus(), 0) << tovik->err();
  std::vector<std::string> lines;
  std::istringstream err(tovik->err());
  for (std::string line; std::getline(err, line);)
    if (!line.empty()) lines.push_back(line);
  EXPECT_LE(lines.size(), 1u) << tovik->err();
  for (const std::string& line : lines) {
    EXPECT_EQ(line, "Tovik: No sound output was found; no sounds play until one appears.") << tovik->err();
  }
}

TEST_F(TovikOnX11, AWarpedPointerOnTheRestingIslandOpensIt) {
  start("{}");
  for (int round = 0; round < 2; ++round) {
    // Long enough away for the pointer poll to rest.
    ASSERT_TRUE(holdsFor([&] { return user->seesRestingIsland(); }, 2.0)) << "round " << round;
    user->warp(centreX, 16);
    const double warped = MonotonicClock::now();
    ASSERT_TRUE(waitFor([&] { return user->seesIslandOpening(); }, 5)) << "round " << round;
    const double openingAfter = MonotonicClock::now() - warped;
    ASSERT_TRUE(waitFor([&] { return user->seesOpenIsland(); }, 5)) << "round " << round;
    std::printf("round %d: the island opens %.2f s after the warp, and is open after %.2f s\n", round,
                openingAfter, MonotonicClock::now() - warped);
    EXPECT_LE(openingAfter, 1.5) << "round " << round;
    user->warp(200, 900);
    ASSERT_TRUE(waitFor([&] { return user->seesRestingIsland(); }, 5)) << "round " << round;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (XvfbServer::findOnPath("Xvfb").empty()) {
    std::fprintf(stderr, "Xvfb is not installed; skipping the real program's X11 checks.\n");
    return XvfbServer::skipped;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
