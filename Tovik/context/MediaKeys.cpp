/*
 * Turns presses of the media keys into level changes and into the display that reports them. The
 * constructor ties grabbing and releasing to the permission's callbacks; start() enables the
 * permission and sets up the poll that refreshes it. A grabbed press goes through handle() to a
 * write, and the display follows only once the write reports success. A press that is merely seen
 * opens a short window in which a change made elsewhere is displayed. Both paths end in show(),
 * which keeps one hide timer for them.
 */
#include "MediaKeys.h"

#include <algorithm>
#include <cmath>

#include "VirtualKey.h"

namespace {
constexpr uint64_t fineFlags = VirtualKey::shiftFlag | VirtualKey::optionFlag;
}

// The callbacks capture this, so the object has to stay alive for as long as the input or the
// volume control may call them.
MediaKeys::MediaKeys(Services services) : services_(std::move(services)) {
  permission.readStatus = [this] {
    return services_.input->offersGrabs() ? PermissionAccess::Status::allowed : PermissionAccess::Status::restricted;
  };
  permission.request = [](PermissionAccess::Completion done) { done(); };
  permission.onAllowed = [this] { installGrabs(); };
  permission.onUnavailable = [this] { releaseAll(); };
  services_.input->onSymbolKeyDown = [this](const DesktopInput::KeyPress& press) { observed(press); };
  services_.volume->onChange = [this](const auto& reading) { volumeChanged(reading); };
}

// Rounds to the nearest grid line and then moves one line on. With 16 steps, 0.55 is 8.8 and
// rounds to 9, so up gives 10/16 = 0.625 and down gives 8/16 = 0.5. The clamp holds 1 on up and 0
// on down.
double MediaKeys::step(double level, bool up, bool fine) {
  const double n = fine ? 64 : 16;
  return std::clamp((std::round(level * n) + (up ? 1 : -1)) / n, 0.0, 1.0);
}

uint16_t MediaKeys::code(Key key) {
  switch (key) {
    case Key::volumeUp: return VirtualKey::volumeUp;
    case Key::volumeDown: return VirtualKey::volumeDown;
    case Key::mute: return VirtualKey::mute;
    case Key::brightnessUp: return VirtualKey::brightnessUp;
    case Key::brightnessDown: return VirtualKey::brightnessDown;
  }
  return 0;
}

bool MediaKeys::isGrabbed(Key key) const { return grabs_[static_cast<size_t>(key)].plain != 0; }

// A second call while running only refreshes the permission; the pending poll is kept.
void MediaKeys::start() {
  if (!services_.enabled()) return;
  permission.enabled = true;
  permission.refresh();
  if (!poll_.isPending()) poll_ = services_.scheduler->every(pollInterval, [this] { poll(); });
}

// Setting the window's end back to -1 closes it for volume changes. The hide timer is left running
// on purpose of the display: one still on screen goes away at its usual time.
void MediaKeys::stop() {
  poll_.cancel();
  brightnessCheck_.cancel();
  volumeObservedUntil_ = -1;
  permission.enabled = false;
  permission.generation = QUuid::createUuid();
  if (permission.onUnavailable) permission.onUnavailable();
}

// The backlight is refreshed first because installGrabs(), reached through the permission, asks
// whether it is available.
void MediaKeys::poll() {
  if (!services_.enabled()) return;
  services_.backlight->refresh();
  permission.refresh();
}

// Each key class while its backend works; the others are let go, so their
// presses reach whoever else wants them.
void MediaKeys::installGrabs() {
  if (!services_.enabled()) return;
  const bool volume = services_.volume->reading().has_value();
  const bool brightness = services_.backlight->available();
  for (Key key : allKeys) {
    if (isVolume(key) ? volume : brightness) grab(key);
    else release(key);
  }
}

// An id of 0 means not grabbed, so a repeated call tries only the missing combinations and never
// grabs one twice. The plain and the fine grab can succeed independently.
void MediaKeys::grab(Key key) {
  Grabs& g = grabsOf(key);
  const uint16_t keyCode = code(key);
  if (!g.plain) g.plain = services_.input->grabKey({keyCode, 0}, [this, key] { handle(key, false); });
  if (!g.fine) g.fine = services_.input->grabKey({keyCode, fineFlags}, [this, key] { handle(key, true); });
}

