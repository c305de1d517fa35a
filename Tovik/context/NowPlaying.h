#pragma once
// What the media players are playing. Until the player link is built nothing
// is ever known: no track, not playing.

#include <QString>
#include <optional>

#include "Published.h"

class NowPlaying {
 public:
  struct Track {
    QString title;
    QString artist;
    QString player;
    bool operator==(const Track&) const = default;
  };

  static NowPlaying& shared();

  // Registers its observers once; a second call does nothing.
  void start();
  // Sends a transport command ("playpause") to the current track's player;
  // nothing happens without a current track.
  void send(const QString& command);

  Published<std::optional<Track>> track;
  Published<bool> isPlaying{false};
  // The current track's tempo, only from 50 to 220 beats per minute.
  Published<std::optional<double>> bpm;

 private:
  bool started_ = false;
};
