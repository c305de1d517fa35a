#pragma once
// The real program as a person runs it, on a private X server (see
// XvfbServer): a temporary home whose defaults.json the test writes first,
// a private session bus, and the program started there. The person's mouse
// is another client of the server moving the pointer through XTEST, which
// the server reports as raw motion as it does for a real mouse; the screen
// is read back from the server.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <string>

#include "PrivateSessionBus.h"
#include "XTestKeys.h"

class RunningTovik {
 public:
  // `display` is the private server's; `defaults` goes to the home's
  // defaults.json before the program starts.
  RunningTovik(const std::string& display, const QJsonObject& defaults) : display_(display) {
    QDir home(home_.path());
    home.mkpath(QStringLiteral(".config/Tovik"));
    home.mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
    QFile file(home.filePath(QStringLiteral(".config/Tovik/defaults.json")));
    if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(defaults).toJson());
    bus_.start();
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("HOME"), home_.path());
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env_.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    env_.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.insert(QStringLiteral("TOVIK_SOUNDS"), QStringLiteral("off"));
    env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    user_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(user_)).data->root;
  }
  ~RunningTovik() {
    for (QProcess* p : {&app_, &peer_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    xcb_disconnect(user_);
  }
  RunningTovik(const RunningTovik&) = delete;
  RunningTovik& operator=(const RunningTovik&) = delete;

  // Whether the bus and the server answered.
  bool ready() const { return !bus_.address().isEmpty() && !xcb_connection_has_error(user_); }
  const QProcessEnvironment& environment() const { return env_; }
  QString homePath() const { return home_.path(); }

  // Starts a peer program (a media player) in the same home, on the same
  // bus and display.
  bool startPeer(const QString& program, const QStringList& arguments) {
    peer_.setProcessEnvironment(env_);
    peer_.setProcessChannelMode(QProcess::ForwardedChannels);
    peer_.start(program, arguments);
    return peer_.waitForStarted(10000);
  }

  // Starts the program; its output goes to the test's.
  bool start(const QString& app) {
    app_.setProcessEnvironment(env_);
    app_.setProcessChannelMode(QProcess::ForwardedChannels);
    app_.start(app, {});
    return app_.waitForStarted(10000);
  }
  bool running() const { return app_.state() == QProcess::Running; }

  // The person's mouse.
  void moveTo(QPoint at) {
    xcb_test_fake_input(user_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
    XTestKeys::sync(user_);
  }
  // Moves there in small steps, as a hand does, then clicks.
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
  QImage grab(const QRect& area) {
    auto* reply = xcb_get_image_reply(
        user_,
        xcb_get_image(user_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        nullptr);
    if (!reply) return {};
    // A 24-bit screen's pixels come 32 bits each, blue first.
    const QImage image(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
    QImage copy = image.copy();
    std::free(reply);
    return copy;
  }

 private:
  std::string display_;
  QTemporaryDir home_;
  PrivateSessionBus bus_;
  QProcessEnvironment env_;
  QProcess app_;
  QProcess peer_;
  xcb_connection_t* user_ = nullptr;
  xcb_window_t root_ = 0;
};