// The id is set to 0 as it is handed over, so a second release does nothing and a later grab() can
// try again.
void MediaKeys::release(Key key) {
  Grabs& g = grabsOf(key);
  for (DesktopInput::GrabId* id : {&g.plain, &g.fine})
    if (*id) services_.input->releaseKey(std::exchange(*id, 0));
}

void MediaKeys::releaseAll() {
  for (Key key : allKeys) release(key);
}

void MediaKeys::handle(Key key, bool fine) {
  if (isVolume(key)) handleVolume(key, fine);
  else handleBrightness(key, fine);
}

// The new state is worked out from the reading at the time of the press, and that computed state
// is what gets displayed; nothing is read back after the write.
void MediaKeys::handleVolume(Key key, bool fine) {
  const auto reading = services_.volume->reading();
  if (!reading) return;
  if (key == Key::mute) {
    const NotchHUD hud{NotchHUD::Kind::volume, reading->level, !reading->muted};
    services_.volume->write(!reading->muted, std::nullopt, [this, hud](bool ok) {
      if (ok) show(hud);
    });
    return;
  }
  const bool up = key == Key::volumeUp;
  // Up unmutes first; down leaves a muted output muted. A boosted output
  // stays where it is on up rather than drop to 100 %.
  const std::optional<bool> unmute = up && reading->muted ? std::optional(false) : std::nullopt;
  // Muted at 0.5, up writes unmute and 0.5625 and displays it unmuted; down writes only 0.4375 and
  // the display stays muted.
  const std::optional<double> level =
      up && reading->boosted ? std::nullopt : std::optional(step(reading->level, up, fine));
  const NotchHUD hud{NotchHUD::Kind::volume, level.value_or(reading->level), reading->muted && !unmute};
  const auto shown = [this, hud](bool ok) {
    if (!ok) return;
    show(hud);
    if (!hud.muted && services_.feedbackWanted()) services_.playFeedback();
  };
  // These test whether a value is present: unmute holds false when it is set, so reading its
  // content here would be wrong. Up on a boosted, unmuted output has nothing to write, yet still
  // gets its display and sound.
  if (!unmute && !level) return shown(true);
  services_.volume->write(unmute, level, shown);
}

void MediaKeys::handleBrightness(Key key, bool fine) {
  const auto level = services_.backlight->level();
  if (!level) return;
  const double wanted = step(*level, key == Key::brightnessUp, fine);
  services_.backlight->write(wanted, [this, wanted](bool ok) {
    if (ok) show({NotchHUD::Kind::brightness, wanted, false});
  });
}

// Someone else holds the key: what it changes within a second is shown.
void MediaKeys::observed(const DesktopInput::KeyPress& press) {
  // A pending poll is what marks the keys as running; presses seen after stop() are ignored.
  if (!poll_.isPending() || press.keyCode == 0) return;
  const double until = services_.scheduler->now() + observeWindow;
  const uint16_t keyCode = press.keyCode;
  if (keyCode == VirtualKey::volumeUp || keyCode == VirtualKey::volumeDown || keyCode == VirtualKey::mute) {
    volumeObservedUntil_ = until;
    return;
  }
  // A newer press replaces the check under way, with a fresh level to compare against and a full
  // new window.
  brightnessCheck_.cancel();
  // Without a readable panel there is nothing to compare with.
  if (const auto before = services_.backlight->level()) checkBrightness(*before, until);
}

void MediaKeys::volumeChanged(const std::optional<VolumeControl::Reading>& reading) {
  if (!reading || services_.scheduler->now() > volumeObservedUntil_) return;
  show({NotchHUD::Kind::volume, reading->level, reading->muted});
}

// The kernel tells of no brightness change: the panel is read again until
// it moves or the second is over.
void MediaKeys::checkBrightness(double before, double until) {
  brightnessCheck_ = services_.scheduler->after(brightnessCheckInterval, [this, before, until] {
    const auto now = services_.backlight->level();
    if (now && *now != before) return show({NotchHUD::Kind::brightness, *now, false});
    // Another look is scheduled only if it still falls inside the window. The tiny allowance
    // absorbs rounding in the summed tenths, so the look at exactly one second is not lost.
    if (services_.scheduler->now() + brightnessCheckInterval <= until + 1e-9) checkBrightness(before, until);
  });
}

// Cancelling the earlier timer keeps it from hiding a display that a later key has just renewed.
void MediaKeys::show(const NotchHUD& hud) {
  services_.setHUD(hud);
  hide_.cancel();
  hide_ = services_.scheduler->after(hideDelay, [this] { services_.setHUD(std::nullopt); });
}
