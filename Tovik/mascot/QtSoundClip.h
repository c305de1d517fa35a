#pragma once
// A clip played by Qt Multimedia's QSoundEffect, which decodes the file on
// its own thread and plays through the desktop's sound server.

#include <QSoundEffect>
#include <memory>

#include "SoundClip.h"

class QtSoundClip : public SoundClip {
 public:
  QtSoundClip(const QUrl& source, LoadEnded loadEnded);
  ~QtSoundClip() override;

  bool isPlaying() const override;
  void rewind() override;
  void setVolume(float volume) override;
  void start() override;

 private:
  void statusChanged();
  void loadEnds(bool loaded);

  // Also the context of the clip's queued calls, which go with it.
  std::unique_ptr<QSoundEffect> effect_;
  LoadEnded loadEnded_;
  bool loading_ = true;
  bool startWhenLoaded_ = false;
};
