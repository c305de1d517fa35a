// NowPlaying against real players on a private session bus: mpv with its
// MPRIS plugin playing a generated tone through a private PulseAudio null
// sink, playerctl as an independent reader and controller, and a
// python3-dbusmock object standing in for Spotify.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "CheckOutcome.h"
#include "HostileHttpServer.h"
#include "MprisPlayers.h"
#include "MprisPropertyReader.h"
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
  explicit Mpv(const QString& file, const QString& title = QStringLiteral("Test tone"), bool paused = false) {
    process.setProcessEnvironment(peerEnvironment());
    QStringList args{"--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=pulse", "--no-video", "--idle=no",
                     "--force-media-title=" + title, "--really-quiet", file};
    if (paused) args.prepend(QStringLiteral("--pause"));
    process.start(QStringLiteral("mpv"), args);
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
    // The mock logs every call with its arguments; unread, a long log would
    // fill the pipe and stall the mock while a call waits for its reply.
    process.setStandardOutputFile(QProcess::nullDevice());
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
    announce(c, state, meta);
  }
  void announce(QDBusConnection& c, const QString& state, const QVariantMap& meta) {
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

// Two mpv players own two bus names; the test finds each by its title and
// drives it over MPRIS itself (playerctl's "mpv" would match both).
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString mprisPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

QVariant mprisProperty(QDBusConnection& c, const QString& name, const QString& property) {
  QDBusMessage get = QDBusMessage::createMethodCall(name, mprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << mprisPlayer << property;
  const QDBusMessage reply = c.call(get, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}

QString playbackStatus(QDBusConnection& c, const QString& name) {
  return mprisProperty(c, name, QStringLiteral("PlaybackStatus")).toString();
}

QString mpvNamed(QDBusConnection& c, const QString& title) {
  for (const QString& name : c.interface()->registeredServiceNames().value()) {
    if (!name.startsWith(QStringLiteral("org.mpris.MediaPlayer2.mpv"))) continue;
    const auto meta = qdbus_cast<QVariantMap>(mprisProperty(c, name, QStringLiteral("Metadata")).value<QDBusArgument>());
    if (meta.value(QStringLiteral("xesam:title")).toString() == title) return name;
  }
  return {};
}

void mprisCall(QDBusConnection& c, const QString& name, const char* method) {
  const QDBusMessage reply =
      c.call(QDBusMessage::createMethodCall(name, mprisPath, mprisPlayer, QString::fromLatin1(method)), QDBus::Block, 5000);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
}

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

// Any program may claim a player's name and announce megabytes: what is
// kept of its texts is bounded, and an address too long to be kept whole
// names nothing, so nothing is downloaded.
TEST_F(NowPlayingMpris, AnnouncedMegabytesAreKeptBounded) {
  HostileHttpServer server(HostileHttpServer::Kind::silent);
  MockSpotify spotify;
  ASSERT_TRUE(spotify.waitForName(connection));
  const QString huge(1 << 20, u't');
  QStringList crowd;
  for (int i = 0; i < 10000; ++i) crowd << QStringLiteral("artist %1").arg(i);
  const QString address = QString::fromStdString(server.url("/")) + QString(256 << 10, u'a');
  spotify.announce(connection, QStringLiteral("Playing"),
                   {{"xesam:title", huge}, {"xesam:artist", crowd}, {"xesam:album", huge}, {"mpris:artUrl", address}});
  ASSERT_TRUE(waitUntil([&] { return player.track().has_value(); }, 60));
  EXPECT_EQ(player.track()->title, huge.left(MprisPlayers::maxTextLength));
  EXPECT_EQ(player.track()->album, huge.left(MprisPlayers::maxTextLength));
  EXPECT_TRUE(player.track()->artist.startsWith(QStringLiteral("artist 0, artist 1, ")));
  EXPECT_LE(player.track()->artist.size(), MprisPlayers::maxTextLength);
  waitUntil([] { return false; }, 1);
  EXPECT_EQ(server.accepted(), 0u);
  EXPECT_FALSE(player.artwork());
}

// A player's messages are decoded on the reader's own thread, whatever their
// size: what is handed to the main thread is already cut, and kinds no field
// reads (here bytes) are gone. Both ways in: an announcement and the answer
// to GetAll.
TEST(MprisPropertyReading, MegabytesAreDecodedOffTheMainThread) {
  QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), QStringLiteral("mpris-reader"));
  ASSERT_TRUE(connection.isConnected());
  MockSpotify spotify;
  ASSERT_TRUE(spotify.waitForName(connection));
  struct ReaderThread {
    explicit ReaderThread(const QDBusConnection& c) : reader(new MprisPropertyReader(c)) {
      reader->moveToThread(&thread);
      thread.start();
    }
    ~ReaderThread() {
      thread.quit();
      thread.wait();
      delete reader;
    }
    QThread thread;
    MprisPropertyReader* reader;
  } running(connection);
  MprisPropertyReader* reader = running.reader;
  reader->listen();
  struct Arrival {
    QThread* thread;
    QVariantMap properties;
  };
  std::vector<Arrival> announced, read;
  std::mutex lock;
  QObject::connect(reader, &MprisPropertyReader::changed, reader, [&](const QString&, const QVariantMap& p) {
    std::lock_guard guard(lock);
    announced.push_back({QThread::currentThread(), p});
  }, Qt::DirectConnection);
  QObject::connect(reader, &MprisPropertyReader::read, reader, [&](const QString&, const QString&, const QVariantMap& p) {
    std::lock_guard guard(lock);
    read.push_back({QThread::currentThread(), p});
  }, Qt::DirectConnection);

  const QString huge(2 << 20, u't');
  spotify.announce(connection, QStringLiteral("Playing"),
                   {{"xesam:title", huge}, {"tovik:bytes", QByteArray(64 << 10, 'b')}});
  QMetaObject::invokeMethod(reader, [&] { reader->readAll(MprisPlayers::spotifyName, spotify.playerInterface); });
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard guard(lock);
    return !announced.empty() && !read.empty();
  }, 60));
  for (const auto* arrivals : {&announced, &read}) {
    const Arrival& arrival = arrivals->front();
    EXPECT_EQ(arrival.thread, &running.thread);
    const QVariantMap meta = arrival.properties.value(QStringLiteral("Metadata")).toMap();
    EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), huge.left(MprisPropertyReader::maxTextLength));
    EXPECT_FALSE(meta.contains(QStringLiteral("tovik:bytes")));
    EXPECT_EQ(arrival.properties.value(QStringLiteral("PlaybackStatus")).toString(), "Playing");
  }
}

