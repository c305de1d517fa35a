#pragma once
// The media players on the session bus, over MPRIS: each player's announced
// properties (received and cut by MprisPropertyReader on its own thread) are
// merged into its own cache (players send only what changed, and everything
// on arrival is read with GetAll), and every change is handed to NowPlaying
// as that player's announcement. "Spotify" is Spotify's bus name. "Music"
// goes to one of the other players that are not a web browser's: the one
// that plays; of several playing, the one that started last; of none
// playing, the one that played last.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <cstdint>
#include <map>

#include "MprisPropertyReader.h"
#include "NowPlaying.h"

class MprisPlayers : public QObject {
  Q_OBJECT
 public:
  static inline const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.");
  static inline const QString spotifyName = QStringLiteral("org.mpris.MediaPlayer2.spotify");
  static constexpr qsizetype maxTextLength = MprisPropertyReader::maxTextLength;

  MprisPlayers(const QDBusConnection& bus, NowPlaying& nowPlaying);
  ~MprisPlayers() override;

  void start();
  // Transport, seek and position for NowPlaying, addressed to this bus.
  NowPlaying::Services services();
  // The bus name now playing the role ("Music" or "Spotify"); empty when none.
  QString busName(const QString& player) const;

  // True for a browser's player, by bus name or desktop entry.
  static bool isBrowser(const QString& busName, const QString& desktopEntry);
  // Reads a player's cached properties (as MprisPropertyReader keeps them)
  // as one announcement.
  static NowPlaying::Info info(const QVariantMap& properties);

 private slots:
  void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

 private:
  struct Cache {
    QString owner;
    QString desktopEntry;
    QVariantMap properties;
    bool ready = false;
    bool playing = false;
    // When it last started or stopped playing, counted in playback changes
    // of all players; 0 while it has not played since it came.
    std::uint64_t playbackChangedAt = 0;
  };
  void arrive(const QString& name, const QString& owner);
  void leave(const QString& name);
  void readAll(const QString& name, const QString& interface);
  void read(const QString& name, const QString& interface, const QVariantMap& properties);
  void propertiesChanged(const QString& sender, const QVariantMap& changed);
  // A player's properties changed (or were read): the role may move, and
  // its holder announces.
  void changed(const QString& name);
  void announce(const QString& name);
  QString role(const QString& name) const;
  QString musicCandidate() const;
  void chooseMusic();
  void readPosition(const QString& player, std::function<void(std::optional<double>)> reply);
  void seek(const QString& player, double seconds, std::function<void()> done);
  void call(const QString& player, const QString& method, const QVariantList& args, std::function<void()> done);

  QDBusConnection bus_;
  NowPlaying& nowPlaying_;
  QThread readerThread_;
  MprisPropertyReader* reader_;  // lives on readerThread_, deleted as it ends
  std::map<QString, Cache> players_;
  QStringList arrivalOrder_;
  QString music_;
  std::uint64_t playbackChanges_ = 0;
};
