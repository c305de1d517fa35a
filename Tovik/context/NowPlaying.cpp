/*
 * Keeps one current track out of the announcements of several players. update() decides whether an
 * announcement may replace what is shown, then sets the published values, asks for the position
 * and loads the artwork. Commands, position reads and image fetches go through services_ and
 * answer later, so their callbacks check alive_ before touching the object, and the artwork
 * callback also checks artworkKey_. Position is read only while someone observes progress and is
 * interpolated between reads.
 */
#include "NowPlaying.h"

#include <QDBusConnection>
#include <cmath>

#include "ArtworkFetch.h"
#include "MonotonicClock.h"
#include "MprisPlayers.h"
#include "NotificationCenter.h"
#include "NotificationName.h"

namespace {
constexpr double minimumTempo = 50, maximumTempo = 220;
constexpr int pollIntervalMs = 1000;
}  // namespace

NowPlaying::NowPlaying() = default;
NowPlaying::NowPlaying(Services services) : services_(std::move(services)) {}
// Pending callbacks hold only a weak pointer to this flag, so they find it false or gone and
// return without using `this`.
NowPlaying::~NowPlaying() { *alive_ = false; }

NowPlaying& NowPlaying::shared() {
  static auto* nowPlaying = new NowPlaying();
  return *nowPlaying;
}

void NowPlaying::start() { start(QDBusConnection::sessionBus()); }

void NowPlaying::start(const QDBusConnection& bus) {
  if (mpris_) return;
  // Replaces services_ as a whole, including any set earlier. mpris_->start() comes last so that
  // the services are in place before the players are listened to.
  mpris_ = std::make_unique<MprisPlayers>(bus, *this);
  Services s = mpris_->services();
  s.fetchArtwork = [](const QUrl& url, auto done) { fetchArtwork(url, std::move(done)); };
  s.now = [] { return MonotonicClock::now(); };
  s.emote = [](BotEmote e) {
    NotificationCenter::defaultCenter().post(NotificationName::triggerEmote, QVariant::fromValue(e));
  };
  services_ = std::move(s);
  mpris_->start();
}

double NowPlaying::now() const { return services_.now ? services_.now() : MonotonicClock::now(); }

bool NowPlaying::running(const QString& player) const {
  return services_.playerRunning && services_.playerRunning(player);
}

// The artist is not part of the key, so a corrected artist alone keeps the artwork.
QString NowPlaying::artworkKey(const Track& t) { return t.player + u'|' + t.title + u'|' + t.album; }

