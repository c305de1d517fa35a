#pragma once
// The status of one system permission that a feature needs (calendar access,
// for example), with the callbacks its feature registers.

#include <QUuid>
#include <functional>

#include "Published.h"

class PermissionAccess {
 public:
  enum class Status { unknown, allowed, denied };

  bool enabled = false;
  // Renewed whenever an earlier request's late answer must be ignored.
  QUuid generation = QUuid::createUuid();
  std::function<void()> onAllowed;
  std::function<void()> onUnavailable;
  Published<Status> status{Status::unknown};

  // Reads the status, publishes it and calls onAllowed when enabled and
  // allowed, otherwise onUnavailable. Until a feature supplies a way to read
  // its status, the status stays unknown.
  void refresh();

  // How a feature reads its status; none leaves it unknown.
  std::function<Status()> readStatus;
};
