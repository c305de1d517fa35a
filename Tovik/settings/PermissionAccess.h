#pragma once
// The status of one system permission that a feature needs (calendar access,
// for example), with the callbacks its feature registers. Re-reading the
// status never asks the user; only requestAccess() does.
// Main thread only.

#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "Published.h"

class PermissionAccess {
 public:
  enum class Status { notRequested, allowed, denied, restricted };
  // The text the permissions pane shows, and back; an unknown text is none.
  static QString text(Status status);
  static std::optional<Status> fromText(const QString& text);

  using Completion = std::function<void()>;

  PermissionAccess() = default;
  PermissionAccess(std::function<Status()> readStatus, std::function<void(Completion)> request,
                   std::function<void()> onAllowed, std::function<void()> onUnavailable);
  PermissionAccess(const PermissionAccess&) = delete;
  PermissionAccess& operator=(const PermissionAccess&) = delete;

  Published<Status> status{Status::notRequested};
  Published<bool> requesting{false};
  bool enabled = false;
  // Renewed when the feature is switched off, so the late answer of an
  // earlier request neither re-reads the status nor starts anything.
  QUuid generation = QUuid::createUuid();

  // Reads the status without asking, publishes it and runs exactly one of
  // onAllowed (enabled and allowed) or onUnavailable.
  void refresh();
  // Asks the system once more, when enabled, not already asking and the
  // status leaves something to grant; refreshes when the answer comes.
  void requestAccess();

  // Set by the owning feature (once, before first use).
  std::function<Status()> readStatus;
  // Must call its completion exactly once, on the main thread.
  std::function<void(Completion)> request;
  std::function<void()> onAllowed;
  std::function<void()> onUnavailable;

 private:
  // A completion that outlives this instance finds the token gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
