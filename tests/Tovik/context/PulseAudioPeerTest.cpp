// The headphone notice against a private PulseAudio daemon with two null
// sinks, one of them dressed as Bluetooth headphones.

#include <gtest/gtest.h>

#include <QProcess>

#include "DeviceEvents.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "PulseAudioClient.h"
#include "PulseAudioServer.h"
#include "QtTestSupport.h"

namespace {

// Null means either that the daemon is not on the path or that it did not start; the second case
// also records a failure with the daemon's log. useForClients() comes last, so only a running
// server is handed to clients.
std::unique_ptr<PulseAudioServer> startServer() {
  const std::string binary = XvfbServer::findOnPath("pulseaudio");
  if (binary.empty()) return nullptr;
  auto server = std::make_unique<PulseAudioServer>(binary);
  if (!server->running()) {
    ADD_FAILURE() << "PulseAudio did not start:\n" << server->log();
    return nullptr;
  }
  server->useForClients();
  return server;
}

// pactl on the server this process's clients use.
bool pactl(const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("pactl"), arguments);
  // waitForFinished() is also false when pactl could not be started or took over 20 seconds, so a
  // missing tool fails like a refused command.
  return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The bus property marks the second sink as Bluetooth. The double quotes keep both properties in
// one module argument, and the single quotes hold the description's spaces together.
bool addSinks() {
  return pactl({"load-module", "module-null-sink", "sink_name=speakers",
                "sink_properties=device.description=Speakers"}) &&
         pactl({"load-module", "module-null-sink", "sink_name=airpods",
                QString::fromUtf8("sink_properties=\"device.bus=bluetooth device.description='Anna’s AirPods Pro'\"")});
}

}  // namespace

TEST(PulseAudioPeer, BluetoothHeadphonesAsTheDefaultSinkShowTheirNoticeAcrossARestart) {
  testApplication();
  auto server = startServer();
  if (!server) GTEST_SKIP() << "PulseAudio is not installed";
  ASSERT_TRUE(addSinks());

  Published<std::optional<NotchBanner>> banner;
  NotificationCenter notifications;
  ManualScheduler clock;
  PulseAudioClient audio;
  std::vector<BotEmote> emotes;
  notifications.addObserver(NotificationName::triggerEmote,
                            [&](const Notification& n) { emotes.push_back(n.object.value<BotEmote>()); });
  // The battery services stay empty, so a banner or emote here can only come from the output side.
  DeviceEvents events({.banner = &banner,
                       .notifications = &notifications,
                       .scheduler = &clock,
                       .powerState = {},
                       .refreshBattery = {},
                       .watchPower = {},
                       .watchOutput = [&](auto handler) {
                         // Connected before start() so that the first default sink the client
                         // reports is not missed.
                         QObject::connect(&audio, &PulseAudioClient::defaultSinkChanged, &audio, handler);
                         audio.start();
                       }});
  events.start();
  // The sink is empty until the client has connected and again once the server is gone, so it is
  // tested before its name is read.
  auto defaultIs = [&](const char* name) {
    return waitUntil([&] { return audio.defaultSink() && audio.defaultSink()->name == name; });
  };
  ASSERT_TRUE(defaultIs(PulseAudioServer::sinkName));
  EXPECT_FALSE(audio.defaultSink()->bluetooth);

  ASSERT_TRUE(pactl({"set-default-sink", "airpods"}));
  ASSERT_TRUE(waitUntil([&] { return banner().has_value(); }));
  // The owner's name is dropped from the sink's description, leaving the model, which also picks
  // the icon.
  EXPECT_EQ(banner()->text, "AirPods Pro");
  EXPECT_EQ(banner()->icon, "airpodspro");
  EXPECT_EQ(emotes, std::vector<BotEmote>{BotEmote::wink});
  EXPECT_TRUE(audio.defaultSink()->bluetooth);

  // Cleared so that a later banner can only be a new one.
  banner.set(std::nullopt);
  ASSERT_TRUE(pactl({"set-default-sink", "speakers"}));
  ASSERT_TRUE(defaultIs("speakers"));
  // Gives a notice that is still queued the chance to appear; without this the check for no banner
  // could pass too early.
  drainEvents();
  EXPECT_FALSE(banner().has_value());

  ASSERT_TRUE(pactl({"set-default-sink", "airpods"}));
  ASSERT_TRUE(waitUntil([&] { return banner().has_value(); }));
  // Coming back to the same headphones counts as a new connection, so a second wink joins the
  // first.
  EXPECT_EQ(emotes.size(), 2u);

  // A new server: the client finds it on its own.
  ASSERT_TRUE(pactl({"set-default-sink", "speakers"}));
  ASSERT_TRUE(defaultIs("speakers"));
  banner.set(std::nullopt);
  server.reset();
  // Proves that the client noticed the loss before a new daemon takes the old one's place.
  ASSERT_TRUE(waitUntil([&] { return !audio.defaultSink(); }));
  server = startServer();
  ASSERT_TRUE(server);
  ASSERT_TRUE(defaultIs(PulseAudioServer::sinkName));
  // The sinks were modules of the old daemon and went with it, so the new one needs them loaded
  // again.
  ASSERT_TRUE(addSinks());
  ASSERT_TRUE(pactl({"set-default-sink", "airpods"}));
  ASSERT_TRUE(waitUntil([&] { return banner().has_value(); }));
  EXPECT_EQ(banner()->text, "AirPods Pro");
}
