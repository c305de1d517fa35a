#pragma once
// What the media players play, as one picture of the current track. The
// players are reached over MPRIS (MprisPlayers); this class holds the rules:
// which player's announcement shows, the interpolated position, the position
// poll while progress is on screen, and the artwork of each track.

#include <QImage>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "BotEmote.h"
#include "Published.h"

class QDBusConnection;
class MprisPlayers;

class NowPlaying {
 public:
  // Player names as the island shows them.
  static inline const QString music = QStringLiteral("Music");
  static inline const QString spotify = QStringLiteral("Spotify");

  struct Track {
    QString title;
    QString artist;
    QString player;
    QString album;
    bool operator==(const Track&) const = default;
  };

  // One announcement of a player: its cached properties after merging a
  // change. Every field may be missing.
  struct Info {
    std::optional<QString> state;  // "Playing", "Paused", "Stopped"
    std::optional<QString> name;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<double> durationMs;
    std::optional<double> bpm;
    std::optional<QUrl> artUrl;
  };

  struct PositionSample {
    double value = 0;  // seconds into the track
    double at = 0;     // monotonic seconds when it was known
    bool operator==(const PositionSample&) const = default;
  };

  // Every outside effect; an empty function does nothing.
  struct Services {
    std::function<bool(const QString& player)> playerRunning;
    // "playpause", "next track" or "previous track"; `done` runs when the
    // player answered.
    std::function<void(const QString& player, const QString& command, std::function<void()> done)> control;
    std::function<void(const QString& player, double seconds, std::function<void()> done)> seek;
    std::function<void(const QString& player, std::function<void(std::optional<double> seconds)>)> readPosition;
    std::function<void(const QUrl& url, std::function<void(std::optional<QImage>)>)> fetchArtwork;
    std::function<double()> now;
    std::function<void(BotEmote)> emote;
  };

  NowPlaying();
  explicit NowPlaying(Services services);
  ~NowPlaying();
  NowPlaying(const NowPlaying&) = delete;
  NowPlaying& operator=(const NowPlaying&) = delete;

  static NowPlaying& shared();
  // Replaces the outside effects; for the shared instance in tests.
  void setServices(Services services) { services_ = std::move(services); }

  // Starts listening to the players on the session bus once; a second call
  // does nothing.
  void start();
  // The same on a given bus (tests use a private one).
  void start(const QDBusConnection& bus);

  // "playpause", "next track" or "previous track" to the current track's
  // player; nothing without a current track or when its player has quit.
  void send(const QString& command);
  void seek(double seconds);
  std::optional<double> position(double at) const;
  // The position now, on this object's own clock.
  std::optional<double> currentPosition() const { return position(now()); }
  void beginObservingProgress();
  void endObservingProgress();
  bool isPolling() const { return poller_ != nullptr; }

  void update(const Info& info, const QString& player);
  // The player quit: its track is cleared.
  void playerQuit(const QString& player);

  static QString artworkKey(const Track& track);
  // Minutes and seconds, "0:00" for anything not finite or below zero.
  static QString time(double seconds);

  Published<std::optional<Track>> track;
  Published<bool> isPlaying{false};
  Published<std::optional<QImage>> artwork;
  // The current track's tempo, only from 50 to 220 beats per minute.
  Published<std::optional<double>> bpm;
  Published<std::optional<double>> duration;
  Published<std::optional<PositionSample>> positionSample;

 private:
  void clear();
  void pollPosition();
  void loadArtwork(const Track& track, const std::optional<QUrl>& url, std::optional<double> tempo);
  void retryMissingArtwork(const QString& player);
  bool running(const QString& player) const;
  double now() const;

  Services services_;
  std::unique_ptr<MprisPlayers> mpris_;
  std::unique_ptr<QTimer> poller_;
  int progressObservers_ = 0;
  std::optional<QString> artworkKey_;
  std::optional<QUrl> artUrl_;
  std::optional<double> lastTempo_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
