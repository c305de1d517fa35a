#pragma once
// A clip that plays nothing: it only counts what it was asked to do, so a
// headless run or a test never sounds on anyone's speakers. Its load never
// fails.

#include "SoundClip.h"

class SilentSoundClip : public SoundClip {
 public:
  bool isPlaying() const override { return false; }
  void rewind() override {}
  void setVolume(float volume) override { volume_ = volume; }
  void start() override { ++starts_; }

  float volume() const { return volume_; }
  int starts() const { return starts_; }

 private:
  float volume_ = 1;
  int starts_ = 0;
};
