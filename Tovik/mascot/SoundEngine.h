#pragma once
// The one player of the named sound effects ("new-open", "new-close" and the
// others). Until the effects ship it plays nothing; it keeps the volume and
// announces each request, so callers and tests see what would sound.

#include <QObject>
#include <QString>

class SoundEngine : public QObject {
  Q_OBJECT
 public:
  static SoundEngine& shared();

  // Volume of every effect, 0 to 1 (values outside are held at the nearest end).
  float volume() const { return volume_; }
  void setVolume(float volume);

  // Plays one short effect; a name without a sound is ignored. Never fails.
  void play(const QString& name);

 signals:
  void played(const QString& name);

 private:
  float volume_ = 0.12f;
};
