/*
 * Folds nine notifications from two centres into two published flags. Each observer forwards its
 * event to receive, which updates one of four blocking flags or reads the power state again, then
 * works out anew whether the app is active. Both values are set only when they differ from the
 * current one.
 */
#include "IslandRuntimeActivity.h"

#include "NotificationCenter.h"
#include "SessionActivityNotifier.h"
#include "WakeNotifier.h"

// The power state is read once here, because notifications tell only of later changes; without a
// reader it counts as off. lowPower_ must stay declared before readLowPower_, as its initialiser
// calls the argument that the latter moves from.
IslandRuntimeActivity::IslandRuntimeActivity(NotificationCenter& workspace, NotificationCenter& application,
                                             std::function<bool()> readLowPower, bool initiallyHidden)
    : isActive_(!initiallyHidden),
      lowPower_(readLowPower ? readLowPower() : false),
      hidden_(initiallyHidden),
      readLowPower_(std::move(readLowPower)) {
  struct Registration {
    NotificationCenter& center;
    const QString& name;
    Event event;
  };
  const Registration registrations[] = {
      {workspace, PlatformNotification::willSleep, Event::sleep},
      {workspace, PlatformNotification::didWake, Event::wake},
      {workspace, PlatformNotification::screensDidSleep, Event::screensSleep},
      {workspace, PlatformNotification::screensDidWake, Event::screensWake},
      {workspace, PlatformNotification::sessionDidResignActive, Event::sessionInactive},
      {workspace, PlatformNotification::sessionDidBecomeActive, Event::sessionActive},
      {application, PlatformNotification::applicationDidHide, Event::hide},
      {application, PlatformNotification::applicationDidUnhide, Event::unhide},
      {application, PlatformNotification::powerStateDidChange, Event::power},
  };
  // The nine rows fill observers_ exactly; another row needs a larger array in the header.
  size_t i = 0;
  for (const Registration& r : registrations) {
    const Event event = r.event;
    observers_[i++] = std::make_unique<IslandDisplayObserver>(r.center, r.name, [this, event] { receive(event); });
  }
}

IslandRuntimeActivity& IslandRuntimeActivity::shared() {
  // The instance is never deleted, so its observers are not removed during static destruction at
  // exit.
  static IslandRuntimeActivity* activity = [] {
    NotificationCenter& workspace = NotificationCenter::workspace();
    NotificationCenter& application = NotificationCenter::defaultCenter();
    WakeNotifier::installOn(workspace);
    SessionActivityNotifier& session = SessionActivityNotifier::installOn(workspace, application);
    // Hidden means the island is off screen; nothing is shown before the
    // app shows it, and it announces when it hides.
    return new IslandRuntimeActivity(workspace, application, [&session] { return session.lowPowerMode(); }, false);
  }();
  return *activity;
}

void IslandRuntimeActivity::receive(Event event) {
  switch (event) {
    case Event::sleep: sleeping_ = true; break;
    case Event::wake: sleeping_ = false; break;
    case Event::screensSleep: screensSleeping_ = true; break;
    case Event::screensWake: screensSleeping_ = false; break;
    case Event::sessionInactive: sessionInactive_ = true; break;
    case Event::sessionActive: sessionInactive_ = false; break;
    case Event::hide: hidden_ = true; break;
    case Event::unhide: hidden_ = false; break;
    case Event::power: {
      const bool low = readLowPower_ ? readLowPower_() : false;
      if (low != lowPower_()) lowPower_.set(low);
      break;
    }
  }
  // All four flags must be clear: a wake while the screens still sleep leaves the app inactive
  // until screensWake arrives.
  const bool active = !sleeping_ && !screensSleeping_ && !sessionInactive_ && !hidden_;
  if (active != isActive_()) isActive_.set(active);
}
