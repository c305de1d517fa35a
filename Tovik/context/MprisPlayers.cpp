/*
 * Follows media players as they come and go on the bus, caches their properties and passes the
 * announcements of those holding a role to NowPlaying. An arriving player is read in two steps,
 * first its root interface and then its player interface, and only then counts as ready. From
 * there both full reads and change signals end in changed(), which settles who holds the music
 * role before anything is announced. In the other direction, services() gives NowPlaying functions
 * that find the role's bus name and call that player.
 */
#include "MprisPlayers.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <array>
#include <cmath>
#include <tuple>

namespace {
using Reader = MprisPropertyReader;
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
constexpr std::array browsers{"firefox", "chromium", "chrome", "brave", "vivaldi", "opera", "epiphany",
                              "plasma-browser-integration"};

// The cached properties hold plain values only (see MprisPropertyReader).
std::optional<QString> text(const QVariant& value) {
  if (value.userType() == QMetaType::QString) return value.toString();
  return std::nullopt;
}

// A list of artists is joined (and the whole kept bounded); a single text is
// taken as it is.
std::optional<QString> artists(const QVariant& value) {
  if (value.userType() == QMetaType::QStringList)
    return MprisPropertyReader::keepableText(value.toStringList().join(QStringLiteral(", ")));
  return text(value);
}

// Integers and floating point numbers as D-Bus sends them; never text.
std::optional<double> number(const QVariant& v) {
  switch (v.userType()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::Double:
      return v.toDouble();
    default:
      return std::nullopt;
  }
}
}  // namespace

// The reader is made without a parent because Qt does not move an object that has one to another
// thread. Its signals, emitted on its own thread, are queued to this object's thread, so the
// caches are touched only there and need no lock.
MprisPlayers::MprisPlayers(const QDBusConnection& bus, NowPlaying& nowPlaying)
    : bus_(bus), nowPlaying_(nowPlaying), reader_(new MprisPropertyReader(bus)) {
  readerThread_.setObjectName(QStringLiteral("MPRIS reader"));
  reader_->moveToThread(&readerThread_);
  connect(&readerThread_, &QThread::finished, reader_, &QObject::deleteLater);
  connect(reader_, &MprisPropertyReader::read, this, &MprisPlayers::read);
  connect(reader_, &MprisPropertyReader::changed, this, &MprisPlayers::propertiesChanged);
  readerThread_.start();
}

// A QThread must not be destroyed while it runs, so the destructor blocks until the event loop has
// ended.
MprisPlayers::~MprisPlayers() {
  readerThread_.quit();
  readerThread_.wait();
}

// Compares the first part after the prefix: "org.mpris.MediaPlayer2.firefox.instance1" gives
// "firefox". A desktop entry may also continue after a separator, so "brave-browser" matches
// "brave" while "operator" does not match "opera".
bool MprisPlayers::isBrowser(const QString& busName, const QString& desktopEntry) {
  const QString first = busName.mid(prefix.size()).section(u'.', 0, 0).toLower();
  const QString entry = desktopEntry.toLower();
  for (const char* browser : browsers) {
    const QLatin1String b(browser);
    if (first == b || entry == b || entry.startsWith(b + u'-') || entry.startsWith(b + u'_') ||
        entry.startsWith(b + u'.'))
      return true;
  }
  return false;
}

// A property that is missing or of another type leaves its field empty. The length comes in
// microseconds: 215000000 becomes 215000 ms.
NowPlaying::Info MprisPlayers::info(const QVariantMap& properties) {
  NowPlaying::Info result;
  result.state = text(properties.value(QStringLiteral("PlaybackStatus")));
  const QVariantMap meta = properties.value(QStringLiteral("Metadata")).toMap();
  result.name = text(meta.value(QStringLiteral("xesam:title")));
  result.artist = artists(meta.value(QStringLiteral("xesam:artist")));
  result.album = text(meta.value(QStringLiteral("xesam:album")));
  if (const auto us = number(meta.value(QStringLiteral("mpris:length")))) result.durationMs = *us / 1000.0;
  result.bpm = number(meta.value(QStringLiteral("xesam:audioBPM")));
  // A text as long as the limit may have been cut, and a cut address would point elsewhere, so it
  // is refused.
  if (const auto art = text(meta.value(QStringLiteral("mpris:artUrl")));
      art && !art->isEmpty() && art->size() < maxTextLength)
    result.artUrl = QUrl(*art);
  return result;
}

// Subscribing comes before listing the names, so a player that appears in between is not missed.
// One met both ways simply arrives twice and starts over with an empty cache.
void MprisPlayers::start() {
  if (!bus_.isConnected()) return;
  bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
               SLOT(nameOwnerChanged(QString, QString, QString)));
  reader_->listen();
  const QStringList names = bus_.interface()->registeredServiceNames().value();
  for (const QString& name : names) {
    if (!name.startsWith(prefix)) continue;
    arrive(name, bus_.interface()->serviceOwner(name).value());
  }
}

