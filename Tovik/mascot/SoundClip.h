#pragma once
// One loaded sound file that can be played again and again: what the sound
// effects player needs of an audio player.
//
// Backends: Qt Multimedia (QSoundEffect, through the desktop's sound server)
// and a silent one that plays nothing, chosen once at start-up. Loading is
// asynchronous; the clip tells how it ended through the callback given at
// creation, never from inside the factory, and the callback must not destroy
// the clip. Main thread only.

#include <QUrl>
#include <functional>
#include <memory>

class SoundClip {
 public:
  using LoadEnded = std::function<void(bool loaded)>;
  // Creates a clip of a WAV file and starts loading it; null when no player
  // can be made at all.
  using Factory = std::function<std::unique_ptr<SoundClip>(const QUrl& source, LoadEnded loadEnded)>;

  virtual ~SoundClip() = default;

  // Playing, or asked to play and waiting for its load to end.
  virtual bool isPlaying() const = 0;
  // Stops and goes back to time 0.
  virtual void rewind() = 0;
  // 0 to 1; reaches a playing clip at once.
  virtual void setVolume(float volume) = 0;
  // Plays from the current position without waiting; a clip still loading
  // plays when its load ends.
  virtual void start() = 0;

  // Clips through the desktop's sound server; none of a file that is not a
  // whole PCM WAV file.
  static Factory audible();
  // Clips that play nothing.
  static Factory silent();
  // Silent on Qt's offscreen platform (tests, headless runs), without an
  // application and with TOVIK_SOUNDS=off in the environment (tests on a real
  // X server); audible otherwise.
  static Factory forPlatform();
  // The platform's clips play nothing (see forPlatform).
  static bool quietPlatform();
};