// With several players open, "Music" is the one that plays; of several
// playing, the one that started last; of none, the one that played last.
TEST_F(NowPlayingMpris, MusicFollowsThePlayerThatPlays) {
  // A second reader that is never told to play or pause shows only what the
  // players announced: each step waits for it, as a player may announce a
  // pause after it answered a question about it (a pause and a play in
  // between would then look like no pause at all).
  QDBusConnection watching = QDBusConnection::connectToBus(bus->address(), QStringLiteral("nowplaying-watcher"));
  NowPlaying watcher;
  watcher.start(watching);
  const QString tone = writeTone(home->filePath(QStringLiteral("tone3.wav")), 60);
  Mpv first(tone, QStringLiteral("First"), true);
  ASSERT_TRUE(waitUntil([&] { return player.track() && player.track()->title == "First"; }, 30));
  EXPECT_FALSE(player.isPlaying());
  const QString firstName = mpvNamed(connection, QStringLiteral("First"));
  ASSERT_FALSE(firstName.isEmpty());

  const auto shows = [&](const char* title, bool playing, double timeoutSeconds = 20) {
    return waitUntil([&] {
      return std::ranges::all_of(std::array<NowPlaying*, 2>{&player, &watcher}, [&](NowPlaying* p) {
        return p->track() && p->track()->title == title && p->isPlaying() == playing;
      });
    }, timeoutSeconds);
  };
  Mpv second(tone, QStringLiteral("Second"));
  // Both readers: one that first reads the player once it has paused never
  // saw it play, and cannot tell that it played last.
  ASSERT_TRUE(shows("Second", true, 30)) << "the paused player that came first is shown";
  const QString secondName = mpvNamed(connection, QStringLiteral("Second"));
  ASSERT_FALSE(secondName.isEmpty());

  // The play button reaches the player shown, never the paused one.
  player.send(QStringLiteral("playpause"));
  EXPECT_TRUE(waitUntil([&] { return playbackStatus(connection, secondName) == QLatin1String("Paused"); }));
  EXPECT_EQ(playbackStatus(connection, firstName), "Paused");
  EXPECT_TRUE(shows("Second", false)) << "none plays: the last one that played stays";

  mprisCall(connection, firstName, "Play");
  EXPECT_TRUE(shows("First", true));
  mprisCall(connection, secondName, "Play");
  EXPECT_TRUE(shows("Second", true)) << "both play: the one that started last";
  mprisCall(connection, secondName, "Pause");
  EXPECT_TRUE(shows("First", true)) << "the one that still plays";
  player.send(QStringLiteral("playpause"));
  EXPECT_TRUE(waitUntil([&] { return playbackStatus(connection, firstName) == QLatin1String("Paused"); }));
  EXPECT_EQ(playbackStatus(connection, secondName), "Paused");
  QDBusConnection::disconnectFromBus(watching.name());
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
  return runAllCases();
}
