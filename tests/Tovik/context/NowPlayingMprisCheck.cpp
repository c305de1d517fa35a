// NowPlaying against real players on a private session bus: mpv with its
// MPRIS plugin playing a generated tone through a private PulseAudio null
// sink, playerctl as an independent reader and controller, and a
// python3-dbusmock object standing in for Spotify.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "MprisPlayers.h"
#include "NowPlaying.h"
#include "PeerProcess.h"
#include "PrivateSessionBus.h"
#include "PulseAudioServer.h"
#include "QtTestSupport.h"

namespace {
PrivateSessionBus* bus = nullptr;
QTemporaryDir* home = nullptr;

QString writeTone(const QString& path, int seconds) {
  constexpr int rate = 8000;
  QByteArray samples;
  for (int i = 0; i < rate * seconds; ++i) {
    const auto v = static_cast<qint16>(6000 * std::sin(2 * M_PI * 440 * i / rate));
    samples.append(reinterpret_cast<const char*>(&v), 2);
  }
  auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  QByteArray wav = "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                   le32(rate * 2) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(wav);
  return path;
}

QProcessEnvironment peerEnvironment() {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
  env.insert(QStringLiteral("HOME"), home->path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral("config")));
  env.remove(QStringLiteral("DISPLAY"));
  return env;
}

QString playerctl(const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(peerEnvironment());
  p.start(QStringLiteral("playerctl"), args);
  p.waitForFinished(15000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Mpv {
  explicit Mpv(const QString& file) {
    process.setProcessEnvironment(peerEnvironment());
    process.start(QStringLiteral("mpv"),
                  {"--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=pulse", "--no-video", "--idle=no",
                   "--force-media-title=Test tone", "--really-quiet", file});
  }
  ~Mpv() {
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
  }
  PeerProcess process;
};

// A mock player object; its properties are set through the mock's own
// interface, which also announces them like a real player.
struct MockSpotify {
  MockSpotify() {
    process.setProcessEnvironment(peerEnvironment());
    process.start(QStringLiteral("/usr/bin/python3"),
                  {"-m", "dbusmock", MprisPlayers::spotifyName, "/org/mpris/MediaPlayer2",
                   "org.mpris.MediaPlayer2.Player"});
  }
  ~MockSpotify() {
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
  }
  bool waitForName(QDBusConnection& c) {
    return waitUntil([&] { return c.interface()->isServiceRegistered(MprisPlayers::spotifyName).value(); }, 30);
  }
  // Stores the properties and announces them as a player does. The mock's
  // own UpdateProperties cannot wrap a nested dictionary, so the change
  // signal is sent through its EmitSignal.
  void set(QDBusConnection& c, const QString& state, const QString& title, const QString& art) {
    QVariantMap meta{{"xesam:title", title}, {"xesam:artist", QStringList{"Spot", "Ify"}}};
    if (!art.isEmpty()) meta.insert(QStringLiteral("mpris:artUrl"), art);
    const QVariantMap properties{{"PlaybackStatus", state}, {"Metadata", meta}};
    if (!added) mock(c, "AddProperties", {playerInterface, properties});
    added = true;
    mock(c, "EmitSignal",
         {QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
          QStringLiteral("sa{sv}as"),
          QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(playerInterface)),
                                           QVariant::fromValue(QDBusVariant(properties)),
                                           QVariant::fromValue(QDBusVariant(QStringList{}))})});
  }
  void mock(QDBusConnection& c, const char* method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(MprisPlayers::spotifyName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QString::fromLatin1(method));
    call.setArguments(args);
    const QDBusMessage reply = c.call(call, QDBus::Block, 10000);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << method << ": " << reply.errorMessage().toStdString();
  }
  const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
  bool added = false;
  PeerProcess process;
};

bool have(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

class NowPlayingMpris : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("mpv") || !have("playerctl") || !QFile::exists(QStringLiteral("/usr/lib/mpv-mpris/mpris.so")))
      GTEST_SKIP() << "mpv, mpv-mpris or playerctl missing";
    connection = QDBusConnection::connectToBus(bus->address(), QStringLiteral("nowplaying-%1").arg(++count));
    ASSERT_TRUE(connection.isConnected());
    player.start(connection);
  }
  void TearDown() override { QDBusConnection::disconnectFromBus(connection.name()); }

  static inline int count = 0;
  QDBusConnection connection{QString()};
  NowPlaying player;
};
}  // namespace

