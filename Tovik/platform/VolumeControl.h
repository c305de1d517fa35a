#pragma once
// The volume and mute of the default output: read from what the sound
// server last told, written asynchronously. A PulseAudio backend (also
// served by PipeWire's pulse server) in the app; fakes in tests. Main
// thread only.

#include <functional>
#include <optional>

class VolumeControl {
 public:
  struct Reading {
    double level = 0;  // the loudest channel, 0 to 1
    bool muted = false;
    bool boosted = false;  // the loudest channel is above 100 %
    bool operator==(const Reading&) const = default;
  };
  // True when every write was done; false when one failed or the server is gone.
  using Done = std::function<void(bool)>;

  virtual ~VolumeControl() = default;

  // None while there is no default output (or no server).
  virtual std::optional<Reading> reading() const = 0;
  // Writes the mute state, then the level (keeping the balance between the
  // channels); either may be left alone.
  virtual void write(std::optional<bool> muted, std::optional<double> level, Done done) = 0;

  // The default output's reading changed, by anyone.
  std::function<void(const std::optional<Reading>&)> onChange;
};
