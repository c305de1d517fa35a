// The media keys against their real peers, all started by the test: an
// Xvfb whose keys are pressed through XTEST, a PulseAudio daemon with a null
// sink, and python3-dbusmock's logind on a private system bus over a fake
// backlight folder.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "LogindBacklight.h"
#include "MediaKeys.h"
#include "PeerProcess.h"
#include "PrivateSessionBus.h"
#include "PulseAudioClient.h"
#include "PulseAudioServer.h"
#include "PulseVolumeControl.h"
#include "QtScheduler.h"
#include "X11DesktopInput.h"
#include "XTestKeys.h"
#include "XvfbCheckMain.h"

namespace {

std::string display;

// Key codes of Xvfb's evdev keyboard map.
constexpr uint8_t shiftKey = 50, altKey = 64, muteKey = 121, raiseKey = 123, brightnessUpKey = 233;

// Another X client: the person at the keyboard, or the desktop holding keys.
struct OtherClient {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~OtherClient() { xcb_disconnect(c); }
  void tap(uint8_t key) { XTestKeys::chord(c, root, {}, key); }
  void chord(std::initializer_list<uint8_t> modifiers, uint8_t key) { XTestKeys::chord(c, root, modifiers, key); }
  void hold(uint8_t key) {
    xcb_grab_key(c, 1, root, XCB_MOD_MASK_ANY, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    XTestKeys::sync(c);
  }
};

QString run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QStringLiteral("failed");
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString pactl(const QStringList& arguments) { return run(QStringLiteral("pactl"), arguments); }
const QString sink = QString::fromLatin1(PulseAudioServer::sinkName);
bool sinkVolumeIs(const char* percent) {
  return pactl({"get-sink-volume", sink}).contains(QStringLiteral(" %1 ").arg(QLatin1String(percent)));
}

// The media keys with every real backend.
struct Keys {
  explicit Keys(X11DesktopInput& input)
      : volume(audio),
        backlight(QDBusConnection::systemBus()),
        keys({.input = &input,
              .scheduler = &scheduler,
              .volume = &volume,
              .backlight = &backlight,
              .enabled = [] { return true; },
              .setHUD = [this](const std::optional<NotchHUD>& h) {
                if (h) shown.push_back(*h);
                hud = h;
              },
              .feedbackWanted = [] { return false; },
              .playFeedback = [] {}}) {
    audio.start();
  }
  QtScheduler scheduler;
  PulseAudioClient audio;
  PulseVolumeControl volume;
  LogindBacklight backlight;
  std::optional<NotchHUD> hud;
  std::vector<NotchHUD> shown;
  MediaKeys keys;
};

std::unique_ptr<PulseAudioServer> startPulse() {
  const std::string binary = XvfbServer::findOnPath("pulseaudio");
  if (binary.empty()) return nullptr;
  auto server = std::make_unique<PulseAudioServer>(binary);
  if (!server->running()) return nullptr;
  server->useForClients();
  return server;
}

}  // namespace

TEST(MediaKeysOnXvfb, VolumeKeysStepTheSinkAndTheDesktopsOwnAreOnlyFollowed) {
  auto pulse = startPulse();
  if (!pulse) GTEST_SKIP() << "no PulseAudio";
  auto input = X11DesktopInput::connect(display.c_str());
  ASSERT_TRUE(input);
  ASSERT_NE(pactl({"set-sink-volume", sink, "50%"}), "failed");
  Keys k(*input);
  ASSERT_TRUE(waitUntil([&] { return k.volume.reading() && k.volume.reading()->level == 0.5; }));
  k.keys.start();
  ASSERT_TRUE(k.keys.isGrabbed(MediaKeys::Key::volumeUp));
  EXPECT_EQ(k.keys.permission.status(), PermissionAccess::Status::allowed);

  OtherClient person;
  person.tap(raiseKey);
  EXPECT_TRUE(waitUntil([&] { return sinkVolumeIs("56%"); })) << pactl({"get-sink-volume", sink}).toStdString();
  ASSERT_TRUE(waitUntil([&] { return k.hud.has_value(); }));
  EXPECT_EQ(*k.hud, (NotchHUD{NotchHUD::Kind::volume, 0.5625, false}));

  ASSERT_NE(pactl({"set-sink-volume", sink, "50%"}), "failed");
  ASSERT_TRUE(waitUntil([&] { return k.volume.reading()->level == 0.5; }));
  person.chord({shiftKey, altKey}, raiseKey);
  EXPECT_TRUE(waitUntil([&] { return sinkVolumeIs("52%"); })) << pactl({"get-sink-volume", sink}).toStdString();

  person.tap(muteKey);
  EXPECT_TRUE(waitUntil([&] { return pactl({"get-sink-mute", sink}).contains("yes"); }));
  ASSERT_TRUE(waitUntil([&] { return k.volume.reading()->muted; }));
  person.tap(raiseKey);
  EXPECT_TRUE(waitUntil([&] { return pactl({"get-sink-mute", sink}).contains("no") && sinkVolumeIs("56%"); }));

  // The desktop takes the keys: a press is followed by what the desktop does.
  k.keys.stop();
  EXPECT_FALSE(k.keys.isGrabbed(MediaKeys::Key::volumeUp));
  OtherClient desktop;
  desktop.hold(raiseKey);
  k.keys.start();
  EXPECT_FALSE(k.keys.isGrabbed(MediaKeys::Key::volumeUp));
  EXPECT_TRUE(k.keys.isGrabbed(MediaKeys::Key::mute));
  k.shown.clear();
  int seen = 0;
  const auto follow = input->onSymbolKeyDown;
  input->onSymbolKeyDown = [&](const DesktopInput::KeyPress& press) {
    ++seen;
    follow(press);
  };
  person.tap(raiseKey);
  ASSERT_TRUE(waitUntil([&] { return seen == 1; }));
  // Started at once and not waited for: the level must arrive within the second.
  QProcess desktopSets;
  desktopSets.start(QStringLiteral("pactl"), {"set-sink-volume", sink, "70%"});
  // Late reports of the earlier writes may show first; the desktop's level follows.
  // 70 % is 45875 of 65536.
  EXPECT_TRUE(waitUntil([&] { return !k.shown.empty() && std::abs(k.shown.back().level - 0.7) < 1e-4; }));
  EXPECT_EQ(k.shown.back().kind, NotchHUD::Kind::volume);
  desktopSets.waitForFinished(20000);
  EXPECT_TRUE(sinkVolumeIs("70%"));

  // The sound server goes away: the next poll lets go of the volume keys,
  // and a press in between shows nothing.
  pulse.reset();
  ASSERT_TRUE(waitUntil([&] { return !k.volume.reading(); }));
  k.shown.clear();
  person.tap(muteKey);
  EXPECT_TRUE(waitUntil([&] { return !k.keys.isGrabbed(MediaKeys::Key::mute); }, 10));
  EXPECT_TRUE(k.shown.empty());
}

TEST(MediaKeysOnXvfb, BrightnessGoesThroughLogindOnlyForAReadablePanel) {
  if (!privateSystemBus()) GTEST_SKIP() << "no dbus-daemon";
  if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no /usr/bin/python3";
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const auto write = [&](const QString& file, const QByteArray& text) {
    QDir().mkpath(QFileInfo(root.filePath(file)).path());
    QFile f(root.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  write("intel_backlight/type", "raw\n");
  write("intel_backlight/brightness", "10\n");
  write("intel_backlight/max_brightness", "400\n");
  write("acpi_video0/type", "firmware\n");
  write("acpi_video0/brightness", "50\n");
  write("acpi_video0/max_brightness", "100\n");
  qputenv("TOVIK_BACKLIGHT_DIR", root.path().toUtf8());

  PeerProcess logind;
  logind.setProgram(QStringLiteral("/usr/bin/python3"));
  logind.setArguments({"-m", "dbusmock", "--system", "--template", "logind"});
  logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  logind.start();
  ASSERT_TRUE(logind.waitForStarted(10000));
  QDBusConnection bus = QDBusConnection::systemBus();
  const QString service = QString::fromLatin1(LogindBacklight::service);
  ASSERT_TRUE(waitUntil([&] { return logind.state() == QProcess::NotRunning || bus.interface()->isServiceRegistered(service).value(); }, 30));
  if (logind.state() == QProcess::NotRunning) GTEST_SKIP() << "python3-dbusmock is not installed";
  const auto mock = [&](const QString& path, const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  };
  mock("/org/freedesktop/login1", "AddSession", {"auto", "seat0", 1000u, "person", true});
  // The template's session lacks SetBrightness: it records into a file.
  const QString record = root.filePath("set-brightness");
  const auto setBrightness = [&](const QString& code) {
    mock(QString::fromLatin1(LogindBacklight::sessionPath), "AddMethod",
         {QString::fromLatin1(LogindBacklight::sessionInterface), "SetBrightness", "ssu", "", code});
  };
  const QString recordPath = QLatin1Char('\'') + record + QLatin1Char('\'');
  const QString recordAllowed = QStringLiteral("open(%1, 'a').write(f'{args[0]} {args[1]} {args[2]}\\n')").arg(recordPath);
  setBrightness(recordAllowed);

  auto input = X11DesktopInput::connect(display.c_str());
  ASSERT_TRUE(input);
  Keys k(*input);
  k.keys.start();
  ASSERT_TRUE(waitUntil([&] { return k.keys.isGrabbed(MediaKeys::Key::brightnessUp); }, 10));
  OtherClient person;
  person.tap(brightnessUpKey);
  ASSERT_TRUE(waitUntil([&] { return k.hud.has_value(); }));
  EXPECT_EQ(*k.hud, (NotchHUD{NotchHUD::Kind::brightness, 0.5625, false}));
  QFile recorded(record);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  EXPECT_EQ(recorded.readAll(), "backlight acpi_video0 56\n");

  // logind refuses: nothing shown. The refusal is noted in the record, and a
  // tap that logind allows again afterwards is the fence: its level is shown
  // only after the refused tap's answer has been handled.
  setBrightness(QStringLiteral("open(%1, 'a').write('refused\\n'); "
                               "raise dbus.exceptions.DBusException('no', name='org.freedesktop.login1.NotAllowed')")
                    .arg(recordPath));
  k.shown.clear();
  person.tap(brightnessUpKey);
  ASSERT_TRUE(waitUntil([&] {
    QFile f(record);
    return f.open(QIODevice::ReadOnly) && f.readAll().endsWith("refused\n");
  }, 10)) << "logind was never asked";
  setBrightness(recordAllowed);
  person.tap(brightnessUpKey);
  ASSERT_TRUE(waitUntil([&] { return !k.shown.empty(); }, 10)) << "the allowed tap showed nothing";
  EXPECT_EQ(k.shown.size(), 1u) << "the refused tap showed a level";

  // A maximum of 0, or text: no panel to read, the keys are let go. Once a
  // panel is back, a tap is the fence: it alone shows a level.
  for (const QByteArray& maximum : {QByteArray("0\n"), QByteArray("bright\n")}) {
    k.shown.clear();
    write("acpi_video0/max_brightness", maximum);
    write("intel_backlight/max_brightness", maximum);
    EXPECT_TRUE(waitUntil([&] { return !k.keys.isGrabbed(MediaKeys::Key::brightnessUp); }, 10)) << maximum.constData();
    person.tap(brightnessUpKey);
    write("acpi_video0/max_brightness", "100\n");
    ASSERT_TRUE(waitUntil([&] { return k.keys.isGrabbed(MediaKeys::Key::brightnessUp); }, 10));
    person.tap(brightnessUpKey);
    ASSERT_TRUE(waitUntil([&] { return !k.shown.empty(); }, 10)) << "the tap after the panel came back showed nothing";
    EXPECT_EQ(k.shown.size(), 1u) << "a tap without a panel showed a level: " << maximum.constData();
  }
  logind.terminate();
  logind.waitForFinished(5000);
}

int main(int argc, char** argv) {
  privateSystemBus();  // before anything opens the system bus
  return runChecksOnOwnXvfb("MediaKeysOnXvfb", display, argc, argv);
}
