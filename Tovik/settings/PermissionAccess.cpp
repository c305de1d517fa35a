/*
 * Keeps a permission's published status in step with what the system reports and tells the owning
 * feature when it can run. requestAccess() re-reads through refresh() first, asks the system only
 * if that leaves something to grant, and refreshes again when the answer arrives. One table maps
 * each status to its text and back.
 */
#include "PermissionAccess.h"

#include <array>
#include <utility>

namespace {
struct StatusText {
  PermissionAccess::Status status;
  const char* text;
};
constexpr std::array<StatusText, 4> statusTexts{{{PermissionAccess::Status::notRequested, "Not requested"},
                                                 {PermissionAccess::Status::allowed, "Allowed"},
                                                 {PermissionAccess::Status::denied, "Not allowed"},
                                                 // No policy forbids anything here: the
                                                 // desktop cannot report or grant it.
                                                 {PermissionAccess::Status::restricted,
                                                  "Not available on this desktop"}}};
}  // namespace

QString PermissionAccess::text(Status status) {
  for (const auto& entry : statusTexts)
    if (entry.status == status) return QString::fromLatin1(entry.text);
  return {};
}

std::optional<PermissionAccess::Status> PermissionAccess::fromText(const QString& text) {
  for (const auto& entry : statusTexts)
    if (text == QLatin1String(entry.text)) return entry.status;
  return std::nullopt;
}

PermissionAccess::PermissionAccess(std::function<Status()> readStatus, std::function<void(Completion)> request,
                                   std::function<void()> onAllowed, std::function<void()> onUnavailable)
    : readStatus(std::move(readStatus)),
      request(std::move(request)),
      onAllowed(std::move(onAllowed)),
      onUnavailable(std::move(onUnavailable)) {}

void PermissionAccess::refresh() {
  status.set(readStatus ? readStatus() : Status::notRequested);
  // A feature that is switched off takes the unavailable branch even when the system allows
  // access.
  if (enabled && status() == Status::allowed) {
    if (onAllowed) onAllowed();
  } else if (onUnavailable) {
    onUnavailable();
  }
}

void PermissionAccess::requestAccess() {
  if (!enabled || requesting()) return;
  refresh();
  if (status() == Status::allowed || status() == Status::restricted) return;
  if (!request) return;
  // Set before the call, since request may complete inside it; set afterwards, the flag would stay
  // true and block later requests.
  requesting.set(true);
  const QUuid asked = generation;
  std::weak_ptr<int> alive = alive_;
  request([this, alive, asked] {
    // Checked before any member is touched, as `this` dangles once the token is gone.
    if (alive.expired()) return;
    // Cleared even for an outdated answer, or the feature could not ask again after being switched
    // back on.
    requesting.set(false);
    if (enabled && generation == asked) refresh();
  });
}
