/*
 * Polls the desktop's do-not-disturb flag and passes the answer through the permission, whose
 * callbacks publish `authorized` and `isFocused`.
 */
#include "FocusStatus.h"

FocusStatus::FocusStatus(Services services) : services_(std::move(services)) {
  using Status = PermissionAccess::Status;
  permission.readStatus = [this] { return answer_ ? Status::allowed : Status::restricted; };
  // Nothing to grant: the next answer tells.
  permission.request = [](PermissionAccess::Completion done) { done(); };
  permission.onAllowed = [this] {
    authorized.set(true);
    refresh();
  };
  permission.onUnavailable = [this] {
    authorized.set(false);
    isFocused.set(false);
  };
}

void FocusStatus::start() {
  if (isStarted()) return;
  permission.enabled = true;
  ticker_ = services_.scheduler->every(pollInterval, [this] { poll(); });
  poll();
}

void FocusStatus::poll() {
  // A desktop slower than the poll is not asked twice at once.
  if (polling_) return;
  polling_ = true;
  services_.readDoNotDisturb([this, alive = std::weak_ptr<int>(alive_)](std::optional<bool> on) {
    if (alive.expired()) return;
    polling_ = false;
    // The answer must be stored before the permission is refreshed, because readStatus judges by
    // it: on or off both mean allowed, none means restricted.
    answer_ = on;
    permission.refresh();
  });
}

void FocusStatus::refresh() {
  if (!authorized()) return;
  // `authorized` is set before this runs from onAllowed; otherwise the check above would return
  // early.
  isFocused.set(answer_.value_or(false));
}