// When a name passes straight from one owner to another, both are set: the player leaves and
// arrives again, which drops the old owner's properties.
void MprisPlayers::nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
  if (!name.startsWith(prefix)) return;
  if (!oldOwner.isEmpty()) leave(name);
  if (!newOwner.isEmpty()) arrive(name, newOwner);
}

// Replaces any earlier cache and moves the name to the end of the order. The player stays out of
// the choice for music until both reads have answered.
void MprisPlayers::arrive(const QString& name, const QString& owner) {
  players_[name] = Cache{owner, {}, {}, false};
  arrivalOrder_.removeAll(name);
  arrivalOrder_.append(name);
  readAll(name, rootInterface);
}

// The role is taken first because it depends on music_, which is cleared below. With music_
// already empty, chooseMusic() finds no difference when nobody can take over, and NowPlaying is
// not told twice that the player quit.
void MprisPlayers::leave(const QString& name) {
  const QString player = role(name);
  players_.erase(name);
  arrivalOrder_.removeAll(name);
  if (name == music_) music_.clear();
  if (!player.isEmpty()) nowPlaying_.playerQuit(player);
  if (player == NowPlaying::music) chooseMusic();
}

// Posts the call to the reader's thread, with its own copies of the strings; the answer comes back
// through read().
void MprisPlayers::readAll(const QString& name, const QString& interface) {
  QMetaObject::invokeMethod(reader_, [reader = reader_, name, interface] { reader->readAll(name, interface); });
}

// The desktop entry first, so that a browser never becomes "Music".
void MprisPlayers::read(const QString& name, const QString& interface, const QVariantMap& properties) {
  // The player may have left while the read was under way.
  auto it = players_.find(name);
  if (it == players_.end()) return;
  if (interface == rootInterface) {
    it->second.desktopEntry = text(properties.value(QStringLiteral("DesktopEntry"))).value_or(QString());
    return readAll(name, Reader::playerInterface);
  }
  for (auto p = properties.begin(); p != properties.end(); ++p) it->second.properties.insert(p.key(), p.value());
  it->second.ready = true;
  changed(name);
}

// Signals carry the sender's unique connection name, hence the comparison with the owner. The loop
// goes on after a match, since one connection can own several player names.
void MprisPlayers::propertiesChanged(const QString& sender, const QVariantMap& changed) {
  for (auto& [name, cache] : players_) {
    if (cache.owner != sender || !cache.ready) continue;
    for (auto p = changed.begin(); p != changed.end(); ++p) cache.properties.insert(p.key(), p.value());
    this->changed(name);
  }
}

void MprisPlayers::changed(const QString& name) {
  Cache& cache = players_.at(name);
  const bool playing = text(cache.properties.value(QStringLiteral("PlaybackStatus"))) == QLatin1String("Playing");
  // Only a real switch takes a new number, so a new title or a repeated status does not move a
  // player ahead of the others.
  if (playing != cache.playing) {
    cache.playing = playing;
    cache.playbackChangedAt = ++playbackChanges_;
  }
  const QString before = music_;
  chooseMusic();
  // A player that just took the role has announced already.
  if (music_ == before || music_ != name) announce(name);
}

void MprisPlayers::announce(const QString& name) {
  const QString player = role(name);
  if (player.isEmpty()) return;
  nowPlaying_.update(info(players_.at(name).properties), player);
}

QString MprisPlayers::role(const QString& name) const {
  if (name == spotifyName) return NowPlaying::spotify;
  if (!music_.isEmpty() && name == music_) return NowPlaying::music;
  return {};
}

// Tuples compare from left to right. If A starts (1) and then B (2), B is chosen; when B pauses
// (3), A wins because it still plays; when A pauses too (4), A stays, as 4 is above 3. The strict
// comparison leaves a tie with the player that came first.
QString MprisPlayers::musicCandidate() const {
  // Playing beats paused; then the later start or stop; then the holder (no
  // change without a reason); then the first to come.
  const auto rank = [this](const QString& name) {
    const Cache& cache = players_.at(name);
    return std::tuple(cache.playing, cache.playbackChangedAt, name == music_);
  };
  QString chosen;
  for (const QString& name : arrivalOrder_) {
    const Cache& cache = players_.at(name);
    if (name == spotifyName || !cache.ready || isBrowser(name, cache.desktopEntry)) continue;
    if (chosen.isEmpty() || rank(name) > rank(chosen)) chosen = name;
  }
  return chosen;
}

