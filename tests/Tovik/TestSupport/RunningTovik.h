#pragma once
// The real program as a person runs it, on a private X server (see
// XvfbServer): a temporary home (see TovikProcess) whose defaults.json the
// test writes first, a private session bus, and the program started there.
// The person's mouse is another client of the server moving the pointer
// through XTEST, which the server reports as raw motion as it does for a
// real mouse; the screen is read back from the server.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QThread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MonotonicClock.h"
#include "PrivateSessionBus.h"
#include "ScreenGrab.h"
#include "TovikProcess.h"
#include "XTestKeys.h"

class RunningTovik {
 public:
  // `display` is the private server's; `defaults` goes to the home's
  // defaults.json before the program starts.
  RunningTovik(const std::string& display, const QJsonObject& defaults) {
    tovikprocess::fs::create_directories(home_.defaults().parent_path());
    std::ofstream(home_.defaults()) << QJsonDocument(defaults).toJson().toStdString();
    bus_.start();
    home_.addEnvironment("DBUS_SESSION_BUS_ADDRESS=" + bus_.address().toStdString());
    home_.addEnvironment("DISPLAY=" + display);
    home_.addEnvironment("QT_QPA_PLATFORM=xcb");
    home_.addEnvironment("TOVIK_SOUNDS=off");
    user_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
  }
  ~RunningTovik() {
    // The program first, then what it may hold on to.
    for (auto& p : processes_) p->signal(SIGTERM);
    for (auto& p : processes_) p->exitStatus(10);
    xcb_disconnect(user_);
  }
  RunningTovik(const RunningTovik&) = delete;
  RunningTovik& operator=(const RunningTovik&) = delete;

  // Whether the bus and the server answered.
  bool ready() const { return !bus_.address().isEmpty() && !xcb_connection_has_error(user_); }

  // Starts a program (the app, a media player, a copying application) in
  // the home, on the bus and the display; `input` is its standard input,
  // `directory` where it runs.
  tovikprocess::Process& start(const std::string& program, std::vector<std::string> args = {},
                               const std::string& input = {}, const tovikprocess::fs::path& directory = {}) {
    const std::string name = "process-" + std::to_string(processes_.size());
    processes_.insert(processes_.begin(), std::make_unique<tovikprocess::Process>(home_, program, std::move(args),
                                                                                  name, input, -1, directory));
    return *processes_.front();
  }

  // The person's mouse.
  void moveTo(QPoint at) {
    xcb_test_fake_input(user_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
    XTestKeys::sync(user_);
  }
  // Moves there as a hand does, then clicks.
  void clickAt(QPoint at) {
    moveTo(at + QPoint(-6, 0));
    QThread::msleep(60);
    moveTo(at);
    QThread::msleep(60);
    XTestKeys::fake(user_, root_, XCB_BUTTON_PRESS, 1);
    QThread::msleep(60);
    XTestKeys::fake(user_, root_, XCB_BUTTON_RELEASE, 1);
  }

  // What the screen shows in `area`.
  QImage grab(const QRect& area) { return grabScreen(user_, root_, area); }
  // What `area` shows once it has stood still for `seconds`, looked at
  // every tenth of a second (for at most ten seconds): a page or card that
  // has come in, a hover drawn.
  QImage settled(const QRect& area, double seconds = 0.5) {
    QImage last = grab(area);
    double since = MonotonicClock::now();
    const double end = since + 10;
    while (MonotonicClock::now() < end && MonotonicClock::now() - since < seconds) {
      QThread::msleep(100);
      QImage now = grab(area);
      if (now != last) {
        last = std::move(now);
        since = MonotonicClock::now();
      }
    }
    return last;
  }

  const tovikprocess::Home& home() const { return home_; }
  tovikprocess::Home& home() { return home_; }
  // The private session bus, for the test's own clients of it.
  const QString& busAddress() const { return bus_.address(); }
  xcb_connection_t* connection() const { return user_; }
  xcb_window_t root() const { return root_; }

 private:
  tovikprocess::Home home_;
  PrivateSessionBus bus_;
  std::vector<std::unique_ptr<tovikprocess::Process>> processes_;  // the latest first
  xcb_connection_t* user_ = nullptr;
  xcb_window_t root_ = 0;
};
