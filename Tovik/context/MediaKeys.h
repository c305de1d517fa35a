#pragma once
// The volume, mute and brightness keys with the app's own level display in
// the notch, while the media-keys preference is on and the desktop input
// runs on X11.
//
// Two ways to meet a key. Grab mode: a key no other program holds is
// grabbed on the root window, plain and with Shift+Alt (fine steps), and
// the app changes the level itself. A grabbed press cannot be handed on, so
// a key class is grabbed only while its backend works (volume: a default
// output; brightness: a panel and logind). Observe mode: a key someone else
// holds (usually the desktop) is only seen, and a change of the volume or
// the brightness within a second after it is shown as it is: what the
// desktop did. The app writes nothing then.
//
// A 2-second poll retries the grabs of observed keys and lets go of keys
// whose backend went away. The display stays until 1.6 seconds after the
// last key. Main thread only.

#include <array>
#include <functional>
#include <optional>

#include "BacklightControl.h"
#include "DesktopInput.h"
#include "NotchHUD.h"
#include "PermissionAccess.h"
#include "Scheduler.h"
#include "VolumeControl.h"

class MediaKeys {
 public:
  enum class Key { volumeUp, volumeDown, mute, brightnessUp, brightnessDown };
  static constexpr std::array<Key, 5> allKeys{Key::volumeUp, Key::volumeDown, Key::mute, Key::brightnessUp,
                                              Key::brightnessDown};

  struct Services {
    DesktopInput* input = nullptr;
    Scheduler* scheduler = nullptr;
    VolumeControl* volume = nullptr;
    BacklightControl* backlight = nullptr;
    // The media-keys preference.
    std::function<bool()> enabled;
    // The notch's level display; none hides it.
    std::function<void(const std::optional<NotchHUD>&)> setHUD;
    // The desktop's choice of a sound on volume changes.
    std::function<bool()> feedbackWanted;
    std::function<void()> playFeedback;
  };

  static constexpr double hideDelay = 1.6;
  static constexpr double pollInterval = 2;
  static constexpr double observeWindow = 1;
  static constexpr double brightnessCheckInterval = 0.1;

  explicit MediaKeys(Services services);
  MediaKeys(const MediaKeys&) = delete;
  MediaKeys& operator=(const MediaKeys&) = delete;

  static MediaKeys& shared();

  void start();
  void stop();
  bool isRunning() const { return poll_.isPending(); }

  // Allowed where the desktop input can take keys (X11), restricted
  // elsewhere (Wayland, headless); a request completes at once.
  PermissionAccess permission;

  // One step up or down: 16 to the full range, 64 when fine; a level off
  // the grid snaps onto it.
  static double step(double level, bool up, bool fine);
  static uint16_t code(Key key);
  // Grabbed plainly (the key's presses are ours).
  bool isGrabbed(Key key) const;

 private:
  struct Grabs {
    DesktopInput::GrabId plain = 0, fine = 0;
  };
  static bool isVolume(Key key) { return key == Key::volumeUp || key == Key::volumeDown || key == Key::mute; }

  void installGrabs();
  void grab(Key key);
  void release(Key key);
  void releaseAll();
  void poll();
  void handle(Key key, bool fine);
  void handleVolume(Key key, bool fine);
  void handleBrightness(Key key, bool fine);
  void observed(const DesktopInput::KeyPress& press);
  void volumeChanged(const std::optional<VolumeControl::Reading>& reading);
  void checkBrightness(double before, double until);
  void show(const NotchHUD& hud);
  Grabs& grabsOf(Key key) { return grabs_[static_cast<size_t>(key)]; }

  Services services_;
  std::array<Grabs, 5> grabs_{};
  ScheduledWork poll_, hide_, brightnessCheck_;
  double volumeObservedUntil_ = -1;
};