TEST_F(NowPlayingMpris, MpvIsMusicAndFollowsPlayerctl) {
  auto mpv = std::make_unique<Mpv>(writeTone(home->filePath(QStringLiteral("tone.wav")), 60));
  ASSERT_TRUE(waitUntil([&] { return player.track().has_value() && player.isPlaying(); }, 30));
  EXPECT_EQ(player.track()->title, "Test tone");
  EXPECT_EQ(player.track()->player, NowPlaying::music);
  ASSERT_TRUE(waitUntil([&] { return player.duration().has_value(); }));
  EXPECT_NEAR(*player.duration(), 60, 0.5);

  player.send(QStringLiteral("playpause"));
  EXPECT_TRUE(waitUntil([] { return playerctl({"-p", "mpv", "status"}) == QLatin1String("Paused"); }));
  EXPECT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
  playerctl({"-p", "mpv", "play"});
  EXPECT_TRUE(waitUntil([&] { return player.isPlaying(); }));

  player.seek(5);
  EXPECT_TRUE(waitUntil([] {
    const double at = playerctl({"-p", "mpv", "position"}).toDouble();
    return at >= 4.5 && at < 9;
  }));
  player.beginObservingProgress();
  EXPECT_TRUE(waitUntil([&] {
    const auto at = player.position(player.positionSample() ? player.positionSample()->at : 0);
    return at && *at >= 4.5 && *at < 12;
  }));
  player.endObservingProgress();

  mpv.reset();
  EXPECT_TRUE(waitUntil([&] { return !player.track().has_value(); }));
  EXPECT_FALSE(player.isPlaying());
}

TEST_F(NowPlayingMpris, SpotifyTakesOverOnlyWhilePlaying) {
  Mpv mpv(writeTone(home->filePath(QStringLiteral("tone2.wav")), 60));
  ASSERT_TRUE(waitUntil([&] { return player.track() && player.isPlaying(); }, 30));
  MockSpotify spotify;
  ASSERT_TRUE(spotify.waitForName(connection));
  spotify.set(connection, QStringLiteral("Paused"), QStringLiteral("Spot song"), {});
  drainEvents();
  waitUntil([] { return false; }, 1);  // the paused announcement had its chance
  EXPECT_EQ(player.track()->player, NowPlaying::music);

  QTemporaryDir art;
  const QString cover = art.filePath(QStringLiteral("cover.png"));
  QImage image(12, 12, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  image.save(cover, "PNG");
  spotify.set(connection, QStringLiteral("Playing"), QStringLiteral("Spot song"),
              QUrl::fromLocalFile(cover).toString());
  ASSERT_TRUE(waitUntil([&] { return player.track() && player.track()->player == NowPlaying::spotify; }));
  EXPECT_EQ(player.track()->artist, "Spot, Ify");
  EXPECT_TRUE(waitUntil([&] { return player.artwork().has_value(); }));

  // Artwork from a device gives none, and a later real picture still comes.
  spotify.set(connection, QStringLiteral("Playing"), QStringLiteral("Zero"),
              QStringLiteral("file:///dev/zero"));
  ASSERT_TRUE(waitUntil([&] { return player.track() && player.track()->title == "Zero"; }));
  waitUntil([] { return false; }, 1);
  EXPECT_FALSE(player.artwork());
}

TEST(MprisPlayerKinds, BrowsersAreNeverMusic) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"org.mpris.MediaPlayer2.firefox.instance_1_42", "", true},
      {"org.mpris.MediaPlayer2.chromium.instance123", "chromium", true},
      {"org.mpris.MediaPlayer2.plasma-browser-integration", "", true},
      {"org.mpris.MediaPlayer2.somebrowser", "brave-browser", true},
      {"org.mpris.MediaPlayer2.mpv", "mpv", false},
      {"org.mpris.MediaPlayer2.rhythmbox", "org.gnome.Rhythmbox3", false},
      {"org.mpris.MediaPlayer2.operations", "", false},
  };
  for (const auto& [name, entry, browser] : cases)
    EXPECT_EQ(MprisPlayers::isBrowser(QString::fromLatin1(name), QString::fromLatin1(entry)), browser) << name;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int exitCode = 0;
  auto pulse = PulseAudioServer::startForCheck("now playing", exitCode);
  if (!pulse) return exitCode;
  pulse->useForClients();
  PrivateSessionBus privateBus;
  if (!privateBus.start()) {
    std::fprintf(stderr, "no dbus-daemon; skipping the now playing check.\n");
    return PulseAudioServer::skipped;
  }
  bus = &privateBus;
  QTemporaryDir folder;
  home = &folder;
  testApplication();
  return RUN_ALL_TESTS();
}
