#pragma once
// Whether anybody can see the animated parts of the app: `isActive` while the
// computer is awake, its screens are on and unlocked, the user's session is
// the active one and the island is on screen; `lowPower` while the desktop
// runs in its power-saving profile. Display-rate animations pause while the
// app is inactive. Main thread only.
//
// Each flag follows its pair of notifications; events are not counted, so a
// second "sleep" before a "wake" changes nothing and one "wake" clears it.

#include <array>
#include <functional>
#include <memory>

#include "IslandDisplayObserver.h"
#include "Published.h"

class NotificationCenter;

class IslandRuntimeActivity {
 public:
  enum class Event { sleep, wake, screensSleep, screensWake, sessionInactive, sessionActive, hide, unhide, power };

  // `workspace` posts the session's events (sleep, screens, session),
  // `application` the app's own (hidden, power state).
  IslandRuntimeActivity(NotificationCenter& workspace, NotificationCenter& application,
                        std::function<bool()> readLowPower, bool initiallyHidden);
  IslandRuntimeActivity(const IslandRuntimeActivity&) = delete;
  IslandRuntimeActivity& operator=(const IslandRuntimeActivity&) = delete;

  // The process's instance on the process's centres, fed by the desktop
  // session (SessionActivityNotifier, WakeNotifier); made on first use.
  static IslandRuntimeActivity& shared();

  const Published<bool>& isActive() const { return isActive_; }
  const Published<bool>& lowPower() const { return lowPower_; }
  Published<bool>& isActive() { return isActive_; }
  Published<bool>& lowPower() { return lowPower_; }

  // Frames per second of the display-rate animations that honour Low Power Mode.
  int frameRateLimit() const { return lowPower_() ? 30 : 60; }

 private:
  void receive(Event event);

  Published<bool> isActive_;
  Published<bool> lowPower_;
  bool sleeping_ = false;
  bool screensSleeping_ = false;
  bool sessionInactive_ = false;
  bool hidden_ = false;
  std::function<bool()> readLowPower_;
  std::array<std::unique_ptr<IslandDisplayObserver>, 9> observers_;
};