// music_ is set before NowPlaying is told, so a busName() asked for during those calls already
// gives the new holder.
void MprisPlayers::chooseMusic() {
  const QString chosen = musicCandidate();
  if (chosen == music_) return;
  music_ = chosen;
  if (chosen.isEmpty()) return nowPlaying_.playerQuit(NowPlaying::music);
  const NowPlaying::Info announced = info(players_.at(chosen).properties);
  // A player without a title must not show the last holder's under its own
  // controls.
  if (!announced.name || announced.name->isEmpty()) nowPlaying_.playerQuit(NowPlaying::music);
  nowPlaying_.update(announced, NowPlaying::music);
}

// A non-empty result is always a key of players_, which seek() relies on: Spotify is looked up,
// and leave() clears music_ with its player.
QString MprisPlayers::busName(const QString& player) const {
  if (player == NowPlaying::spotify) return players_.count(spotifyName) ? spotifyName : QString();
  if (player == NowPlaying::music) return music_;
  return {};
}

// done runs only after a successful answer; with no player, an error or a timeout it is dropped.
void MprisPlayers::call(const QString& player, const QString& method, const QVariantList& args,
                        std::function<void()> done) {
  const QString name = busName(player);
  if (name.isEmpty()) return;
  QDBusMessage message = QDBusMessage::createMethodCall(name, Reader::objectPath, Reader::playerInterface, method);
  message.setArguments(args);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, Reader::callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (!w->isError() && done) done();
  });
}

// The functions capture this, so they must not be called once this object is gone. A command
// outside the table does nothing, and its done is not run.
NowPlaying::Services MprisPlayers::services() {
  NowPlaying::Services s;
  s.playerRunning = [this](const QString& player) { return !busName(player).isEmpty(); };
  s.control = [this](const QString& player, const QString& command, std::function<void()> done) {
    static const std::map<QString, QString> methods{{QStringLiteral("playpause"), QStringLiteral("PlayPause")},
                                                    {QStringLiteral("next track"), QStringLiteral("Next")},
                                                    {QStringLiteral("previous track"), QStringLiteral("Previous")}};
    const auto it = methods.find(command);
    if (it != methods.end()) call(player, it->second, {}, std::move(done));
  };
  s.readPosition = [this](const QString& player, auto reply) { readPosition(player, std::move(reply)); };
  s.seek = [this](const QString& player, double seconds, std::function<void()> done) {
    seek(player, seconds, std::move(done));
  };
  return s;
}

// The position is asked for each time because MPRIS players do not signal it as it advances. The
// answer is turned from microseconds to seconds, 83500000 to 83.5. An error or a value that is no
// number replies with none; without a player there is no reply at all.
void MprisPlayers::readPosition(const QString& player, std::function<void(std::optional<double>)> reply) {
  const QString name = busName(player);
  if (name.isEmpty()) return;
  QDBusMessage get = QDBusMessage::createMethodCall(name, Reader::objectPath, Reader::propertiesInterface, QStringLiteral("Get"));
  get << Reader::playerInterface << QStringLiteral("Position");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, Reader::callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [reply = std::move(reply)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusVariant> answer = *w;
    if (answer.isError()) return reply(std::nullopt);
    const auto us = number(answer.value().variant());
    reply(us ? std::optional<double>(*us / 1e6) : std::nullopt);
  });
}

// SetPosition needs the track's id; a player that has none is moved by the
// offset from where it is now.
void MprisPlayers::seek(const QString& player, double seconds, std::function<void()> done) {
  const QString name = busName(player);
  if (name.isEmpty()) return;
  // Fractions of a second are dropped: 83.7 becomes 83000000 microseconds. The 64-bit type
  // matters, as both methods take a D-Bus int64 and Qt derives the signature from the argument's
  // type.
  const qlonglong target = static_cast<qlonglong>(std::trunc(seconds)) * 1000000;
  const QVariantMap meta = players_.at(name).properties.value(QStringLiteral("Metadata")).toMap();
  const QVariant id = meta.value(QStringLiteral("mpris:trackid"));
  // An id that is missing or sent as plain text is not an object path and takes the offset way
  // below.
  if (id.userType() == qMetaTypeId<QDBusObjectPath>())
    return call(player, QStringLiteral("SetPosition"), {id, target}, std::move(done));
  readPosition(player, [this, player, target, done = std::move(done)](std::optional<double> now) mutable {
    if (!now) return;
    // With the target at 83000000 and the player at 80.5 seconds the offset is 2500000; a negative
    // one moves back. If the position could not be read, nothing is sent.
    const qlonglong offset = target - static_cast<qlonglong>(*now * 1e6);
    call(player, QStringLiteral("Seek"), {offset}, std::move(done));
  });
}
