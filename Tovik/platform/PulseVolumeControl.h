#pragma once
// The default sink's volume and mute through the app's PulseAudio client:
// read from its reports after every sink or server event, written on its
// context.

#include <QObject>

#include "PulseAudioClient.h"
#include "VolumeControl.h"

class PulseVolumeControl final : public QObject, public VolumeControl {
 public:
  explicit PulseVolumeControl(PulseAudioClient& client);

  std::optional<Reading> reading() const override { return reading_; }
  void write(std::optional<bool> muted, std::optional<double> level, Done done) override;

  // The reading of a sink's channels.
  static Reading readingOf(const AudioSink& sink);

 private:
  void follow(const std::optional<AudioSink>& sink);

  PulseAudioClient& client_;
  std::optional<AudioSink> sink_;
  std::optional<Reading> reading_;
};
