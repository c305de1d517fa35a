#pragma once
// Whether the desktop's do-not-disturb mode is on; while it is, the resting
// mascot wears its sleep mask. Asked every 5 seconds. The desktop needs no
// grant to be asked, so the permission is "allowed" while the desktop
// answers at all and "restricted" where it cannot tell. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "PermissionAccess.h"
#include "Published.h"
#include "Scheduler.h"

class FocusStatus {
 public:
  struct Services {
    Scheduler* scheduler = nullptr;
    // Whether notices are held back; none when the desktop cannot tell.
    std::function<void(std::function<void(std::optional<bool>)>)> readDoNotDisturb;
  };

  static constexpr double pollInterval = 5;

  explicit FocusStatus(Services services);
  FocusStatus(const FocusStatus&) = delete;
  FocusStatus& operator=(const FocusStatus&) = delete;
  // The instance on the session bus, made on first use.
  static FocusStatus& shared();

  // Asks now and every 5 seconds; once. There is no stop.
  void start();
  bool isStarted() const { return ticker_.isSet(); }

  Published<bool> isFocused{false};
  // The desktop answers and the flag is followed.
  Published<bool> authorized{false};
  PermissionAccess permission;

 private:
  void poll();
  void refresh();

  Services services_;
  ScheduledWork ticker_;
  std::optional<bool> answer_;  // the desktop's last answer
  bool polling_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