QString NowPlaying::time(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
  // Minutes are not split into hours: 125.9 gives "2:05" and 3725 gives "62:05".
  const auto whole = static_cast<long long>(std::floor(seconds));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void NowPlaying::update(const Info& info, const QString& player) {
  const auto& shown = track();
  if (info.state == QLatin1String("Stopped")) {
    if (shown && shown->player == player) clear();
    return;
  }
  // A missing title is taken only from the announcing player's own track.
  QString name = info.name.value_or(QString());
  if (name.isEmpty() && shown && shown->player == player) name = shown->title;
  if (name.isEmpty()) return;
  const Track next{name, info.artist.value_or(QString()), player, info.album.value_or(QString())};
  const bool playing = info.state == QLatin1String("Playing");
  // Another player takes over only when it is playing itself or the shown one is not.
  if (shown && shown->player != player && isPlaying() && !playing) return;
  if (!shown || !(*shown == next)) {
    // The old sample belongs to another track; without this, position() would go on counting from
    // it until the next read.
    positionSample.set(std::nullopt);
    if (shown && playing && shown->title != next.title && services_.emote) services_.emote(BotEmote::surprised);
  }
  track.set(next);
  isPlaying.set(playing);
  duration.set(info.durationMs ? std::optional<double>(*info.durationMs / 1000.0) : std::nullopt);
  pollPosition();
  loadArtwork(next, info.artUrl, info.bpm);
}

void NowPlaying::playerQuit(const QString& player) {
  if (track() && track()->player == player) clear();
}

void NowPlaying::clear() {
  track.set(std::nullopt);
  isPlaying.set(false);
  artwork.set(std::nullopt);
  // With the key gone, a fetch still under way no longer matches and its image is dropped.
  artworkKey_.reset();
  artUrl_.reset();
  lastTempo_.reset();
  bpm.set(std::nullopt);
  duration.set(std::nullopt);
  positionSample.set(std::nullopt);
}

void NowPlaying::send(const QString& command) {
  if (!track() || !running(track()->player)) return;
  const QString player = track()->player;
  // Flipped before the player answers, so the button reacts at once; the next accepted
  // announcement sets the state anew.
  if (command == QLatin1String("playpause")) isPlaying.set(!isPlaying());
  if (!services_.control) return;
  std::weak_ptr<bool> alive = alive_;
  services_.control(player, command, [this, alive, player] {
    if (alive.lock() && *alive.lock()) retryMissingArtwork(player);
  });
}

void NowPlaying::seek(double seconds) {
  if (!std::isfinite(seconds) || !track() || !running(track()->player)) return;
  const QString player = track()->player;
  // Sampled at once, so position() jumps to the target without waiting for the player.
  positionSample.set(PositionSample{seconds, now()});
  if (!services_.seek) return;
  std::weak_ptr<bool> alive = alive_;
  services_.seek(player, seconds, [this, alive, player] {
    if (alive.lock() && *alive.lock()) retryMissingArtwork(player);
  });
}

std::optional<double> NowPlaying::position(double at) const {
  const auto& sample = positionSample();
  if (!sample) return std::nullopt;
  // A sample of 30 taken at 100 gives 34.5 at 104.5 while playing and stays 30 while paused.
  double value = sample->value + (isPlaying() ? at - sample->at : 0.0);
  if (duration()) value = std::min(value, *duration());
  return value;
}

void NowPlaying::beginObservingProgress() {
  // Counted before pollPosition(), which does nothing without an observer. Each call needs its own
  // endObservingProgress(); the last one stops the timer.
  ++progressObservers_;
  if (poller_) return;
  pollPosition();
  poller_ = std::make_unique<QTimer>();
  poller_->setInterval(pollIntervalMs);
  QObject::connect(poller_.get(), &QTimer::timeout, [this] {
    if (isPlaying()) pollPosition();
  });
  poller_->start();
}

void NowPlaying::endObservingProgress() {
  progressObservers_ = std::max(0, progressObservers_ - 1);
  if (progressObservers_ == 0) poller_.reset();
}

void NowPlaying::pollPosition() {
  if (progressObservers_ < 1 || !track() || !running(track()->player) || !services_.readPosition) return;
  std::weak_ptr<bool> alive = alive_;
  services_.readPosition(track()->player, [this, alive](std::optional<double> seconds) {
    if (!seconds || !alive.lock() || !*alive.lock()) return;
    positionSample.set(PositionSample{*seconds, now()});
  });
}

void NowPlaying::loadArtwork(const Track& t, const std::optional<QUrl>& url, std::optional<double> tempo) {
  const QString key = artworkKey(t);
  // Players often send the address after the title: a new address for the
  // same track is still fetched while no artwork is shown.
  const bool sameTrack = artworkKey_ == key;
  if (sameTrack && (artwork() || url == artUrl_) && tempo == lastTempo_) return;
  if (!sameTrack) {
    artwork.set(std::nullopt);
    bpm.set(std::nullopt);
  }
  artworkKey_ = key;
  lastTempo_ = tempo;
  // A tempo outside the range leaves bpm as it was, which is empty for a new track.
  if (tempo && *tempo >= minimumTempo && *tempo <= maximumTempo) bpm.set(*tempo);
  // Only the tempo was new, so the image is not fetched again.
  if (sameTrack && (artwork() || url == artUrl_)) return;
  artUrl_ = url;
  if (!url || !services_.fetchArtwork) return;
  std::weak_ptr<bool> alive = alive_;
  services_.fetchArtwork(*url, [this, alive, key](std::optional<QImage> image) {
    if (!alive.lock() || !*alive.lock() || artworkKey_ != key) return;
    artwork.set(std::move(image));
  });
}

// Runs once a player has answered a command. Clearing the key and address makes loadArtwork()
// treat the track as new; otherwise the unchanged address would end it early. The last tempo is
// passed along because bpm is cleared on the way.
void NowPlaying::retryMissingArtwork(const QString& player) {
  if (artwork() || !track() || track()->player != player) return;
  const Track t = *track();
  const auto url = artUrl_;
  artworkKey_.reset();
  artUrl_.reset();
  loadArtwork(t, url, lastTempo_);
}
